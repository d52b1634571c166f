// rlxsetup: the install-time configurator. The installer runs it with one
// word: -install, -uninstall or -rollback. It ends with exit code 0, or 1
// when a stop signal ended it before its work was done.
#include <cstdio>
#include <string>

#include "core/config/app_rule.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "platform/sync/stop_signals.h"
#include "platform/ui/message_queue.h"
#include "setup/hash_file.h"
#include "setup/services.h"
#include "setup/setup_app.h"
#include "setup/setup_resources.h"

int main(int argc, char** argv) {
  platform::res::InstallResources(SetupResourceBundle());
  // SIGTERM, SIGINT and SIGHUP end the program between its steps, never
  // inside a registry write: the toolkit is asked to quit, so the install
  // dialog's loop ends before its next step and a question closes
  // unanswered.
  platform::StopSignals& stop = platform::ProcessStopSignals();
  stop.CallOnStop([] { platform::ui::PostQuitMessage(0); });
  const SetupMode mode = ParseSetupMode(CommandLineTail(argc, argv));
  if (mode == SetupMode::kNone) return 0;
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "rlxsetup: %s\n", error.c_str());
    return 0;
  }
  // An uninstall without a display still removes the installation; its
  // question then keeps the configuration.
  const bool ui = platform::ui::InitUi();
  if (!ui && mode == SetupMode::kInstall) {
    std::fprintf(stderr, "rlxsetup: cannot open a display\n");
    return 0;
  }
  // The agent does not run yet: the rules' digests are computed here.
  SetFileDigestProvider(HashRuleFiles);
  RunSetup(mode, SetupProgramFolder());
  if (ui) platform::ui::ShutdownUi();
  if (stop.event().Wait(0) == platform::kSuccess) {
    std::fprintf(stderr, "rlxsetup: ended by a signal before its work was done; run it again to finish\n");
    return 1;
  }
  return 0;
}
