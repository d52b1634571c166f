#include "core/engine/engine_commands.h"

#include <gtest/gtest.h>

#include "platform/base/bytes.h"

namespace {

class EngineCommandsTest : public ::testing::Test {
 protected:
  std::vector<std::uint8_t> Types(const std::vector<EngineCommand>& batch) {
    std::vector<std::uint8_t> types;
    for (const EngineCommand& command : batch) types.push_back(command.Type());
    return types;
  }

  PendingEngineCommands pending_;
  CommandItems items_;
  std::vector<EngineCommand> batch_;
};

TEST_F(EngineCommandsTest, FirstBatchStartsWithHelloAndStartEvenWhenNothingElseWaits) {
  FillWriteBatch(true, &pending_, &items_, &batch_);
  EXPECT_EQ((std::vector<std::uint8_t>{1, 8}), Types(batch_));
  FillWriteBatch(false, &pending_, &items_, &batch_);
  EXPECT_TRUE(batch_.empty());
}

TEST_F(EngineCommandsTest, BatchesHoldTwentySlotsAndTheRestStaysQueued) {
  for (std::uint32_t i = 0; i < 25; ++i) items_.push_back(AppVerdict(i, 0, 33, 2, 1, 1, 0, 0).Encode());
  MergeSettingsChange(&pending_, 0);
  pending_.monitoring_pending = true;
  pending_.monitoring_value = 1;
  FillWriteBatch(true, &pending_, &items_, &batch_);
  ASSERT_EQ(20u, batch_.size());
  EXPECT_EQ((std::vector<std::uint8_t>{1, 8, 6, 10, 5}), Types({batch_.begin(), batch_.begin() + 5}));
  EXPECT_EQ(9u, items_.size());  // 16 verdicts went out
  FillWriteBatch(false, &pending_, &items_, &batch_);
  EXPECT_EQ(9u, batch_.size());
  AppVerdict last;
  ASSERT_TRUE(AppVerdict::Decode(batch_.back().bytes, &last));
  EXPECT_EQ(24u, last.tag1);
  EXPECT_EQ(1, pending_.monitoring_value);  // the state stays after sending
}

// What the engine hears after two changes that arrive before the write
// thread runs: a rules change must not be lost behind a values change.
TEST_F(EngineCommandsTest, PendingRulesChangeIsNotDowngraded) {
  struct Case {
    std::int32_t first;
    std::int32_t second;
    std::uint32_t offset16;  // 0: rules changed, 0xFFFFFFFF: values only
  };
  for (const Case& c : {Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 0xFFFFFFFF}, Case{1, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    PendingEngineCommands pending;
    MergeSettingsChange(&pending, c.first);
    MergeSettingsChange(&pending, c.second);
    FillWriteBatch(false, &pending, &items_, &batch_);
    ASSERT_EQ(1u, batch_.size());
    EXPECT_EQ(6, batch_[0].Type());
    EXPECT_EQ(c.offset16, platform::GetLe32(batch_[0].bytes, 16));
    // Once sent, a values change stands alone again.
    MergeSettingsChange(&pending, 0);
    FillWriteBatch(false, &pending, &items_, &batch_);
    EXPECT_EQ(0xFFFFFFFFu, platform::GetLe32(batch_[0].bytes, 16));
  }
}

}  // namespace
