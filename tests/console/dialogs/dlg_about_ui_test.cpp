#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "console/dialogs/main_stand_in.h"
#include "console/pagehost/external_dispatch.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/ui_display.h"

namespace {

constexpr int kMaxTurns = 3000;
// The colour of the banner at the top of the About page's background.
constexpr std::uint32_t kBanner = 0x1f4f8f;

TEST(DlgAboutUiTest, RealPageLoadsFromResAndItsOkClosesTheDialog) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  rlx_test::ScopedTempPrefix prefix;  // the page writes the browser options
  platform::res::InstallResources(ConsoleResourceBundle());
  CExternalDispatch external;
  external.Install();
  CMainDialogStandIn main_dialog(external);
  ASSERT_TRUE(main_dialog.Create());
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
  main_dialog.DestroyWindow();
  platform::ui::ShutdownUi();
}

}  // namespace
