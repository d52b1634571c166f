// The splash dialog under Xvfb: it opens the size of the splash picture,
// centred, with its status over the picture and the blocks moving on
// their own timer. The shot goes to the test's temporary folder
// (splash_dialog.png), or to RLX_SHOTS_DIR when set.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/main/dlg_splash.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "tests/support/ui_display.h"

namespace {

namespace ui = platform::ui;

TEST(SplashDialogUiTest, OpensOverThePictureWithStatusAndMovingBlocks) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  {
    platform::res::InstallResources(ConsoleResourceBundle());
    CDlgSplash splash;
    ASSERT_TRUE(splash.Open("Waiting for the application agent (attempt 2 of 12)...", ui::kNoWindow));
    EXPECT_EQ(splash.rect().width(), 400);
    EXPECT_EQ(splash.rect().height(), 267);
    EXPECT_TRUE(splash.indicator().animating());
    // A few steps of the real timer, then the shot.
    const int first = splash.indicator().position();
    ui::RunLoopForTest([&] { return splash.indicator().position() >= first + 6; }, 20000);
    ui::gtk::PaintForTest(splash);
    const auto shot = ui::gtk::SnapshotForTest(splash, rlx_test::ShotPath("splash_dialog.png"));
    EXPECT_EQ(shot.width, 400);
    // A filled block of the indicator shows its colour in the shot.
    bool filled_block = false;
    const ui::Rect bar = splash.indicator().rect();
    for (int x = bar.left; x < bar.right; ++x) {
      if (shot.At(x, (bar.top + bar.bottom) / 2) == 0xBEDCFF) filled_block = true;
    }
    EXPECT_TRUE(filled_block);
    splash.DestroyWindow();
  }
  ui::ShutdownUi();
}

}  // namespace
