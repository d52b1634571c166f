// Shows the console's About window on the GTK backend, opened by the main
// window (with its page) as the page's About item does, against the
// stand-in engines running inside this program; ends when the About window
// is closed. With "--close-when-loaded" the page's OK is clicked once the
// page has loaded, which exercises the whole road (page -> window.external
// -> main dialog).
//
// Run it in a prefix of its own (RLX_PREFIX=...), since it serves the
// engines' devices there.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/app/firewall_app.h"
#include "console/main/dlg_main.h"
#include "console/pagehost/external_dispatch.h"
#include "core/engine/engine_link.h"
#include "core/monitor/host_name_refresh.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "sim/engines.h"

int main(int argc, char** argv) {
  const bool close_when_loaded = argc > 1 && std::strcmp(argv[1], "--close-when-loaded") == 0;
  if (!platform::ui::InitUi()) {
    std::fprintf(stderr, "rlx_about_demo: cannot open a display\n");
    return 1;
  }
  // The pages write the per-user browser options into the prefix's registry.
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "rlx_about_demo: %s\n", error.c_str());
    return 1;
  }
  platform::res::InstallResources(ConsoleResourceBundle());
  sim::Engines engines;
  if (engines.Start({}, &error) != platform::kSuccess) {
    std::fprintf(stderr, "rlx_about_demo: %s\n", error.c_str());
    return 1;
  }
  int result = -1;
  {
    CFirewallApp app;
    CExternalDispatch external;
    external.Install();
    CDlgMain main_dialog(app, external);
    // The demo starts no news program.
    main_dialog.SetProgramStarter([](const std::string&, const std::vector<std::string>&) { return 0; });
    // The About window opens once the main window's start is over (its page
    // drawn and the window revealed), so that it is not covered by it.
    const bool started = main_dialog.CreateMainWindow() &&
                         platform::ui::RunLoopForTest(
                             [&] {
                               platform::ui::WebView* view = main_dialog.browser().view();
                               return main_dialog.page_bound() && view != nullptr && view->document_painted();
                             },
                             100000);
    platform::ui::PumpPendingMessages();
    if (!started) {
      std::fprintf(stderr, "rlx_about_demo: the main window did not start\n");
    } else if (close_when_loaded) {
      // Clicks OK on the loaded page from inside the modal run.
      platform::ui::PostTask(main_dialog.hwnd(), [&] {
        platform::ui::RunLoopUntil([&] {
          auto* view = main_dialog.about().browser().view();
          if (view == nullptr || !view->document_ready()) return false;
          platform::ui::gtk::RunPageScriptForTest(*view, "document.getElementById('aboutOk').click()");
          return true;
        });
      });
    }
    if (started) {
      result = main_dialog.fnAbout();
      std::printf("About closed with %d\n", result);
    }
    main_dialog.DestroyMainWindow();
  }
  StopHostNameRefresh();
  ShutdownEngineLink();
  engines.Stop();
  platform::ui::ShutdownUi();
  return result == platform::ui::kIdCancel ? 0 : 1;
}
