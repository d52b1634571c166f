// The engine link and the road of an application request, end to end: the
// console's core against the stand-in engines over real sockets in a
// temporary prefix.
#include "core/engine/engine_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "core/config/app_rules_store.h"
#include "core/core_strings.h"
#include "core/engine/answer_counters.h"
#include "core/engine/engine_queues.h"
#include "core/engine/engine_status.h"
#include "core/util/file_sha1.h"
#include "core/wire/window_messages.h"
#include "platform/base/bytes.h"
#include "platform/base/fake_clock.h"
#include "platform/process/spawn.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/headless/headless.h"
#include "tests/core/wire/main_window_recorder.h"
#include "tests/support/stand_in_engines.h"

namespace {

// Waits for something the link's threads do; the bound only keeps a broken
// link from hanging the suite.
template <typename Predicate>
bool Eventually(Predicate done) {
  // With a one millisecond sleep per round this gives up after 20 seconds or a little more. The
  // condition is tried once more after the last sleep, so a change during that sleep still counts.
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Reduces the commands to their type bytes in the order received, so a test can compare a whole
// sequence at once and notice a missing, extra or misplaced command.
std::vector<std::uint8_t> CommandTypes(const std::vector<EngineCommand>& commands) {
  std::vector<std::uint8_t> types;
  for (const EngineCommand& command : commands) types.push_back(command.Type());
  return types;
}

// Takes the Windows form of the path, so the file must already have been written to the prefix by
// AddProgram. The open is checked with EXPECT_TRUE because the fatal gtest checks need a function
// that returns void; on failure the test goes on with whatever digest results.
Sha1Digest DigestOf(const std::string& path) {
  CFileSha1 sha1;
  EXPECT_TRUE(sha1.DigestFile(path));
  sha1.Finish();
  Sha1Digest digest{};
  sha1.CopyDigest(digest.data());
  return digest;
}

EngineEvent ConnectRequest(std::uint32_t pid, std::uint32_t tag2, std::uint16_t port = 443) {
  return EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, port, pid, 1, 0x0A000001, 9,
                              tag2, 0);
}

class EngineLinkTest : public ::testing::Test {
 protected:
  // The core strings are needed by the tests that look at message texts, and the headless state is
  // reset so that message boxes of an earlier test are not counted here.
  void SetUp() override {
    ASSERT_TRUE(platform::ui::InitUi());
    platform::ui::headless::Reset();
    platform::res::ResourceBundle bundle;
    AddCoreStrings(&bundle.strings);
    platform::res::InstallResources(bundle);
  }
  // The link goes down first, since it was given the window handle and the address of the
  // connection table. The window follows while the UI still runs. Several tests have already shut
  // the link down by this point, so a repeated shutdown has to be harmless.
  void TearDown() override {
    ShutdownEngineLink();
    window_.reset();
    platform::ui::ShutdownUi();
    platform::ui::headless::Reset();
    platform::res::InstallResources({});
  }

  // Starts the stand-in (unless started) and the link.
  int Connect(const sim::EnginesOptions& options = {}) {
    if (!stand_in_) stand_in_ = std::make_unique<rlx_test::ScopedStandInEngines>(options);
    // Each call makes a new window, so message counts start again from zero with every connection.
    window_ = std::make_unique<rlx_test::MainWindowRecorder>();
    EngineLinkSetup setup;
    setup.main_window = window_->hwnd();
    setup.connections = &connections_;
    return ConnectEngine(setup);
  }

  sim::Engines& engines() { return stand_in_->engines(); }

  // A program file in the prefix, run by scripted process `pid` with the
  // process tag 1 that the requests and notices of these tests carry.
  std::string AddProgram(std::uint32_t pid, const std::string& name, const std::string& content) {
    std::filesystem::create_directories(stand_in_->prefix().drive_c() / "App");
    std::ofstream(stand_in_->prefix().drive_c() / "App" / name) << content;
    const std::string path = "C:\\App\\" + name;
    engines().agent().AddProcess(pid, path, "", 1);
    return path;
  }

  // Waits for at least this many verdicts, not exactly that many, so a test that must exclude
  // extra ones compares the list afterwards.
  bool VerdictsArrive(std::size_t count) {
    return Eventually([&] { return engines().app().ReceivedVerdicts().size() >= count; });
  }

