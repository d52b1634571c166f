// The notification-area icon on GTK under Xvfb, which has no panel: adding
// fails until something owns the notification area's selection. The session
// bus is made unreachable, so that a desktop's notification host (if the
// test runs inside a desktop session) is not used instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/tray_icon.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

TEST(TrayIconGtkTest, AddingWaitsForANotificationArea) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const bool had_bus = bus != nullptr;
  const std::string saved_bus = had_bus ? bus : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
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
  if (had_bus) {
    setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

}  // namespace
}  // namespace platform::ui
