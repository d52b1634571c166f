/*
 * Maps the chosen mode to its work: an install blocks in a modal dialog until that closes, while
 * uninstall and rollback share RunUninstall, told apart by its flag.
 */
#include "setup/setup_app.h"

#include <string>

#include "setup/progress_dialog.h"
#include "setup/uninstall.h"

void RunSetup(SetupMode mode, std::string_view program_folder) {
  switch (mode) {
    case SetupMode::kInstall: {
      CSetupProgressDlg dialog{std::string(program_folder)};
      dialog.DoModal();
      return;
    }
    case SetupMode::kUninstall:
      RunUninstall(false, program_folder);
      return;
    case SetupMode::kRollback:
      RunUninstall(true, program_folder);
      return;
    case SetupMode::kNone:
      return;
  }
}
