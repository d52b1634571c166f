/*
 * Hands engine events directly to DispatchEngineEvent, without sockets or link threads, and checks
 * where each one ends up: as a verdict in CommandQueue, a request in PendingRequests, a change in
 * the connection table, or a report to the window or the sink. The fixture's context supplies the
 * table, a scripted agent that knows programs by process id and tag, and two callbacks that only
 * count link stops and writer wake-ups. The queues are global and shared with the tested code, so
 * they are emptied after each test.
 */
#include "core/engine/event_dispatch.h"

#include <gtest/gtest.h>

#include "core/engine/answer_counters.h"
#include "core/engine/engine_queues.h"
#include "core/engine/engine_status.h"
#include "core/engine/request_completion.h"
#include "core/wire/window_messages.h"
#include "tests/core/monitor/recording_sink.h"
#include "tests/core/wire/main_window_recorder.h"
#include "tests/core/wire/scripted_processes.h"
#include "tests/support/ui_fixture.h"

namespace {

using rlx_test::PostedMessage;

constexpr std::uint32_t kOwnPid = 1000;
constexpr std::uint32_t kPid = 400;
constexpr std::uint32_t kTag = 7;

// All requests ask for port 443 at 10.0.0.1. The 1 after the address and tag2 come back as the
// first two values of the verdict.
EngineEvent Request(std::uint32_t pid, std::uint32_t tag = kTag, std::uint32_t tag2 = 2) {
  return EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 443, pid, tag, 0x0A000001, 1,
                              tag2, 0);
}

class EventDispatchTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    agent_.Add(kPid, kTag, rlx_test::Program("C:\\App\\app.exe", "", 3));
    // The context holds plain pointers to the fixture's members and callbacks that capture the
    // fixture, so it must not be used beyond the test.
    context_.connections.table = &table_;
    context_.connections.agent = &agent_;
    context_.connections.throttle = &throttle_;
    context_.own_process_id = kOwnPid;
    context_.stop_link = [this] { ++stops_; };
    context_.wake_writer = [this] { ++wakes_; };
  }
  void TearDown() override {
    // These queues outlive the fixture, and a leftover request could lend its program to a request
    // of the next test.
    PendingRequests.Clear();
    KnownProcesses.Clear();
    CommandQueue.Clear();
    UiTest::TearDown();
  }

  // Reads the queue without emptying it. A queued command that is not a verdict fails the test at
  // the decoding, so the result stands for the whole queue.
  std::vector<AppVerdict> Verdicts() {
    std::vector<AppVerdict> verdicts;
    CommandQueue.With([&](const CommandItems& items) {
      for (const CommandItem& item : items) {
        AppVerdict verdict;
        EXPECT_TRUE(AppVerdict::Decode(item, &verdict));
        verdicts.push_back(verdict);
      }
    });
    return verdicts;
  }

  CConnectionTable table_;
  rlx_test::ScriptedProcesses agent_;
  CConnectionPostThrottle throttle_;
  EngineDispatchContext context_;
  int stops_ = 0;
  int wakes_ = 0;
  rlx_test::RecordingSink sink_;
  rlx_test::MainWindowRecorder window_;
};

TEST_F(EventDispatchTest, OwnProcessIsAllowedForEveryPortAndAddress) {
  agent_.Add(kOwnPid, kTag, rlx_test::Program("C:\\RLX\\RLX.exe"));
  DispatchEngineEvent(Request(kOwnPid), context_);
  EXPECT_EQ(
      (std::vector<AppVerdict>{AppVerdict(1, 2, kVerdictAllowRule, kProtoTcpOut, 0, 0xFFFF, 0, 0xFFFFFFFF)}),
      Verdicts());
  // Queuing the verdict is not enough: the write thread has to be woken exactly once to send it.
  EXPECT_EQ(1, wakes_);
  EXPECT_TRUE(PendingRequests.Empty());
}

TEST_F(EventDispatchTest, CountersAnswerOnceForTheRequestsOwnPortAndAddress) {
  CAppRequest counted(Request(kPid));
  // The digest of all 3s is the one the scripted program was given in SetUp, so the counter
  // applies to the request dispatched below.
  counted.program_digest.fill(3);
  WriteCacheCounter(counted, kNumBlocked, 3);
  DispatchEngineEvent(Request(kPid), context_);
  EXPECT_EQ((std::vector<AppVerdict>{
                AppVerdict(1, 2, kVerdictBlockOnce, kProtoTcpOut, 443, 443, 0x0A000001, 0x0A000001)}),
            Verdicts());
  EXPECT_EQ(0, window_.Count(WM_ENGINE_REQUEST));
}

TEST_F(EventDispatchTest, UndecidedRequestsQueueAndTakeAPendingRequestsProgram) {
  DispatchEngineEvent(Request(kPid, kTag, 2), context_);
  DispatchEngineEvent(Request(kPid, kTag, 3), context_);
  EXPECT_EQ(1, agent_.queries);  // the second took the first one's program
  const std::vector<CAppRequest> pending = PendingRequests.Snapshot();
  ASSERT_EQ(2u, pending.size());
  EXPECT_EQ("C:\\App\\app.exe", pending[1].program_path);
  EXPECT_EQ("app.exe", pending[1].program_file_name);
  EXPECT_EQ("C:\\App", pending[1].program_folder);
  // The clock counts milliseconds and the queued time is in seconds, hence the division.
  EXPECT_EQ(clock_.TickMs() / 1000, pending[1].queued_time);
  EXPECT_EQ(2, window_.Count(WM_ENGINE_REQUEST));
  EXPECT_TRUE(CommandQueue.Empty());
}

