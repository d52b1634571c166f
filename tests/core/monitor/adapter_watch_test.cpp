// The adapter watcher against fake adapters: what it posts to the main
// dialog, and that the stop ends it.
#include "core/monitor/adapter_watch.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/util/adapter_list.h"
#include "core/wire/window_messages.h"
#include "platform/net/net_tables.h"
#include "tests/core/wire/main_window_recorder.h"
#include "tests/support/deadline_clock.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::NetAdapter;

// The deadline of a wait without a time limit.
constexpr std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();

NetAdapter Ethernet(std::uint32_t index, std::string name, std::uint32_t address) {
  return NetAdapter{index,
                    name,
                    name,
                    address,
                    0xFFFFFF00,
                    {0x00, 0x0C, 0x29, 0x3A, 0xB1, 0x07},
                    platform::kAdapterTypeEthernet};
}

class AdapterWatchTest : public rlx_test::UiTest {
 protected:
  void TearDown() override {
    StopAdapterWatch();
    UiTest::TearDown();
  }

  // Starts the watcher and returns once it waits for a change, having
  // posted the first text.
  void StartAndAwaitWait() {
    ASSERT_TRUE(StartAdapterWatch());
    ASSERT_TRUE(waits_.AwaitWaiter(kForever));
  }

  // The texts posted so far, delivered now.
  std::vector<std::string> Texts() {
    window_.Pump();
    std::vector<std::string> texts;
    for (const auto& payload : window_.payloads) {
      texts.push_back(static_cast<const AdapterTextPayload&>(*payload).value);
    }
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(window_.Count(WM_ADAPTERS_CHANGED)));
    return texts;
  }

  rlx_test::DeadlineClock waits_;
  platform::ScopedClock scoped_waits_{waits_};
  platform::FakeNetTables adapters_;
  platform::ScopedNetTables scoped_adapters_{adapters_};
  rlx_test::MainWindowRecorder window_;
};

TEST_F(AdapterWatchTest, OneEthernetAdapterGivesOneRecordOfFiveFields) {
  adapters_.AddAdapter(NetAdapter{1, "lo", "lo", 0x7F000001, 0xFF000000, {}, platform::kAdapterTypeLoopback});
  adapters_.AddAdapter(Ethernet(2, "eth0", 0xC0A8010A));
  StartAndAwaitWait();
  EXPECT_EQ(std::vector<std::string>{"eth0|192.168.1.10|255.255.255.0|Ethernet Adapter|00-0C-29-3A-B1-07"},
            Texts());
}

TEST_F(AdapterWatchTest, NoAdapterGivesAnEmptyTextAndStillPosts) {
  StartAndAwaitWait();
  EXPECT_EQ(std::vector<std::string>{""}, Texts());
}

TEST_F(AdapterWatchTest, ALongTextIsCutTo999Characters) {
  for (std::uint32_t i = 2; i < 40; ++i) adapters_.AddAdapter(Ethernet(i, "adapter-" + std::to_string(i), i));
  CAdapterList expected;
  expected.Refresh();
  const std::string whole = BuildAdapterText(expected);
  ASSERT_GT(whole.size(), kAdapterTextMax);
  StartAndAwaitWait();
  EXPECT_EQ(std::vector<std::string>{whole.substr(0, kAdapterTextMax)}, Texts());
}

// Both posts are delivered only after the second text was built: each
// handler still gets the text of its own post.
TEST_F(AdapterWatchTest, EachPostCarriesTheTextOfItsOwnRead) {
  adapters_.AddAdapter(Ethernet(2, "eth0", 0x0A000001));
  StartAndAwaitWait();
  adapters_.AddAdapter(Ethernet(2, "eth0", 0x0A000002));
  adapters_.SignalAddressChange();
  ASSERT_TRUE(waits_.AwaitWaiter(kForever));
  const std::vector<std::string> texts = Texts();
  ASSERT_EQ(2u, texts.size());
  EXPECT_EQ(0u, texts[0].find("eth0|10.0.0.1|"));
  EXPECT_EQ(0u, texts[1].find("eth0|10.0.0.2|"));
}

TEST_F(AdapterWatchTest, StopEndsTheWaitAndTheThread) {
  StartAndAwaitWait();
  StopAdapterWatch();
  adapters_.SignalAddressChange();
  EXPECT_EQ(1u, Texts().size());
  StopAdapterWatch();  // harmless once stopped
  // A new watcher can start: the old one is gone.
  StartAndAwaitWait();
  EXPECT_EQ(2u, Texts().size());
}

}  // namespace
