/*
 * Feeds opened, traffic and closed engine events straight to their handlers and checks what each
 * leaves behind: the record in the connection table, the traffic samples, the log lines and the
 * messages posted to the main window. The handlers reach the table, the process agent, the post
 * throttle and the monitoring switch through one context, which the fixture fills before each
 * test. Events carry running byte totals, while samples carry the growth since the total seen
 * before. With monitoring off the messages go out one by one; with it on, the throttle merges
 * those that fall within its interval.
 */
#include "core/monitor/connection_events.h"

#include <gtest/gtest.h>

#include "core/wire/window_messages.h"
#include "platform/sync/event.h"
#include "tests/core/monitor/recording_sink.h"
#include "tests/core/wire/main_window_recorder.h"
#include "tests/core/wire/scripted_processes.h"
#include "tests/support/ui_fixture.h"

namespace {

using rlx_test::PostedMessage;
using rlx_test::TrafficSample;

constexpr std::uint32_t kPid = 400;
constexpr std::uint32_t kTag = 7;
constexpr char kApp[] = "C:\\App\\app.exe";

// Takes the id first, unlike EngineEvent::Opened, and fills in kTag, under which the fixture
// registers both of its programs.
EngineEvent Opened(std::uint32_t id, std::uint32_t pid, std::uint32_t remote, std::uint16_t port,
                   std::uint64_t bytes, std::uint8_t bits = kProtoTcpOut) {
  return EngineEvent::Opened(bits, port, pid, kTag, remote, id, bytes, 0);
}

// The context holds pointers to the table, agent and throttle of the same fixture, so they are
// declared before it and outlive it. The sink and the window recorder collect results for the
// tests to compare.
class ConnectionEventsTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    agent_.Add(kPid, kTag, rlx_test::Program(kApp));
    agent_.Add(kPid + 1, kTag, rlx_test::Program("C:\\Other\\other.exe"));
    context_.table = &table_;
    context_.agent = &agent_;
    context_.throttle = &throttle_;
    // The flag is read at the time of the call, so a test can switch monitoring on after the
    // setup.
    context_.monitoring_on = [this] { return monitoring_; };
    throttle_.Start();
  }

  // Returns a copy of the record. An unknown id fails the test and yields a default record.
  CConnRecord Entry(std::uint32_t id) {
    CConnRecord record;
    EXPECT_TRUE(table_.LookupConnection(id, &record));
    return record;
  }

  CConnectionTable table_;
  rlx_test::ScriptedProcesses agent_;
  CConnectionPostThrottle throttle_;
  bool monitoring_ = false;
  ConnectionEventContext context_;
  rlx_test::RecordingSink sink_;
  rlx_test::MainWindowRecorder window_;
};

TEST_F(ConnectionEventsTest, OpenedTwiceCountsOnlyTheDifferenceAndLogsAChange) {
  OnConnectionOpened(Opened(5, kPid, 0x0A000001, 80, 100), context_);
  OnConnectionOpened(Opened(5, kPid, 0x0A000002, 81, 250, kProtoUdpOut), context_);
  EXPECT_EQ(1, agent_.queries);
  // The second total of 250 adds 250 - 100 = 150 bytes. Its protocol bits are joined with the
  // earlier ones, and the sample still names the earlier address and port although the record
  // moves on to the new ones.
  const std::vector<TrafficSample> expected = {{kApp, kProtoTcpOut, 0x0A000001, 80, 100, 1},
                                               {kApp, kProtoTcpOut | kProtoUdpOut, 0x0A000001, 80, 150, 1}};
  EXPECT_EQ(expected, sink_.traffic());
  EXPECT_EQ((std::vector<std::string>{"open 5", "change 5"}), sink_.log());
  const CConnRecord record = Entry(5);
  EXPECT_EQ(0x0A000002u, record.remote_address);
  EXPECT_EQ(0x0A000002u, record.last_address);
  EXPECT_EQ(81u, record.last_port);
  EXPECT_EQ((std::vector<PostedMessage>{{WM_CONNECTION_EVENT, kConnectionOpened, 5},
                                        {WM_CONNECTION_EVENT, kConnectionUpdated, 5}}),
            window_.Pump());
}