  CConnectionTable connections_;
  std::unique_ptr<rlx_test::ScopedStandInEngines> stand_in_;
  std::unique_ptr<rlx_test::MainWindowRecorder> window_;
};

TEST_F(EngineLinkTest, LinkStartsWithHelloAndStartAndAllowsTheConsolesOwnProcess) {
  ASSERT_EQ(kEngineConnected, Connect());
  EXPECT_EQ("1.0.1", AgentVersionText());
  // Connect can return before the opening commands have arrived, hence the wait. Their order
  // matters as well: type 1 must come before type 8.
  ASSERT_TRUE(Eventually([&] { return engines().app().ReceivedCommands().size() >= 2; }));
  EXPECT_EQ((std::vector<std::uint8_t>{1, 8}), CommandTypes(engines().app().ReceivedCommands()));

  engines().app().Inject({ConnectRequest(platform::CurrentProcessId(), 5)});
  ASSERT_TRUE(VerdictsArrive(1));
  EXPECT_EQ(AppVerdict(9, 5, kVerdictAllowRule, kProtoTcpOut, 0, 0xFFFF, 0, 0xFFFFFFFF),
            engines().app().ReceivedVerdicts()[0]);
}

TEST_F(EngineLinkTest, CountersDecideAllowOnceAndBlockOnceAndTheRestIsQueued) {
  ASSERT_EQ(kEngineConnected, Connect());
  const std::string allowed = AddProgram(501, "allowed.exe", "allowed");
  const std::string blocked = AddProgram(502, "blocked.exe", "blocked");
  AddProgram(503, "asked.exe", "asked");
  // The counters are written for process id 0 and port 443 but have to answer process 501 on port
  // 80 and 502 on port 25. What ties them to the requests is the program digest, so only that is
  // filled in.
  CAppRequest counted(ConnectRequest(0, 0));
  counted.program_digest = DigestOf(allowed);
  WriteCacheCounter(counted, kNumAllowed, 3);
  counted.program_digest = DigestOf(blocked);
  WriteCacheCounter(counted, kNumBlocked, 4);

  // The undecided request of 503 stands between the two that counters decide. It must not hold up
  // the one behind it, so the verdicts carry tags 1 and 2 with nothing for 3. Each verdict is
  // limited to the port and address asked for, for example 80 to 80.
  engines().app().Inject({ConnectRequest(501, 1, 80), ConnectRequest(503, 3), ConnectRequest(502, 2, 25)});
  ASSERT_TRUE(VerdictsArrive(2));
  EXPECT_EQ((std::vector<AppVerdict>{
                AppVerdict(9, 1, kVerdictAllowOnce, kProtoTcpOut, 80, 80, 0x0A000001, 0x0A000001),
                AppVerdict(9, 2, kVerdictBlockOnce, kProtoTcpOut, 25, 25, 0x0A000001, 0x0A000001)}),
            engines().app().ReceivedVerdicts());
  // The undecided request takes its own road to the pending queue and the window, so the arrival
  // of the two verdicts does not prove it is done.
  ASSERT_TRUE(Eventually([&] { return window_->Count(WM_ENGINE_REQUEST) == 1; }));
  const std::vector<CAppRequest> pending = PendingRequests.Snapshot();
  ASSERT_EQ(1u, pending.size());
  EXPECT_EQ("C:\\App\\asked.exe", pending[0].program_path);
  EXPECT_EQ(DigestOf("C:\\App\\asked.exe"), pending[0].program_digest);
}

TEST_F(EngineLinkTest, NoticesCoveredByARuleAreQuietAndOthersAreQueued) {
  ASSERT_EQ(kEngineConnected, Connect());
  const std::string covered = AddProgram(601, "covered.exe", "covered");
  const std::string changed = AddProgram(602, "changed.exe", "changed");
  AddProgram(603, "uncovered.exe", "uncovered");
  std::vector<CAppRule> rules(2);
  // This rule matches program 601 by path and digest, and its port range 1 to 1000 holds port 80
  // of the notices.
  rules[0].filename = covered;
  rules[0].sha1 = DigestOf(covered);
  rules[0].ports.first = 1;
  rules[0].ports.last = 1000;
  rules[1] = rules[0];
  rules[1].filename = changed;  // its digest is that of another file
  // The link is already running, so the rules have to be stored before it is told that settings
  // changed.
  ASSERT_TRUE(WriteAppRules(rules, 0));
  NotifySettingsChanged(1);

  auto notice = [](std::uint32_t pid, std::uint32_t tag2) {
    return EngineEvent::Request(EngineEventType::ApprovedNotice, kProtoTcpOut, 80, pid, 1, 0x0A000001, 9,
                                tag2, 0);
  };
  // The four notices take four ways: 601 is covered by its rule, 602 has a rule with the wrong
  // digest, 603 has no rule, and the second one of 601 meets a process already known. Only 602 and
  // 603 may reach the window.
  engines().app().Inject({notice(601, 1), notice(602, 2), notice(603, 3), notice(601, 4)});
  ASSERT_TRUE(Eventually([&] { return window_->Count(WM_ENGINE_REQUEST) == 2; }));
  // The last notice may still be under way when the second window message is counted, so this is
  // waited for separately. The size stays at 1 because the repeated notice adds no second entry.
  ASSERT_TRUE(Eventually([&] {
    return KnownProcesses.Size() == 1;  // the second notice of 601 found it there
  }));
  const std::vector<CAppRequest> pending = PendingRequests.Snapshot();
  ASSERT_EQ(2u, pending.size());
  EXPECT_EQ(changed, pending[0].program_path);
  // A rule for the path exists but its digest differs, so the changed flag joins the two that an
  // uncovered notice gets. Program 603 has no rule to differ from and gets only those two.
  EXPECT_EQ(kRequestProgramChanged | kRequestNoticeUncovered | kRequestKeepAfterMaxWait,
            pending[0].request_flags);
  EXPECT_EQ(kRequestNoticeUncovered | kRequestKeepAfterMaxWait, pending[1].request_flags);
  // None of the notices is answered, whether a rule covers it or not.
  EXPECT_TRUE(engines().app().ReceivedVerdicts().empty());
}

TEST_F(EngineLinkTest, SettingsMonitoringAndForgetCommandsReachTheEngine) {
  ASSERT_EQ(kEngineConnected, Connect());
  // Each step waits for its command before the next one starts. That fixes the order, so the whole
  // sequence can be compared at the end.
  ASSERT_TRUE(Eventually([&] { return engines().app().ReceivedCommands().size() >= 2; }));
  NotifySettingsChanged(1);
  ASSERT_TRUE(Eventually([&] { return engines().app().ReceivedCommands().size() >= 3; }));
  SetConnectionMonitoring(1);
  SetConnectionMonitoring(1);  // already on: nothing more
  ASSERT_TRUE(Eventually([&] { return engines().app().ReceivedCommands().size() >= 4; }));
  QueueForgetConnection(77);
  ASSERT_TRUE(Eventually([&] { return engines().app().ReceivedCommands().size() >= 5; }));
  EXPECT_EQ(1, window_->Count(WM_RULES_CHANGED));

  ShutdownEngineLink();  // monitoring is on: the engine is told to stop first
  // No wait follows the shutdown: the closing command must have arrived by the time it returns.
  const std::vector<EngineCommand> commands = engines().app().ReceivedCommands();
  // After the opening 1 and 8 come 6 for the settings, 10 for monitoring on, 13 for the forgotten
  // connection and 10 again for monitoring off. Had the repeated switch-on sent anything, another
  // 10 would stand before the 13.
  EXPECT_EQ((std::vector<std::uint8_t>{1, 8, 6, 10, 13, 10}), CommandTypes(commands));
  EXPECT_EQ(0u, platform::GetLe32(commands[2].bytes, 16));  // rules changed
  // Both commands of type 10 are told apart by the word at offset 4, which is 1 for on and 0 for
  // off.
  EXPECT_EQ(1u, platform::GetLe32(commands[3].bytes, 4));
  EXPECT_EQ(77u, platform::GetLe32(commands[4].bytes, 4));
  EXPECT_EQ(0u, platform::GetLe32(commands[5].bytes, 4));
  NotifySettingsChanged(1);  // the link is down: nothing is sent or posted
  EXPECT_EQ(1, window_->Count(WM_RULES_CHANGED));
}

// A verdict queued by the prompt goes out at once, not with whatever
// command happens to come next.
TEST_F(EngineLinkTest, QueuedVerdictIsSentWithoutWaitingForAnotherCommand) {
  ASSERT_EQ(kEngineConnected, Connect());
  // Once the opening commands are through, the write thread has nothing left to send, so only the
  // queued verdict itself can set it going.
  ASSERT_TRUE(Eventually([&] { return engines().app().ReceivedCommands().size() >= 2; }));
  const AppVerdict verdict(9, 5, kVerdictBlockOnce, kProtoTcpOut, 80, 80, 0x0A000001, 0x0A000001);
  QueueAppVerdict(verdict);
  ASSERT_TRUE(VerdictsArrive(1));
  EXPECT_EQ(verdict, engines().app().ReceivedVerdicts()[0]);
  ShutdownEngineLink();
  QueueAppVerdict(verdict);  // the link is down: nothing is queued
  EXPECT_TRUE(CommandQueue.Empty());
}

// A read that returns fewer bytes than its count word claims: the records
// left in the buffer from the previous batch must not be handled again.
TEST_F(EngineLinkTest, ShortBatchHandlesOnlyTheRecordsItHolds) {
  ASSERT_EQ(kEngineConnected, Connect());
  // Requests of the console's own process are answered without a program or a counter, which makes
  // every handled record visible as one verdict.
  const std::uint32_t me = platform::CurrentProcessId();
  // Three records are read first, so that the places behind the first one hold old requests with
  // tags 2 and 3 when the short batch arrives.
  engines().app().Inject({ConnectRequest(me, 1), ConnectRequest(me, 2), ConnectRequest(me, 3)});
  ASSERT_TRUE(VerdictsArrive(3));
  std::vector<std::uint8_t> short_batch = EncodeReadBatch(std::vector<EngineEvent>{ConnectRequest(me, 4)});
  // The count word at the start now claims three records while the bytes hold only the one with
  // tag 4.
  platform::PutLe32(short_batch, 0, 3);
  engines().app().InjectRawBatch(short_batch);
  // Tag 5 marks the end of the short batch. If the old records were handled again, their tags 2
  // and 3 would appear between 4 and 5.
  engines().app().Inject({ConnectRequest(me, 5)});
  ASSERT_TRUE(VerdictsArrive(5));
  std::vector<std::uint32_t> tags;
  for (const AppVerdict& verdict : engines().app().ReceivedVerdicts()) tags.push_back(verdict.tag2);
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3, 4, 5}), tags);
}

