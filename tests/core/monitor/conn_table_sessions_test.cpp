// The connection-state thread against the stand-in network engine, whose
// sessions come from fake network tables, with names from a fake resolver.
#include "core/monitor/conn_table_sessions.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "core/wire/network_engine_device.h"
#include "core/wire/window_messages.h"
#include "platform/net/net_tables.h"
#include "platform/net/resolver.h"
#include "platform/ui/headless/headless.h"
#include "tests/core/wire/main_window_recorder.h"
#include "tests/support/deadline_clock.h"
#include "tests/support/stand_in_engines.h"

namespace {

using platform::NetSocket;
using platform::TcpState;

constexpr std::uint32_t kLocal = 0x0A000002;   // 10.0.0.2
constexpr std::uint32_t kRouter = 0x0A000001;  // 10.0.0.1
constexpr std::uint32_t kDns = 0x08080808;     // 8.8.8.8
constexpr std::uint32_t kPeer = 0x0A000003;    // 10.0.0.3
constexpr std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();

class ConnTableSessionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::InitUi());
    platform::ui::headless::Reset();
    window_ = std::make_unique<rlx_test::MainWindowRecorder>();
    tables_.AddSocket({6, kLocal, 40000, kRouter, 80, TcpState::kEstablished});
    tables_.AddSocket({6, kLocal, 22, 0, 0, TcpState::kListen});  // no peer: not shown
    tables_.AddSocket({6, kLocal, 40001, kDns, 443, TcpState::kSynSent});
    tables_.AddSocket({6, kLocal, 40002, kRouter, 8080, TcpState::kCloseWait});
    tables_.AddSocket({17, kLocal, 40003, kDns, 53, TcpState::kUnknown});
    tables_.AddSocket({17, kLocal, 5353, 0, 0, TcpState::kUnknown});  // no peer: not shown
    resolver_.SetReverseAnswer(kRouter, "router.example");
    resolver_.SetReverseAnswer(kDns, "dns.example");
  }
  void TearDown() override {
    sessions_.Stop();
    window_.reset();
    platform::ui::ShutdownUi();
    platform::ui::headless::Reset();
  }

  std::vector<ConnTableListRow> Take() {
    std::vector<ConnTableListRow> rows;
    EXPECT_TRUE(sessions_.TakeRows(&rows));
    return rows;
  }

  rlx_test::DeadlineClock clock_;
  platform::ScopedClock scoped_clock_{clock_};
  platform::FakeNetTables tables_;
  platform::ScopedNetTables scoped_tables_{tables_};
  platform::FakeResolver resolver_;
  platform::ScopedResolver scoped_resolver_{resolver_};
  rlx_test::ScopedStandInEngines stand_in_;
  CInspectDevice device_{kInspectDeviceName};
  std::unique_ptr<rlx_test::MainWindowRecorder> window_;
  CConnTableSessions sessions_{&device_};
};

TEST_F(ConnTableSessionsTest, TheFirstRefreshShowsDottedRowsAndTheNextOnesNamesLookedUpOnce) {
  ASSERT_TRUE(device_.IsOpen());
  ASSERT_EQ(1, sessions_.ConnTableRefresh());
  EXPECT_EQ(1, window_->Count(WM_SESSIONS_READY));
  const std::vector<ConnTableListRow> dotted = {
      {0, "0", "TCP", "10.0.0.2:40000", "10.0.0.1:http(80)", "ESTABLISHED"},
      {1, "1", "TCP", "10.0.0.2:40001", "8.8.8.8:https(443)", "SYN_SENT"},
      {2, "2", "TCP", "10.0.0.2:40002", "10.0.0.1:8080", "CLOSE_WAIT"},
      {3, "3", "UDP", "10.0.0.2:40003", "8.8.8.8:dns(53)", "REPLIED"},
  };
  EXPECT_EQ(dotted, Take());
  // The names were looked up after the rows went out, each address once.
  EXPECT_EQ((std::vector<std::uint32_t>{kLocal, kRouter, kDns}), resolver_.reverse_asked());

  ASSERT_EQ(1, sessions_.ConnTableRefresh());
  const std::vector<ConnTableListRow> named = Take();
  ASSERT_EQ(4u, named.size());
  EXPECT_EQ("10.0.0.2:40000", named[0].source);
  EXPECT_EQ("router.example (10.0.0.1):http(80)", named[0].destination);
  EXPECT_EQ("dns.example (8.8.8.8):dns(53)", named[3].destination);
  EXPECT_EQ(3u, resolver_.reverse_asked().size());

  // A new peer is the only address looked up.
  tables_.AddSocket({6, kLocal, 40004, kPeer, 22, TcpState::kTimeWait});
  ASSERT_EQ(1, sessions_.ConnTableRefresh());
  const std::vector<ConnTableListRow> grown = Take();
  ASSERT_EQ(5u, grown.size());
  EXPECT_EQ((ConnTableListRow{3, "3", "TCP", "10.0.0.2:40004", "10.0.0.3:ssh(22)", "TIME_WAIT"}), grown[3]);
  EXPECT_EQ((std::vector<std::uint32_t>{kLocal, kRouter, kDns, kPeer}), resolver_.reverse_asked());
  EXPECT_EQ(3, window_->Count(WM_SESSIONS_READY));
}

