// Shows the console's About window on the GTK backend, with the page host
// and window.external in place, and ends when it is closed. With
// "--close-when-loaded" the page's OK is clicked once the page has loaded,
// which exercises the whole road (page -> window.external -> main dialog).
#include <cstdio>
#include <cstring>
#include <string>

#include "console/dialogs/main_stand_in.h"
#include "console/pagehost/external_dispatch.h"
#include "platform/fs/prefix.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"

int main(int argc, char** argv) {
  const bool close_when_loaded = argc > 1 && std::strcmp(argv[1], "--close-when-loaded") == 0;
  if (!platform::ui::InitUi()) {
    std::fprintf(stderr, "rlx_about_demo: cannot open a display\n");
    return 1;
  }
  // The page writes the per-user browser options into the prefix's registry.
  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "rlx_about_demo: %s\n", error.c_str());
    return 1;
  }
  platform::res::InstallResources(ConsoleResourceBundle());
  CExternalDispatch external;
  external.Install();
  CMainDialogStandIn main_dialog(external);
  if (!main_dialog.Create()) return 1;
  if (close_when_loaded) {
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
  const int result = main_dialog.fnAbout();
  std::printf("About closed with %d\n", result);
  main_dialog.DestroyWindow();
  platform::ui::ShutdownUi();
  return result == platform::ui::kIdCancel ? 0 : 1;
}