TEST_F(EngineLinkTest, EngineOfAnotherVersionStopsBothThreads) {
  ASSERT_EQ(kEngineConnected, Connect());
  // The request follows the hello in the same batch, and the test leaves open whether it is
  // answered. What counts is tag 2, injected after both threads have ended, which must never get a
  // verdict.
  engines().app().Inject({EngineEvent::Hello(2, 0, 0, 0), ConnectRequest(platform::CurrentProcessId(), 1)});
  ASSERT_TRUE(Eventually([] { return !EngineReaderRunning() && !EngineWriterRunning(); }));
  EXPECT_EQ("2.0.0", DriverVersionText());
  EXPECT_EQ(1, window_->Count(WM_ENGINE_VERSION));
  engines().app().Inject({ConnectRequest(platform::CurrentProcessId(), 2)});
  ShutdownEngineLink();
  for (const AppVerdict& verdict : engines().app().ReceivedVerdicts()) EXPECT_NE(2u, verdict.tag2);
}

TEST_F(EngineLinkTest, DeviceGoneEndsTheReadThreadWithItsMessage) {
  ASSERT_EQ(kEngineConnected, Connect());
  // With the opening commands delivered, the stop meets the link's read and not one of its first
  // writes.
  ASSERT_TRUE(Eventually([&] { return engines().app().ReceivedCommands().size() >= 2; }));
  engines().app().Stop();
  ASSERT_TRUE(Eventually([] { return !EngineReaderRunning(); }));
  // The window's messages are pumped inside the wait, because what the read thread posts is
  // handled only when somebody pumps.
  ASSERT_TRUE(Eventually([&] {
    window_->Pump();
    return !platform::ui::headless::MessageBoxes().empty();
  }));
  const platform::ui::headless::ShownMessageBox& box = platform::ui::headless::MessageBoxes()[0];
  // Searching backwards from position 0 finds the text only at the very start. The error detail in
  // the middle varies, so just the beginning and the end of the message are checked.
  EXPECT_EQ(0u, box.text.rfind("Could not read from the Norvane Application Engine.\nError: ", 0))
      << box.text;
  EXPECT_NE(std::string::npos, box.text.find("\nPlease reboot your system."));
  ShutdownEngineLink();  // the write thread still ran; it ends as well
  EXPECT_FALSE(EngineWriterRunning());
}

