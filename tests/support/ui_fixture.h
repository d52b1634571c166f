// A running headless toolkit on a fake clock, in a fresh prefix, for one
// test.
#pragma once

#include <gtest/gtest.h>

#include "platform/base/fake_clock.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "tests/support/temp_prefix.h"

namespace rlx_test {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::InitUi());
    platform::ui::headless::Reset();
  }
  void TearDown() override {
    platform::ui::ShutdownUi();
    platform::ui::headless::Reset();
  }

  ScopedTempPrefix prefix_;
  platform::FakeClock clock_;
  platform::ScopedClock scoped_clock_{clock_};
};

}  // namespace rlx_test
