#include "core/wire/network_engine_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/alerts/alert_fetch.h"
#include "platform/base/bytes.h"
#include "platform/io/device_server.h"
#include "tests/support/temp_prefix.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A network engine that answers each control with what the test set,
// including the oversized counts that a faulty engine could report. Alert
// reads take the scripted replies in order (then "none waits"), or, while
// alerts are held, stay pending until the test completes them.
class InspectDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform::kSuccess,
              server_.Start("\\\\.\\Rezudaz", [this](const platform::DeviceRequest& request) {
                std::lock_guard guard(lock_);
                codes_.push_back(request.code);
                if (request.code == IOCTL_INSPECT_GET_ALERT && hold_alerts_) {
                  held_.push_back(request.token);
                  held_changed_.notify_all();
                  return platform::DeviceReply::Pending();
                }
                if (request.code == IOCTL_INSPECT_GET_ALERT && !alert_replies_.empty()) {
                  platform::DeviceReply reply = std::move(alert_replies_.front());
                  alert_replies_.pop_front();
                  return reply;
                }
                const auto found = replies_.find(request.code);
                if (found == replies_.end()) return platform::DeviceReply::Done(platform::kErrorNoMoreItems);
                return platform::DeviceReply::Done(platform::kSuccess, found->second);
              }));
  }
  void Set(std::uint32_t code, Bytes reply) {
    std::lock_guard guard(lock_);
    replies_[code] = std::move(reply);
  }

  void ScriptAlerts(std::vector<platform::DeviceReply> replies) {
    std::lock_guard guard(lock_);
    alert_replies_.assign(replies.begin(), replies.end());
  }
  std::size_t AlertCalls() {
    std::lock_guard guard(lock_);
    return static_cast<std::size_t>(std::count(codes_.begin(), codes_.end(), IOCTL_INSPECT_GET_ALERT));
  }

  rlx_test::ScopedTempPrefix prefix_;
  std::mutex lock_;
  std::condition_variable held_changed_;
  std::map<std::uint32_t, Bytes> replies_;
  std::deque<platform::DeviceReply> alert_replies_;
  bool hold_alerts_ = false;
  std::vector<std::uint64_t> held_;
  std::vector<std::uint32_t> codes_;
  platform::DeviceServer server_;
};

// A packet alert told apart by its rule index, with every byte of the
// record set so that a byte left over from it shows.
Bytes NumberedAlert(std::uint16_t number) {
  PacketAlert packet;
  packet.rule_index = number;
  const InspectAlertRecord record = EncodePacketAlert(packet);
  Bytes bytes(record.begin(), record.end());
  std::fill(bytes.begin() + 40, bytes.end(), 0xEE);
  return bytes;
}
std::uint16_t NumberOf(std::span<const std::uint8_t> record) {
  return DecodeInspectAlert(record).packet.rule_index;
}

platform::DeviceReply Alert(Bytes bytes) {
  return platform::DeviceReply::Done(platform::kSuccess, std::move(bytes));
}
platform::DeviceReply Failure(platform::Status status) { return platform::DeviceReply::Done(status); }

TEST_F(InspectDeviceTest, AdapterCountIsClampedTo32AndToTheBytesReturned) {
  CInspectDevice device("Rezudaz");
  ASSERT_TRUE(device.IsOpen());
  Bytes table(kAdapterTableSize, 'n');  // names without their NUL
  platform::PutLe32(table, 0, 1000);
  Set(IOCTL_INSPECT_GET_ADAPTERS, table);
  ASSERT_TRUE(device.GetAdapters());
  EXPECT_EQ(32u, platform::GetLe32(device.adapter_table, 0));
  EXPECT_EQ(0, device.adapter_table[4 + 255]);  // each listed name ends inside its field
  EXPECT_EQ(std::string(255, 'n'), device.Adapters()[31].name);

  // Only three entries came back whole.
  Set(IOCTL_INSPECT_GET_ADAPTERS, Bytes(table.begin(), table.begin() + kAdapterMac2Offset + 6 * 3));
  ASSERT_TRUE(device.GetAdapters());
  EXPECT_EQ(3u, platform::GetLe32(device.adapter_table, 0));
}

