// RLX, the console. Without arguments (or with "sysrestart", the start at
// log-on) it runs the firewall console; with -errorreport and a report file
// it is the report window that a crashed console starts.
#include <cstdio>
#include <string>

#include "console/app/crash_handler.h"
#include "console/app/firewall_app.h"
#include "console/dialogs/dlg_error_report.h"
#include "console/main/dlg_main.h"
#include "console/main/help_window.h"
#include "console/main/main_ids.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "platform/sync/stop_signals.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/session_end.h"
#include "platform/ui/window.h"
#include "resources/console_resources.h"
#include "rlx/editor_set_factory.h"

int main(int argc, char** argv) {
  platform::res::InstallResources(ConsoleResourceBundle());
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "RLX: %s\n", error.c_str());
    return 1;
  }
  if (!platform::ui::InitUi()) {
    std::fprintf(stderr, "RLX: cannot open a display\n");
    return 1;
  }
  // Every window of the console shows its main icon unless it names another.
  platform::ui::SetDefaultWindowIcon(kMainIconResource);
  if (argc == 3 && std::string(argv[1]) == kErrorReportSwitch) {
    CScopedHelpWindow help;  // the report's Help button opens its topic here
    RunErrorReport(argv[2]);
    return 0;
  }
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  // The end of the desktop session, announced by the session manager
  // before the display goes, is a stop request like SIGTERM.
  platform::ui::SessionEndWatch session_end;
  session_end.Start("RLX", [] { platform::ProcessStopSignals().RequestStop(); });
  CFirewallApp app;
  // SIGTERM, SIGINT and SIGHUP end the console through its orderly exit (the
  // files saved, the daily log closed), never halfway, once it has loaded
  // what it would save.
  app.InitInstance(
      command_line,
      [](CFirewallApp& owner, CExternalDispatch& external) {
        return std::make_unique<CDlgMain>(owner, external, MakeEditorSet());
      },
      [] { return &platform::ProcessStopSignals(); });
  return 0;
}
