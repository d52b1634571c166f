#include "platform/sync/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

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

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalsTest, ::testing::Values(SIGINT, SIGTERM));

}  // namespace
}  // namespace platform