TEST_F(ConnectionEventsTest, KnownIdOfAnotherProcessReplacesTheRecord) {
  OnConnectionOpened(Opened(5, kPid, 0x0A000001, 80, 100), context_);
  // The same id with another pid is a new connection, not a change: the path and first address are
  // taken afresh, and the log says "open" a second time.
  OnConnectionOpened(Opened(5, kPid + 1, 0x0B000001, 25, 10), context_);
  EXPECT_EQ("C:\\Other\\other.exe", Entry(5).application_path);
  EXPECT_EQ(0x0B000001u, Entry(5).first_address);
  EXPECT_EQ((std::vector<std::string>{"open 5", "open 5"}), sink_.log());
}

TEST_F(ConnectionEventsTest, RemoteZeroKeepsTheRangeAndANewConnectionOfAKnownProcessSkipsTheAgent) {
  OnConnectionOpened(Opened(5, kPid, 0x0A000001, 80, 0), context_);
  // A remote address of 0 is stored as the current one, but it must not widen or reset the first
  // and last address.
  OnConnectionOpened(Opened(5, kPid, 0, 0, 0), context_);
  // Id 6 is new, but its process is known from the record of id 5, so the path comes from there
  // and the agent's query count stays at 1.
  OnConnectionOpened(Opened(6, kPid, 0x0A000003, 53, 0), context_);
  EXPECT_EQ(1, agent_.queries);
  EXPECT_EQ(0u, Entry(5).remote_address);
  EXPECT_EQ(0x0A000001u, Entry(5).first_address);
  EXPECT_EQ(0x0A000001u, Entry(5).last_address);
  EXPECT_EQ(kApp, Entry(6).application_path);
}

TEST_F(ConnectionEventsTest, LowerByteCountsAddNothing) {
  OnConnectionOpened(Opened(5, kPid, 0x0A000001, 80, 1000), context_);
  // A total below the 1000 already counted gives no sample, yet it becomes the new base: the next
  // total of 500 then adds 500 - 400 = 100.
  OnConnectionTraffic(EngineEvent::Traffic(80, 0x0A000001, 5, 400), context_);
  OnConnectionTraffic(EngineEvent::Traffic(80, 0x0A000001, 5, 500), context_);
  // A repeated open with a lower total still counts as an open, so it gives a sample of 0 bytes
  // with count 1. The close below, with a lower total still, gives none.
  OnConnectionOpened(Opened(5, kPid, 0x0A000001, 80, 100), context_);
  OnConnectionClosed(EngineEvent::Closed(5, 50), context_);
  const std::vector<TrafficSample> expected = {{kApp, kProtoTcpOut, 0x0A000001, 80, 1000, 1},
                                               {kApp, kProtoTcpOut, 0x0A000001, 80, 100, 0},
                                               {kApp, kProtoTcpOut, 0x0A000001, 80, 0, 1}};
  EXPECT_EQ(expected, sink_.traffic());
  EXPECT_EQ(0u, table_.size());
}

// Byte counts are unsigned 64-bit numbers end to end: counts of 2^63 and
// more reach the statistics whole, never as negative samples.
TEST_F(ConnectionEventsTest, ByteCountsBeyondTwoToThe63rdStayUnsigned) {
  constexpr std::uint64_t kHuge = 0x8000000000000005ull;
  OnConnectionOpened(Opened(5, kPid, 0x0A000001, 80, kHuge), context_);
  // The growth is 0xFFFFFFFFFFFFFFFF - 0x8000000000000005 = 0x7FFFFFFFFFFFFFFA. The close then
  // repeats the same total and gives a sample of 0 bytes.
  OnConnectionTraffic(EngineEvent::Traffic(80, 0x0A000001, 5, 0xFFFFFFFFFFFFFFFFull), context_);
  OnConnectionClosed(EngineEvent::Closed(5, 0xFFFFFFFFFFFFFFFFull), context_);
  const std::vector<TrafficSample> expected = {{kApp, kProtoTcpOut, 0x0A000001, 80, kHuge, 1},
                                               {kApp, kProtoTcpOut, 0x0A000001, 80, 0x7FFFFFFFFFFFFFFAull, 0},
                                               {kApp, kProtoTcpOut, 0x0A000001, 80, 0, 0}};
  EXPECT_EQ(expected, sink_.traffic());
}