TEST_F(ConnTableSessionsTest, ARefreshReplacesRowsTheListHasNotTaken) {
  ASSERT_EQ(1, sessions_.ConnTableRefresh());
  ASSERT_EQ(1, sessions_.ConnTableRefresh());
  EXPECT_EQ(4u, Take().size());
  std::vector<ConnTableListRow> rows;
  EXPECT_FALSE(sessions_.TakeRows(&rows));
}

TEST_F(ConnTableSessionsTest, NothingHappensWithoutAMainWindowOrADevice) {
  CInspectDevice missing("NoSuchDevice");
  CConnTableSessions without_device(&missing);
  EXPECT_EQ(0, without_device.ConnTableRefresh());
  CConnTableSessions null_device(nullptr);
  EXPECT_EQ(0, null_device.ConnTableRefresh());
  window_.reset();
  EXPECT_EQ(0, sessions_.ConnTableRefresh());
  std::vector<ConnTableListRow> rows;
  EXPECT_FALSE(sessions_.TakeRows(&rows));
  EXPECT_TRUE(resolver_.reverse_asked().empty());
}

// The rows lock is free while a name lookup hangs: the list takes the rows
// of the refresh before. (Were the lock held across the lookup, TakeRows
// would wait for ever, as nothing moves the clock meanwhile.)
TEST_F(ConnTableSessionsTest, TheRowsCanBeTakenWhileALookupHangs) {
  ASSERT_EQ(1, sessions_.ConnTableRefresh());
  const std::vector<ConnTableListRow> first = Take();
  ASSERT_EQ(1, sessions_.ConnTableRefresh());  // rows with names wait to be taken
  constexpr std::uint32_t kSlow = 4321;
  resolver_.SetReverseAnswer(kPeer, "slow.example", kSlow);
  tables_.AddSocket({6, kLocal, 40004, kPeer, 22, TcpState::kEstablished});
  std::thread refresh([&] { sessions_.ConnTableRefresh(); });
  ASSERT_TRUE(clock_.AwaitWaitOf(kSlow));
  EXPECT_EQ(1, resolver_.in_progress());
  const std::vector<ConnTableListRow> named = Take();
  EXPECT_EQ(first.size(), named.size());
  clock_.Advance(kSlow);
  refresh.join();
  const std::vector<ConnTableListRow> latest = Take();
  ASSERT_EQ(5u, latest.size());
  EXPECT_EQ("slow.example (10.0.0.3):ssh(22)", latest[3].destination);
}

TEST_F(ConnTableSessionsTest, TheThreadRefreshesWhileRunningAndStopAbandonsAHangingLookup) {
  // Set before the thread runs: the start is kept.
  sessions_.SetRunning(true);
  ASSERT_TRUE(sessions_.Start());
  // The first refresh has handed its rows over, resolved every name and
  // now pauses.
  ASSERT_TRUE(clock_.AwaitWaitOf(kConnTableRefreshMs));
  EXPECT_EQ(1, window_->Count(WM_SESSIONS_READY));
  EXPECT_EQ(4u, Take().size());

  clock_.Advance(kConnTableRefreshMs);
  ASSERT_TRUE(clock_.AwaitWaitOf(kConnTableRefreshMs));
  EXPECT_EQ(2, window_->Count(WM_SESSIONS_READY));
  EXPECT_EQ("router.example (10.0.0.1):http(80)", Take()[0].destination);

  // Hidden: after this pause the thread waits for the next start.
  sessions_.SetRunning(false);
  clock_.Advance(kConnTableRefreshMs);
  ASSERT_TRUE(clock_.AwaitWaiter(kForever));
  EXPECT_EQ(2, window_->Count(WM_SESSIONS_READY));

  // Shown again, with a peer whose lookup never answers: Stop ends it.
  resolver_.SetReverseAnswer(kPeer, "never.example", platform::kInfinite);
  tables_.AddSocket({6, kLocal, 40004, kPeer, 22, TcpState::kEstablished});
  sessions_.SetRunning(true);
  while (resolver_.in_progress() == 0) std::this_thread::yield();
  sessions_.Stop();
  EXPECT_EQ(0, resolver_.in_progress());
  EXPECT_EQ(2, window_->Count(WM_SESSIONS_READY));
}

TEST_F(ConnTableSessionsTest, AStopBeforeTheThreadRunsIsKept) {
  sessions_.Stop();
  ASSERT_TRUE(sessions_.Start());
  sessions_.Stop();  // joins a thread that ended at once
  EXPECT_EQ(0, window_->Count(WM_SESSIONS_READY));
}

}  // namespace
