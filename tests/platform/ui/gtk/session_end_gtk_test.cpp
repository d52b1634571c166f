// The end of the desktop session over the session manager's D-Bus
// interface, against a fake org.gnome.SessionManager on a private session
// bus (GTestDBus starts a dbus-daemon of its own). The program's side
// answers in the loop of this thread, as the console's UI thread does.
#include "platform/ui/session_end.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/message_queue.h"
#include "tests/support/fake_session_manager.h"

namespace platform::ui {
namespace {

using rlx_test::FakeSessionManager;

class SessionEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }
  // Runs this thread's loop (where the watch hears the manager) until
  // `done`, bounded by a number of turns, not by time.
  static bool LoopUntil(const std::function<bool()>& done) { return RunLoopForTest(done, 1000); }

  GTestDBus* bus_ = nullptr;
};

// The query is answered at once and ends nothing; the end is answered and
// reaches the program once, whatever follows; the program registered with
// the desktop's start-up id, which its own children do not inherit, and
// leaves the manager when the watch goes.
TEST_F(SessionEndTest, TheEndReachesTheProgramOnceAndEveryQuestionIsAnswered) {
  FakeSessionManager manager;
  setenv("DESKTOP_AUTOSTART_ID", "autostart-7", 1);
  int ends = 0;
  {
    SessionEndWatch watch;
    ASSERT_TRUE(watch.Start("RLX", [&] { ++ends; }));
    EXPECT_EQ(manager.registered(), (std::vector<std::string>{"RLX", "autostart-7"}));
    EXPECT_EQ(std::getenv("DESKTOP_AUTOSTART_ID"), nullptr);

    manager.Emit("QueryEndSession");
    ASSERT_TRUE(LoopUntil([&] { return manager.responses().size() == 1; }));
    EXPECT_EQ(ends, 0);
    manager.Emit("CancelEndSession");
    manager.Emit("EndSession");
    ASSERT_TRUE(LoopUntil([&] { return ends == 1 && manager.responses().size() == 2; }));
    // Signals come in order: once the last query is answered, the Stop
    // before it has been heard.
    manager.Emit("Stop");
    manager.Emit("QueryEndSession");
    ASSERT_TRUE(LoopUntil([&] { return manager.responses().size() == 3; }));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(manager.responses(), (std::vector<std::string>{"ok", "ok", "ok"}));
  }
  EXPECT_TRUE(LoopUntil([&] { return !manager.unregistered().empty(); }));
  EXPECT_EQ(manager.unregistered(), (std::vector<std::string>{rlx_test::kSessionClientPath}));
}

// A Stop without an end before it (the manager ends the program at once)
// reaches the program too.
TEST_F(SessionEndTest, AStopReachesTheProgram) {
  FakeSessionManager manager;
  int ends = 0;
  SessionEndWatch watch;
  ASSERT_TRUE(watch.Start("RLX", [&] { ++ends; }));
  manager.Emit("Stop");
  EXPECT_TRUE(LoopUntil([&] { return ends == 1; }));
}

TEST_F(SessionEndTest, WithoutASessionManagerNothingIsWatched) {
  SessionEndWatch watch;
  EXPECT_FALSE(watch.Start("RLX", [] {}));
}

}  // namespace
}  // namespace platform::ui
