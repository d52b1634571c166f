#include "core/wire/network_engine_device.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/base/bytes.h"
#include "platform/io/device_server.h"
#include "tests/support/temp_prefix.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A network engine that answers each control with what the test set,
// including the oversized counts that a faulty engine could report.
class InspectDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform::kSuccess,
              server_.Start("\\\\.\\Rezudaz", [this](const platform::DeviceRequest& request) {
                std::lock_guard guard(lock_);
                codes_.push_back(request.code);
                const auto found = replies_.find(request.code);
                if (found == replies_.end()) return platform::DeviceReply::Done(platform::kErrorNoMoreItems);
                return platform::DeviceReply::Done(platform::kSuccess, found->second);
              }));
  }
  void Set(std::uint32_t code, Bytes reply) {
    std::lock_guard guard(lock_);
    replies_[code] = std::move(reply);
  }

  rlx_test::ScopedTempPrefix prefix_;
  std::mutex lock_;
  std::map<std::uint32_t, Bytes> replies_;
  std::vector<std::uint32_t> codes_;
  platform::DeviceServer server_;
};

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