TEST_F(InspectDeviceTest, SessionCountIsClampedTo4096AndToTheBytesReturned) {
  CInspectDevice device("Rezudaz");
  Bytes snapshot(kSessionsSize, 0);
  platform::PutLe16(snapshot, 0, 0xFFFF);
  Set(IOCTL_INSPECT_GET_SESSIONS, snapshot);
  Bytes buffer(kSessionsSize);
  ASSERT_TRUE(device.GetSessions(buffer));
  EXPECT_EQ(4096, platform::GetLe16(buffer, 0));
  Set(IOCTL_INSPECT_GET_SESSIONS, Bytes(snapshot.begin(), snapshot.begin() + 2 + 22 * 5 + 21));
  ASSERT_TRUE(device.GetSessions(buffer));
  EXPECT_EQ(5, platform::GetLe16(buffer, 0));
  Set(IOCTL_INSPECT_GET_SESSIONS, Bytes{0, 0});
  ASSERT_TRUE(device.GetSessions(buffer));
  EXPECT_EQ(0, platform::GetLe16(buffer, 0));  // an empty table
}

TEST_F(InspectDeviceTest, FailedCallsAreFalse) {
  CInspectDevice device("Rezudaz");
  std::array<std::uint8_t, kInspectAlertSize> alert{};
  EXPECT_FALSE(device.GetNextAlert(alert));  // no alert waits
  EXPECT_EQ(-1, device.Query());
}

// A short reply is a damaged record: the bytes it lacks read as 0, never
// as those of the alert read before into the same buffer.
TEST_F(InspectDeviceTest, AShortAlertReplyLeavesNothingOfTheAlertBefore) {
  CInspectDevice device("Rezudaz");
  const Bytes second = NumberedAlert(2);
  ScriptAlerts({Alert(NumberedAlert(1)), Alert(Bytes(second.begin(), second.begin() + 40))});
  InspectAlertRecord alert{};
  ASSERT_TRUE(device.GetNextAlert(alert));
  EXPECT_EQ(alert[1000], 0xEE);
  ASSERT_TRUE(device.GetNextAlert(alert));
  EXPECT_EQ(NumberOf(alert), 2);
  EXPECT_EQ(std::count(alert.begin() + 40, alert.end(), 0),
            static_cast<std::ptrdiff_t>(kInspectAlertSize - 40));
}

// Batches of four reads: every alert the engine gave is kept, in its order,
// also those after a failed read and after a damaged (short) record; a
// partial batch says that the engine ran out; each alert cost one read.
TEST_F(InspectDeviceTest, BatchedAlertReadsKeepEveryAlertInOrder) {
  CInspectDevice device("Rezudaz");
  const Bytes damaged = NumberedAlert(3);
  ScriptAlerts({Alert(NumberedAlert(1)), Failure(platform::kErrorInvalidParameter), Alert(NumberedAlert(2)),
                Alert(Bytes(damaged.begin(), damaged.begin() + 40)),  // first batch
                Alert(NumberedAlert(4)), Alert(NumberedAlert(5))});   // second, partial
  std::array<InspectAlertRecord, 4> batch{};
  ASSERT_EQ(device.GetNextAlerts(batch), 3u);
  EXPECT_EQ(NumberOf(batch[0]), 1);
  EXPECT_EQ(NumberOf(batch[1]), 2);
  EXPECT_EQ(NumberOf(batch[2]), 3);
  EXPECT_EQ(std::count(batch[2].begin() + 40, batch[2].end(), 0),
            static_cast<std::ptrdiff_t>(kInspectAlertSize - 40));
  EXPECT_EQ(AlertCalls(), 4u);

  ASSERT_EQ(device.GetNextAlerts(batch), 2u);
  EXPECT_EQ(NumberOf(batch[0]), 4);
  EXPECT_EQ(NumberOf(batch[1]), 5);
  EXPECT_EQ(AlertCalls(), 8u);

  EXPECT_EQ(device.GetNextAlerts(batch), 0u);
  EXPECT_EQ(device.GetNextAlerts(std::span<InspectAlertRecord>()), 0u);
  EXPECT_EQ(AlertCalls(), 12u);
}