TEST_F(EngineLinkTest, DeviceErrorWithoutAMainWindowGoesToTheLog) {
  stand_in_ = std::make_unique<rlx_test::ScopedStandInEngines>();
  EngineLinkSetup setup;  // no main window
  setup.connections = &connections_;
  ASSERT_EQ(kEngineConnected, ConnectEngine(setup));
  ASSERT_TRUE(Eventually([&] { return engines().app().ReceivedCommands().size() >= 2; }));
  testing::internal::CaptureStderr();
  engines().app().Stop();
  // The result is kept and checked only after the capture has ended, since a failed ASSERT here
  // would leave the test with stderr still captured.
  const bool ended = Eventually([] { return !EngineReaderRunning(); });
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ended);
  EXPECT_NE(std::string::npos, log.find("Could not read from the Norvane Application Engine.\nError: "))
      << log;
}

TEST_F(EngineLinkTest, AgentOfAnotherVersionIsReportedButTheLinkRuns) {
  stand_in_ = std::make_unique<rlx_test::ScopedStandInEngines>();
  // The version has to be set before connecting, because connecting is when it is checked.
  engines().agent().SetVersion({1, 1, 0});
  EXPECT_EQ(kEngineAgentVersion, Connect());
  EXPECT_EQ("1.1.0", AgentVersionText());
  EXPECT_TRUE(EngineReaderRunning());
  ShutdownEngineLink();
  engines().agent().SetVersion({1, 0, 99});
  EXPECT_EQ(kEngineConnected, Connect());
}