TEST_F(ConnectionEventsTest, ClosingAnUnknownIdStillLogsAndPosts) {
  // Without a record there is no application or earlier total to count against, so no sample is
  // made.
  OnConnectionClosed(EngineEvent::Closed(9, 100), context_);
  EXPECT_TRUE(sink_.traffic().empty());
  EXPECT_EQ((std::vector<std::string>{"close 9"}), sink_.log());
  EXPECT_EQ((std::vector<PostedMessage>{{WM_CONNECTION_EVENT, kConnectionClosed, 9}}), window_.Pump());
}

TEST_F(ConnectionEventsTest, IdZeroDropsUnconfirmedLoadedRecords) {
  for (std::uint32_t id : {1u, 2u, 3u}) {
    CConnRecord record(kPid, id, 0x0A000001, 80, 2, 0, 0);
    record.loaded = 1;
    table_.PutConnRecord(record);
  }
  OnConnectionOpened(Opened(2, kPid, 0x0A000001, 80, 10), context_);  // confirms record 2
  // An opened event with id 0 describes no connection and adds no record. It removes those whose
  // loaded mark is still set, here 1 and 3.
  OnConnectionOpened(Opened(0, 0, 0, 0, 0), context_);
  EXPECT_EQ(1u, table_.size());
  EXPECT_EQ(0, Entry(2).loaded);
}

TEST_F(ConnectionEventsTest, WhileMonitoringChangesWithinTheIntervalMergeIntoOneRefresh) {
  monitoring_ = true;
  // Lets a whole interval pass first, so the first open is posted at once and starts the interval
  // that the later events fall into.
  clock_.Advance(CConnectionPostThrottle::kIntervalMs);
  OnConnectionOpened(Opened(5, kPid, 0x0A000001, 80, 0), context_);
  OnConnectionOpened(Opened(6, kPid, 0x0A000001, 80, 0), context_);
  OnConnectionTraffic(EngineEvent::Traffic(80, 0x0A000001, 5, 10), context_);
  // A close is posted at once even inside the interval; the open of id 6 and the traffic of id 5
  // wait for the refresh.
  OnConnectionClosed(EngineEvent::Closed(6, 0), context_);
  EXPECT_EQ(100u, throttle_.WaitTimeoutMs());  // a whole interval from the first post
  // Neither this flush nor the one at 99 ms may post anything.
  throttle_.FlushIfDue();
  clock_.Advance(99);
  throttle_.FlushIfDue();
  EXPECT_EQ((std::vector<PostedMessage>{{WM_CONNECTION_EVENT, kConnectionOpened, 5},
                                        {WM_CONNECTION_EVENT, kConnectionClosed, 6}}),
            window_.Pump());
  // At 99 + 1 = 100 ms the refresh is due: one message with id 0 stands for the merged events, and
  // afterwards nothing is left to wait for.
  clock_.Advance(1);
  EXPECT_EQ(0u, throttle_.WaitTimeoutMs());
  throttle_.FlushIfDue();
  EXPECT_EQ(platform::kInfinite, throttle_.WaitTimeoutMs());
  EXPECT_EQ((PostedMessage{WM_CONNECTION_EVENT, kConnectionRefreshAll, 0}), window_.Pump().back());
  EXPECT_EQ(3u, window_.received.size());
  EXPECT_EQ(0u, clock_.total_slept());  // the read thread never sleeps for the pace
}

}  // namespace
