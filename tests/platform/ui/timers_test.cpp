/*
 * Checks window timers against a fake clock, so that no test waits in real time. Advance moves the
 * clock and pumps the queue, which brings due ticks to TimerWindow as kWmTimer messages; the
 * window records each timer's id and then lets the test's handler react. Timers belong to a window
 * handle and end with it.
 */
#include <vector>

#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

class TimerWindow : public Window {
 public:
  void Create() { Attach(nullptr, nullptr); }
  LResult WindowProc(Message& message) override {
    if (message.id == kWmTimer) {
      fired.push_back(message.wparam);
      if (on_timer) on_timer(message.wparam);
    }
    return Window::WindowProc(message);
  }
  std::vector<WParam> fired;
  std::function<void(WParam)> on_timer;
};

class TimersTest : public rlx_test::UiTest {
 protected:
  // One jump gets one pump, so several periods missed in a jump show up as a single tick. Tests
  // that need two ticks advance twice.
  void Advance(std::uint64_t ms) {
    clock_.Advance(ms);
    PumpPendingMessages();
  }
};

TEST_F(TimersTest, FiresEachPeriodOnTheFakeClock) {
  TimerWindow window;
  window.Create();
  ASSERT_TRUE(SetTimer(window.hwnd(), 100, 1000));
  // One millisecond short of the period, to pin the boundary at exactly 1000.
  Advance(999);
  EXPECT_TRUE(window.fired.empty());
  Advance(1);
  EXPECT_EQ(window.fired, (std::vector<WParam>{100}));
  // A late clock fires once, not once per missed period.
  Advance(5000);
  EXPECT_EQ(window.fired.size(), 2u);
  Advance(1000);
  EXPECT_EQ(window.fired.size(), 3u);
  window.DestroyWindow();
}

TEST_F(TimersTest, RearmKillAndDestroy) {
  TimerWindow window;
  window.Create();
  SetTimer(window.hwnd(), 1, 1000);
  SetTimer(window.hwnd(), 2, 300);
  Advance(300);
  Advance(300);
  // Re-arming restarts the count from now with the new period.
  SetTimer(window.hwnd(), 1, 1000);
  // Re-armed at 600, timer 1 is now due at 1600 instead of 1000, so it stays silent at 1500. Timer
  // 2 has passed 900, 1200 and 1500 but adds only one late tick, its third.
  Advance(900);
  EXPECT_EQ(window.fired, (std::vector<WParam>{2, 2, 2}));
  EXPECT_TRUE(KillTimer(window.hwnd(), 2));
  EXPECT_FALSE(KillTimer(window.hwnd(), 2));
  Advance(100);
  EXPECT_EQ(window.fired, (std::vector<WParam>{2, 2, 2, 1}));

  const Hwnd old = window.hwnd();
  window.DestroyWindow();
  Advance(5000);
  EXPECT_EQ(window.fired.size(), 4u);
  EXPECT_FALSE(SetTimer(old, 1, 10));
}

TEST_F(TimersTest, HandlerMayKillOrRearmInsideItsTick) {
  TimerWindow window;
  window.Create();
  // Like a timer that stops itself and restarts with a longer period.
  window.on_timer = [&](WParam id) {
    KillTimer(window.hwnd(), id);
    SetTimer(window.hwnd(), id, 3600);
  };
  SetTimer(window.hwnd(), 103, 10);
  Advance(10);
  // The first tick at 10 re-arms the timer for 3610. The clock now stands at 3609, so nothing new
  // fires until the next millisecond.
  Advance(3599);
  EXPECT_EQ(window.fired.size(), 1u);
  Advance(1);
  EXPECT_EQ(window.fired.size(), 2u);
  window.DestroyWindow();
}

}  // namespace
}  // namespace platform::ui