TEST_F(EngineLinkTest, DeviceMissingWithAGoodAgentStartsNothing) {
  sim::EnginesOptions options;
  options.app_engine = false;
  EXPECT_EQ(kEngineDeviceMissing, Connect(options));
  EXPECT_FALSE(EngineReaderRunning());
  // With no link running, a settings change must not post anything to the window either.
  NotifySettingsChanged(1);
  EXPECT_EQ(0, window_->Count(WM_RULES_CHANGED));
}

// Counts the pauses between attempts at the agent's pipe.
class CountingClock : public platform::FakeClock {
 public:
  // Passing the pause on to the fake clock keeps its total right without any real waiting.
  void Sleep(std::uint32_t ms) override {
    ++sleeps;
    FakeClock::Sleep(ms);
  }
  int sleeps = 0;
};

TEST_F(EngineLinkTest, AbsentAgentIsTriedTwelveTimesOnTheClockThenGivenUp) {
  // Whether the threads run depends on the device alone, while the result is the missing agent in
  // both cases, even when the device is missing too.
  struct Case {
    bool app_engine;
    bool threads_run;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.app_engine ? "device present" : "device missing");
    sim::EnginesOptions options;
    options.agent = false;
    options.app_engine = c.app_engine;
    stand_in_ = std::make_unique<rlx_test::ScopedStandInEngines>(options);
    CountingClock clock;
    platform::ScopedClock scoped(clock);
    EXPECT_EQ(kEngineAgentMissing, Connect());
    EXPECT_EQ(12, clock.sleeps);
    // The twelve pauses add up to 450,000 ms, seven and a half minutes, or 37.5 seconds on
    // average.
    EXPECT_EQ(450'000u, clock.total_slept());
    EXPECT_EQ(c.threads_run, EngineReaderRunning());
    if (c.threads_run) {
      // Without the agent a request's program stays unknown: it is dropped.
      engines().app().Inject({ConnectRequest(4242, 1), EngineEvent::OutOfMemory()});
      EXPECT_TRUE(Eventually([&] { return window_->Count(WM_ENGINE_NOMEMORY) == 1; }));
      EXPECT_EQ(0, window_->Count(WM_ENGINE_REQUEST));
    }
    // The clock is local to the loop body, so the link has to end before the clock goes away.
    ShutdownEngineLink();
    stand_in_.reset();
  }
}

// The console ends while the agent is awaited: after the pause under way
// no further attempt is made, and the link goes on as without the agent.
TEST_F(EngineLinkTest, ACancelledAgentWaitMakesNoFurtherAttempt) {
  sim::EnginesOptions options;
  options.agent = false;
  stand_in_ = std::make_unique<rlx_test::ScopedStandInEngines>(options);
  class CancellingClock : public CountingClock {
   public:
    void Sleep(std::uint32_t ms) override {
      CountingClock::Sleep(ms);
      // Cancelling from inside the third pause fixes the moment exactly, with no second thread and
      // no race. The count then stays at 3 where an uncancelled wait reaches 12.
      if (sleeps == 3) CancelAgentWait();
    }
  } clock;
  platform::ScopedClock scoped(clock);
  EXPECT_EQ(kEngineAgentMissing, Connect());
  EXPECT_EQ(3, clock.sleeps);
  EXPECT_TRUE(EngineReaderRunning());
  ShutdownEngineLink();
  // The next run waits for the agent again.
  CountingClock again;
  platform::ScopedClock scoped_again(again);
  EXPECT_EQ(kEngineAgentMissing, Connect());
  EXPECT_EQ(12, again.sleeps);
  ShutdownEngineLink();
  stand_in_.reset();
}

}  // namespace
