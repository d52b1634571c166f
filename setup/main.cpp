// rlxsetup: the install-time configurator. The installer runs it with one
// word: -install, -uninstall or -rollback (--help lists them and the exit
// statuses).
#include <cstdio>

#include "platform/res/resource_bundle.h"
#include "platform/sync/stop_signals.h"
#include "platform/ui/message_queue.h"
#include "setup/setup_command.h"
#include "setup/setup_resources.h"

int main(int argc, char** argv) {
  platform::res::InstallResources(SetupResourceBundle());
  // SIGTERM, SIGINT and SIGHUP end the program between its steps, never
  // inside a registry write: the toolkit is asked to quit, so the install
  // dialog's loop ends before its next step and a question closes
  // unanswered.
  platform::StopSignals& stop = platform::ProcessStopSignals();
  stop.CallOnStop([] { platform::ui::PostQuitMessage(0); });
  const int status = RunSetupCommand(argc, argv);
  if (stop.event().Wait(0) == platform::kSuccess) {
    std::fputs("rlxsetup: ended by a signal before its work was done; run it again to finish\n", stderr);
    return kSetupExitFailed;
  }
  return status;
}
