// A new desktop theme under GTK, as a settings daemon sets it: the windows
// get the system-colour change, and a busy indicator that follows the
// theme's button face is drawn in the new theme's colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/controls/busy_progress_ctrl.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace {

namespace ui = platform::ui;

// A top-level dialog that counts the colour changes it is sent.
class CountingDialog : public ui::Dialog {
 public:
  using ui::Dialog::Dialog;
  int colour_changes = 0;

  ui::LResult WindowProc(ui::Message& message) override {
    if (message.id == ui::kWmSysColorChange) ++colour_changes;
    return ui::Dialog::WindowProc(message);
  }
};

std::uint32_t ShownColour(ui::Colour colour) {
  return static_cast<std::uint32_t>(ui::RedOf(colour) << 16 | ui::GreenOf(colour) << 8 | ui::BlueOf(colour));
}

TEST(ThemeChangeUiTest, WindowsAndTheBusyIndicatorTakeTheNewThemesColours) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  const std::string theme_before = ui::gtk::SetThemeForTest("Adwaita");
  ui::DialogTemplate t;
  t.cx = 200;
  t.cy = 40;
  t.pixel_units = true;
  CountingDialog host(t);
  ASSERT_TRUE(host.Create(nullptr));
  CBusyProgressCtrl busy(10, 0);
  ASSERT_TRUE(busy.Create(host, {10, 10, 120, 30}));
  ui::SendMessage(busy.hwnd(), bpm::kFollowSysColour, 1);
  ui::SendMessage(busy.hwnd(), bpm::kSetGap, 4);  // the first pixel column lies in a gap
  host.Show(true);
  const ui::Colour light = ui::ButtonFaceColour();
  EXPECT_EQ(busy.background(), light);

  ui::gtk::SetThemeForTest("HighContrastInverse");
  const ui::Colour dark = ui::ButtonFaceColour();
  ASSERT_NE(dark, light) << "the second theme has another button face";
  EXPECT_EQ(host.colour_changes, 1);
  EXPECT_EQ(busy.background(), dark);
  ui::gtk::Snapshot shot;
  EXPECT_TRUE(ui::RunLoopForTest(
      [&] {
        shot = ui::gtk::SnapshotForTest(host, rlx_test::ShotPath("theme_change.png"));
        return shot.width > 0 && shot.At(10, 20) == ShownColour(dark);
      },
      3000))
      << std::hex << shot.At(10, 20) << " shown, " << ShownColour(dark) << " expected";

  ui::gtk::SetThemeForTest(theme_before);
  busy.DestroyWindow();
  host.DestroyWindow();
  ui::ShutdownUi();
}

}  // namespace