// A process id the system gave to a new program must not inherit the paths
// and digests of the old program's pending request.
TEST_F(EventDispatchTest, ReusedProcessIdWithAnotherTagAsksTheAgent) {
  agent_.Add(kPid, kTag + 1, rlx_test::Program("C:\\New\\new.exe"));
  DispatchEngineEvent(Request(kPid, kTag), context_);
  DispatchEngineEvent(Request(kPid, kTag + 1), context_);
  EXPECT_EQ(2, agent_.queries);
  const std::vector<CAppRequest> pending = PendingRequests.Snapshot();
  ASSERT_EQ(2u, pending.size());
  EXPECT_EQ("C:\\New\\new.exe", pending[1].program_path);
}

TEST_F(EventDispatchTest, RequestOfAnUnknownProgramIsDropped) {
  // The scripted agent has no program for this process id. The request then gets no verdict, no
  // place in the queue and no message.
  DispatchEngineEvent(Request(kPid + 5), context_);
  EXPECT_TRUE(PendingRequests.Empty());
  EXPECT_TRUE(CommandQueue.Empty());
  EXPECT_EQ(0, window_.Count(WM_ENGINE_REQUEST));
}

TEST_F(EventDispatchTest, HelloSetsTheVersionAndStopsTheLinkOnAnotherVersion) {
  // This record is only there to show when the table is emptied: it survives an ordinary hello and
  // is gone after one whose last value is 1.
  table_.PutConnRecord(CConnRecord(1, 1, 0, 0, 0, 0, 0));
  DispatchEngineEvent(EngineEvent::Hello(1, 0, 7, 0), context_);
  EXPECT_EQ("1.0.7", DriverVersionText());
  EXPECT_EQ(0, stops_);
  EXPECT_EQ(1u, table_.size());
  DispatchEngineEvent(EngineEvent::Hello(1, 0, 8, 1), context_);
  EXPECT_EQ(1u, EngineResetFlag());
  EXPECT_EQ(0u, table_.size());
  // A different first number stops the link, whereas the third number going from 0 to 7 and 8 did
  // not.
  DispatchEngineEvent(EngineEvent::Hello(2, 0, 0, 0), context_);
  EXPECT_EQ(1, stops_);
  EXPECT_EQ(1, window_.Count(WM_ENGINE_VERSION));
  // The flag is global and TearDown does not touch it, so it is put back for the tests that
  // follow.
  SetEngineResetFlag(0);
}

// A ConnectionOpened with id 0 drops the restored records the engine never
// confirmed and forgets the known processes; another id keeps them.
TEST_F(EventDispatchTest, ConnectionIdZeroForgetsKnownProcesses) {
  CConnRecord restored(kPid, 3, 0x0A000001, 80, kProtoTcpOut, 0, 0);
  // This mark makes the record a restored one, which the event with id 0 is to drop.
  restored.loaded = 1;
  table_.PutConnRecord(restored);
  KnownProcesses.Push(std::make_unique<CAppRequest>(Request(kPid)));
  DispatchEngineEvent(EngineEvent::Opened(kProtoTcpOut, 80, kPid, kTag, 0x0A000001, 5, 10, 0), context_);
  EXPECT_EQ(1u, KnownProcesses.Size());
  DispatchEngineEvent(EngineEvent::Opened(0, 0, 0, 0, 0, 0, 0, 0), context_);
  EXPECT_TRUE(KnownProcesses.Empty());
  // Of the restored record and the one opened above, only the opened one is left.
  EXPECT_EQ(1u, table_.size());
}

TEST_F(EventDispatchTest, NoticesOutOfMemoryAndRefusalsReachTheirReceivers) {
  std::array<std::uint8_t, 16> notice{};
  notice[5] = 0x42;
  DispatchEngineEvent(EngineEvent::Notice(notice), context_);
  DispatchEngineEvent(EngineEvent::OutOfMemory(), context_);
  CConnRecord record(kPid, 9, 0, 0, 0, 0, 0);
  record.application_path = "C:\\Table\\t.exe";
  table_.PutConnRecord(record);
  // The path of a refused connection is looked for in the table first, then with the agent.
  // Connection 9 is in the table and gives its path there, 10 falls back to the agent's program
  // for the process, and 11 belongs to a process neither knows and is still reported, with an
  // empty path.
  DispatchEngineEvent(EngineEvent::Refused(kProtoTcpIn, 80, kPid, kTag, 1, 9), context_);
  DispatchEngineEvent(EngineEvent::Refused(kProtoTcpIn, 80, kPid, kTag, 1, 10), context_);
  DispatchEngineEvent(EngineEvent::Refused(kProtoTcpIn, 80, kPid + 5, kTag, 1, 11), context_);
  EXPECT_EQ((std::vector<std::string>{"C:\\Table\\t.exe", "C:\\App\\app.exe", ""}), sink_.refusals());
  EXPECT_EQ((std::vector<PostedMessage>{{WM_ENGINE_NOTICE, 1, 0}, {WM_ENGINE_NOMEMORY, 0, 0}}),
            window_.Pump());
  ASSERT_EQ(1u, window_.payloads.size());
  const auto* payload = dynamic_cast<EngineNoticePayload*>(window_.payloads[0].get());
  ASSERT_NE(nullptr, payload);
  EXPECT_EQ(0x42, payload->value[5]);
  // The first byte was zero in the array passed in and arrives as 14, while byte 5 arrives
  // unchanged.
  EXPECT_EQ(14, payload->value[0]);
}

}  // namespace
