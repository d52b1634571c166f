// The console's road of an application request on the GTK backend: the
// engine link to the engines of the prefix (the stand-in, rlx-engines), the
// stand-in main dialog and the application prompt. Runs until the window
// system or SIGINT/SIGTERM ends it; scripts/run.sh starts it beside
// rlx-engines and a demo scenario.
#include <cstdio>
#include <string>

#include "console/dialogs/main_stand_in.h"
#include "console/pagehost/external_dispatch.h"
#include "core/engine/engine_link.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "platform/sync/stop_signals.h"
#include "platform/base/status.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/timers.h"
#include "resources/console_resources.h"

int main() {
  platform::StopSignals stop;
  if (!platform::ui::InitUi()) {
    std::fprintf(stderr, "rlx_prompt_demo: cannot open a display\n");
    return 1;
  }
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "rlx_prompt_demo: %s\n", error.c_str());
    return 1;
  }
  platform::res::InstallResources(ConsoleResourceBundle());
  CExternalDispatch external;
  external.Install();
  CMainDialogStandIn main_dialog(external);
  if (!main_dialog.Create()) return 1;
  CConnectionTable connections;
  EngineLinkSetup setup;
  setup.main_window = main_dialog.hwnd();
  setup.connections = &connections;
  const int linked = ConnectEngine(setup);
  if (linked != kEngineConnected) {
    std::fprintf(stderr, "rlx_prompt_demo: the engine link did not come up (%d)\n", linked);
    main_dialog.DestroyWindow();
    return 1;
  }
  std::printf("rlx_prompt_demo: waiting for requests; Ctrl+C ends\n");
  // A look at the stop signal twice a second (the timer wakes the loop).
  platform::ui::SetTimer(main_dialog.hwnd(), 1, 500);
  platform::ui::RunLoopUntil([&] { return stop.event().Wait(0) == platform::kSuccess; });
  ShutdownEngineLink();
  main_dialog.DestroyWindow();
  platform::ui::ShutdownUi();
  return 0;
}
