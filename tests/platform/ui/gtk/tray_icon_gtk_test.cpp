// The notification-area icon on GTK under Xvfb, which has no panel: adding
// fails until something owns the notification area's selection. The session
// bus is made unreachable, so that a desktop's notification host (if the
// test runs inside a desktop session) is not used instead.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/tray_icon.h"
#include "platform/res/resource_bundle.h"
#include "tests/support/ui_display.h"

std::span<const platform::res::BinaryResource> UiGtkTestPages();

namespace platform::ui {
namespace {

// Keeps the session bus unreachable for the life of a test.
class NoSessionBus {
 public:
  NoSessionBus() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    had_ = bus != nullptr;
    saved_ = had_ ? bus : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  }
  ~NoSessionBus() {
    if (had_) {
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

 private:
  bool had_ = false;
  std::string saved_;
};

// Runs the loop until `done` holds, for at most `turns` turns of 10 ms.
template <typename Done>
bool PumpUntil(Done done, int turns = 1000) {
  for (int i = 0; i < turns && !done(); ++i) {
    PumpPendingMessages();
    g_usleep(10 * 1000);
  }
  return done();
}

// Keeps the mouse messages of the icon's callback.
class CallbackOwner : public Dialog {
 public:
  CallbackOwner() : Dialog(DialogTemplate{}) {}
  LResult WindowProc(Message& message) override {
    if (message.id == kWmUser + 1) mouse_messages.push_back(message.lparam);
    return Dialog::WindowProc(message);
  }
  std::vector<LParam> mouse_messages;
};

void InstallTestResources() {
  res::ResourceBundle bundle;
  bundle.binaries = UiGtkTestPages();
  res::InstallResources(bundle);
}

// The program's own images ("res:") are shown in the notification area as
// they are; handed over as an icon name they left the docked icon blank.
TEST(TrayIconGtkTest, ShowsEachKindOfImageSource) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  NoSessionBus no_bus;
  InstallTestResources();
  Dialog owner{DialogTemplate{}};
  ASSERT_TRUE(owner.Create());
  gtk::ClaimNotificationAreaForTest(true);
  TrayIcon icon;
  ASSERT_TRUE(icon.Add(owner.hwnd(), 100, kWmUser + 1, "res:badge.png", "running..."));
  EXPECT_TRUE(gtk::NewestTrayIconHasImageForTest()) << "res: image";
  EXPECT_TRUE(icon.Modify("res:no-such-image.png", "changed"));
  EXPECT_FALSE(gtk::NewestTrayIconHasImageForTest()) << "missing res: image";
  EXPECT_TRUE(icon.Modify("res:badge.png", "changed back"));
  EXPECT_TRUE(gtk::NewestTrayIconHasImageForTest()) << "res: image after a change";
  EXPECT_TRUE(icon.Remove());
  gtk::ClaimNotificationAreaForTest(false);
  owner.DestroyWindow();
  ShutdownUi();
}

// With a real XEmbed notification area (trayer, when installed) running
// before the icon is added, the icon docks into it.
TEST(TrayIconGtkTest, DocksIntoARunningNotificationArea) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  gchar* trayer = g_find_program_in_path("trayer");
  if (trayer == nullptr) GTEST_SKIP() << "no trayer installed";
  NoSessionBus no_bus;
  InstallTestResources();
  gchar* argv[] = {trayer, const_cast<gchar*>("--expand"), const_cast<gchar*>("false"), nullptr};
  GPid pid = 0;
  const bool started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid, nullptr);
  g_free(trayer);
  ASSERT_TRUE(started);
  CallbackOwner owner;
  ASSERT_TRUE(owner.Create());
  TrayIcon icon;
  // The panel announces itself a moment after it starts.
  EXPECT_TRUE(PumpUntil(
      [&] { return icon.shown() || icon.Add(owner.hwnd(), 100, kWmUser + 1, "res:badge.png", "running..."); }));
  EXPECT_TRUE(PumpUntil([] { return gtk::NewestTrayIconDockedForTest(); })) << "never docked";
  EXPECT_TRUE(gtk::NewestTrayIconHasImageForTest());
  // Its double click and its right button reach the owner.
  ASSERT_TRUE(gtk::ClickNewestTrayIconOnScreenForTest(1, true));
  EXPECT_TRUE(PumpUntil([&] { return !owner.mouse_messages.empty(); }));
  ASSERT_TRUE(gtk::ClickNewestTrayIconOnScreenForTest(3, false));
  EXPECT_TRUE(PumpUntil([&] { return owner.mouse_messages.size() >= 2; }));
  EXPECT_EQ(owner.mouse_messages, (std::vector<LParam>{kWmLButtonDblClk, kWmRButtonUp}));
  icon.Remove();
  // Gone, with its selection, before the next test.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  g_spawn_close_pid(pid);
  // The server lets the selection go when it notices the panel's end.
  TrayIcon probe;
  EXPECT_TRUE(PumpUntil([&] { return !probe.Add(owner.hwnd(), 101, kWmUser + 1, "res:badge.png", "probe") || !probe.Remove(); }));
  owner.DestroyWindow();
  ShutdownUi();
}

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
