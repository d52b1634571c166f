// The About dialog with its real page in WebKitGTK under Xvfb, run by the
// console's main window (with its own page) against the stand-in engines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/console/main/main_window_on_display.h"
#include "tests/support/stand_in_engines.h"
#include "tests/support/ui_display.h"

namespace {

constexpr int kMaxTurns = 3000;
// The colour of the banner at the top of the About page's background.
constexpr std::uint32_t kBanner = 0x1f4f8f;

TEST(DlgAboutUiTest, RealPageLoadsFromResAndItsOkClosesTheDialog) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    rlx_test::ScopedStandInEngines stand_in;  // the pages write the browser options in its prefix
    platform::res::InstallResources(ConsoleResourceBundle());
    rlx_test::MainWindowOnDisplay window;
    ASSERT_TRUE(window.Start(20000));
    CDlgMain& main_dialog = window.main();
    CExternalDispatch& external = window.external();
    // Observes the page's call on its way to the main dialog.
    std::vector<std::string> close_codes;
    external.Register(&main_dialog, 85, [&](const ExternalArgs& args) {
      close_codes.push_back(args.strings.at(0));
      main_dialog.fnCallFromAboutDlg(args.strings.at(0));
    });

    bool loaded = false;
    bool has_ok_function = false;
    platform::ui::gtk::Snapshot shot;
    platform::ui::PostTask(main_dialog.hwnd(), [&] {
      loaded = platform::ui::RunLoopForTest(
          [&] {
            auto* view = main_dialog.about().browser().view();
            return view != nullptr && view->document_ready();
          },
          kMaxTurns);
      if (!loaded) {
        main_dialog.fnCallFromAboutDlg("1");
        return;
      }
      auto* view = main_dialog.about().browser().view();
      has_ok_function = view->HasPageFunction("RLX_fnAbtOKClicked");
      // Once the page is drawn, the dialog shows exactly its 530-pixel width:
      // the banner reaches the right edge, with no band of another colour.
      platform::ui::RunLoopForTest(
          [&] { return platform::ui::gtk::SnapshotForTest(main_dialog.about()).At(10, 35) == kBanner; },
          kMaxTurns);
      shot = platform::ui::gtk::SnapshotForTest(main_dialog.about(), ::testing::TempDir() + "about.png");
      platform::ui::gtk::RunPageScriptForTest(*view, "document.getElementById('aboutOk').click()");
      // Bounded: a page that never calls back fails instead of hanging.
      if (!platform::ui::RunLoopForTest([&] { return !close_codes.empty(); }, kMaxTurns)) {
        main_dialog.fnCallFromAboutDlg("1");
      }
    });
    EXPECT_EQ(main_dialog.fnAbout(), platform::ui::kIdCancel);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(has_ok_function);
    EXPECT_EQ(shot.width, 530);
    EXPECT_EQ(shot.At(10, 35), kBanner);
    EXPECT_EQ(shot.At(shot.width - 1, 35), kBanner);
    EXPECT_EQ(close_codes, (std::vector<std::string>{"1"}));
    EXPECT_FALSE(main_dialog.about().exists());
  }
  platform::ui::ShutdownUi();
}

}  // namespace
