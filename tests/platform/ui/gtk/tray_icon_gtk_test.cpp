// The notification-area icon on GTK under Xvfb, which has no panel: adding
// fails until something owns the notification area's selection.
#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/tray_icon.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

TEST(TrayIconGtkTest, AddingWaitsForANotificationArea) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  Dialog owner{DialogTemplate{}};
  ASSERT_TRUE(owner.Create());
  TrayIcon icon;
  EXPECT_FALSE(icon.Add(owner.hwnd(), 100, kWmUser + 1, "security-high", "running..."));
  gtk::ClaimNotificationAreaForTest(true);
  EXPECT_TRUE(icon.Add(owner.hwnd(), 100, kWmUser + 1, "security-high", "running..."));
  EXPECT_TRUE(icon.Modify("security-low", "changed"));
  EXPECT_TRUE(icon.Remove());
  gtk::ClaimNotificationAreaForTest(false);
  EXPECT_FALSE(icon.Add(owner.hwnd(), 100, kWmUser + 1, "security-high", "running..."));
  owner.DestroyWindow();
  ShutdownUi();
}

}  // namespace
}  // namespace platform::ui
