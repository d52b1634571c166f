#include "platform/sync/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

#include "platform/sync/event.h"

namespace platform {
namespace {

volatile sig_atomic_t earlier_handler_calls = 0;
void EarlierHandler(int) { earlier_handler_calls = earlier_handler_calls + 1; }

class StopSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalsTest, TheSignalSetsTheEventAndTheEarlierHandlerComesBack) {
  struct sigaction earlier {};
  earlier.sa_handler = EarlierHandler;
  struct sigaction saved {};
  ASSERT_EQ(0, sigaction(GetParam(), &earlier, &saved));
  earlier_handler_calls = 0;
  {
    StopSignals stop;
    ASSERT_TRUE(stop.event().is_open());
    EXPECT_EQ(kWaitTimeout, stop.event().Wait(0));
    ASSERT_EQ(0, raise(GetParam()));
    EXPECT_EQ(kSuccess, stop.event().Wait(0));
    EXPECT_EQ(kSuccess, stop.event().Wait(0));  // stays set
    EXPECT_EQ(0, earlier_handler_calls);
  }
  ASSERT_EQ(0, raise(GetParam()));
  EXPECT_EQ(1, earlier_handler_calls);
  sigaction(GetParam(), &saved, nullptr);
}

// The program's own step runs once, on its own thread, for a signal that
// came before the step was given as for one that comes after; a second
// signal runs nothing more.
TEST_P(StopSignalsTest, TheStepRunsOnceForASignalBeforeOrAfterItWasGiven) {
  for (const bool signal_first : {false, true}) {
    StopSignals stop;
    std::atomic<int> runs{0};
    Event ran{ResetMode::kManual};
    if (signal_first) {
      ASSERT_EQ(0, raise(GetParam()));
    }
    ASSERT_TRUE(stop.CallOnStop([&] {
      runs += 1;
      ran.Set();
    }));
    EXPECT_FALSE(stop.CallOnStop([] {}));  // one step per object
    if (!signal_first) {
      ASSERT_EQ(0, raise(GetParam()));
    }
    ASSERT_EQ(kSuccess, ran.Wait(10000));
    ASSERT_EQ(0, raise(GetParam()));
    ASSERT_EQ(0, raise(GetParam()));
    EXPECT_EQ(1, runs.load());
  }
}

// An object destroyed before any signal never runs the step and does not
// wait for one.
TEST(StopSignalsStepTest, IsNotRunWhenTheObjectGoesFirst) {
  std::atomic<int> runs{0};
  {
    StopSignals stop;
    ASSERT_TRUE(stop.CallOnStop([&] { runs += 1; }));
  }
  EXPECT_EQ(0, runs.load());
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalsTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace
}  // namespace platform