// The reads of a batch are all with the engine before it answers the first:
// one round trip for the batch, not one per alert.
TEST_F(InspectDeviceTest, ABatchOfAlertReadsIsSentBeforeTheFirstAnswer) {
  CInspectDevice device("Rezudaz");
  {
    std::lock_guard guard(lock_);
    hold_alerts_ = true;
  }
  std::array<InspectAlertRecord, 4> batch{};
  std::atomic<std::size_t> fetched{99};
  std::thread reader([&] { fetched = device.GetNextAlerts(batch); });
  std::size_t together = 0;
  {
    std::unique_lock guard(lock_);
    // A bound, not a timing: a reader that waits for each answer never has
    // four reads pending.
    held_changed_.wait_for(guard, std::chrono::seconds(10), [&] { return held_.size() == batch.size(); });
    together = held_.size();
    hold_alerts_ = false;
  }
  // Answered in order. A reader that sends its reads one by one got only
  // its first held; its next reads find the script empty.
  std::vector<std::uint64_t> tokens;
  {
    std::lock_guard guard(lock_);
    tokens.swap(held_);
  }
  std::uint16_t number = 0;
  for (const std::uint64_t token : tokens)
    server_.Complete(token, platform::kSuccess, NumberedAlert(++number));
  reader.join();
  EXPECT_EQ(together, batch.size());
  ASSERT_EQ(fetched, batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_EQ(NumberOf(batch[i]), i + 1);
}

// The alert poll's fetcher: while the engine is empty each fetch is one
// read, so an idle console does not send a batch every poll; an alert
// found makes the next fetch a whole batch, until the engine runs out.
TEST_F(InspectDeviceTest, AnIdleFetchIsOneReadAndAnAlertBringsABatch) {
  CInspectDevice device("Rezudaz");
  CAlertFetch fetch(4);
  EXPECT_FALSE(fetch.Fetch(device));
  EXPECT_FALSE(fetch.Fetch(device));
  EXPECT_EQ(AlertCalls(), 2u);

  ScriptAlerts({Alert(NumberedAlert(1)), Alert(NumberedAlert(2)), Alert(NumberedAlert(3))});
  EXPECT_TRUE(fetch.Fetch(device));
  EXPECT_EQ(AlertCalls(), 3u);
  EXPECT_FALSE(fetch.Fetch(device));
  EXPECT_EQ(AlertCalls(), 7u);
  InspectAlertRecord record{};
  for (std::uint16_t number = 1; number <= 3; ++number) {
    ASSERT_TRUE(fetch.Take(&record));
    EXPECT_EQ(NumberOf(record), number);
  }
  EXPECT_FALSE(fetch.Take(&record));
  EXPECT_FALSE(fetch.Fetch(device));
  EXPECT_EQ(AlertCalls(), 8u);
}

TEST(InspectDeviceMissingTest, EveryCallFailsWithoutTouchingADevice) {
  rlx_test::ScopedTempPrefix prefix;
  CInspectDevice device("Rezudaz");
  EXPECT_FALSE(device.IsOpen());
  std::array<std::uint8_t, kAdapterStatsSize> counters{};
  EXPECT_FALSE(device.GetAdapters());
  EXPECT_FALSE(device.GetAdapterStats(1, counters));
  EXPECT_FALSE(device.ReloadConfig());
  EXPECT_EQ(-1, device.Query());
}

}  // namespace
