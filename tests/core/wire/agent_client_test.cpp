/*
 * Checks the console's side of the exchange with the agent, using a pipe server in the test as the
 * agent. A query encodes a request, sends it over the pipe and accepts the reply only if its
 * length, tag and command fit; otherwise the caller gets false and an emptied result. The
 * fixture's handler shares the prepared reply and the log of requests with the test under one
 * lock, so a reply must be set before the query that needs it. A separate test uses a fake clock
 * to make one reply arrive after its request timed out.
 */
#include "core/wire/agent_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/fake_clock.h"
#include "platform/io/pipe_server.h"
#include "platform/sync/event.h"
#include "tests/support/temp_prefix.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An agent that answers every request with the reply the test sets and
// records what it received.
class AgentClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server must be listening before the pipe is opened, since opening fails at once when no
    // agent is there.
    ASSERT_EQ(platform::kSuccess,
              server_.Start(kAgentPipeName, [this](std::span<const std::uint8_t> request) {
                std::lock_guard guard(lock_);
                received_.emplace_back(request.begin(), request.end());
                return reply_;
              }));
    ASSERT_EQ(platform::kSuccess, OpenAgentPipe(&pipe_));
  }

  // The reply stays in force until the next call, because the handler returns a copy of it for
  // each request.
  void Reply(Bytes reply) {
    std::lock_guard guard(lock_);
    reply_ = std::move(reply);
  }
  // Hands out a copy made under the lock, so the test can inspect it while the handler may still
  // add to the log.
  std::vector<Bytes> Received() {
    std::lock_guard guard(lock_);
    return received_;
  }

  static AgentProcessInfo Sample() {
    AgentProcessInfo info;
    info.found = 1;
    info.program_digest_valid = 1;
    info.program_path = "C:\\App\\app.exe";
    info.program_digest.fill(7);
    info.parent_path = "C:\\Windows\\explorer.exe";
    return info;
  }

  // Members are destroyed in reverse order: pipe_ goes first, then server_, and only then the log,
  // the reply and the lock that the handler uses. Keep server_ below these, and prefix_ at the top
  // so that it outlives them all.
  rlx_test::ScopedTempPrefix prefix_;
  std::mutex lock_;
  Bytes reply_;
  std::vector<Bytes> received_;
  platform::PipeServer server_;
  platform::PipeClient pipe_;
};

TEST_F(AgentClientTest, VersionExchange) {
  Reply(EncodeAgentVersionReply({1, 0, 9}));
  AgentVersion version;
  ASSERT_TRUE(AgentQueryVersion(pipe_, &version));
  EXPECT_EQ(1u, version.major);
  EXPECT_EQ(0u, version.minor);
  EXPECT_EQ(9u, version.build);
  EXPECT_EQ(EncodeAgentVersionRequest(), Received().at(0));
}

// Each bad reply differs from the good one in a single respect, so a failing case points to the
// check that let it through.
TEST_F(AgentClientTest, ProcessReplyIsTakenOnlyWhenWholeAndForThisRequest) {
  const Bytes good = EncodeAgentProcessInfo(kAgentCommandProcessInfo, Sample());
  Bytes wrong_command = good;
  // The tag starts at byte 0 and the command is at byte 4.
  wrong_command[4] = 6;
  Bytes wrong_tag = good;
  // Flipping a bit makes the tag differ whatever its value is.
  wrong_tag[0] ^= 1;
  Bytes longer = good;
  longer.push_back(0);
  struct Case {
    const char* name;
    Bytes reply;
    bool ok;
  } cases[] = {
      {"whole", good, true},
      {"short", Bytes(good.begin(), good.end() - 1), false},
      {"longer", longer, false},
      {"wrong command", wrong_command, false},
      {"wrong tag", wrong_tag, false},
      {"digest reply", EncodeAgentProcessInfo(kAgentCommandFileDigests, Sample()), false},
  };
  for (const Case& c : cases) {
    Reply(c.reply);
    AgentProcessInfo info;
    // Shows that a refused reply also clears the caller's struct, so no path from an earlier query
    // can be mistaken for this one's.
    info.program_path = "stale";
    EXPECT_EQ(c.ok, AgentQueryProcess(pipe_, 42, 5, 1, &info)) << c.name;
    if (c.ok) {
      EXPECT_EQ("C:\\App\\app.exe", info.program_path);
      // The last of the digest's 20 bytes, so a digest copied only in part would show.
      EXPECT_EQ(7, info.program_digest[19]);
    } else {
      EXPECT_TRUE(info.program_path.empty()) << c.name;  // the empty reply, nothing known
      EXPECT_EQ(Sha1Digest{}, info.program_digest) << c.name;
    }
  }
  EXPECT_EQ(EncodeAgentProcessRequest(42, 5, 1), Received().at(0));
}

TEST_F(AgentClientTest, FileDigestsForTooLongAPathAreNeverAsked) {
  Reply(EncodeAgentProcessInfo(kAgentCommandFileDigests, Sample()));
  AgentProcessInfo info;
  // 3 + 257 = 260 characters, which is too long. The reply prepared above is a good one, so a
  // request that did get sent would have succeeded.
  EXPECT_FALSE(AgentQueryFileDigests(pipe_, "C:\\" + std::string(257, 'a'), "-", &info));
  EXPECT_EQ(Sha1Digest{}, info.program_digest);
  ASSERT_TRUE(AgentQueryFileDigests(pipe_, "C:\\App\\app.exe", "-", &info));
  EXPECT_EQ(1u, info.program_digest_valid);
  const auto received = Received();
  ASSERT_EQ(1u, received.size());  // only the second request reached the agent
  AgentRequest request;
  ASSERT_TRUE(DecodeAgentRequest(received[0], &request));
  EXPECT_EQ("-", request.parent_path);
}

// An agent that names process N "C:\\App\\N.exe" and answers process 1 only
// once the test lets it, after the console has given up waiting: that late
// reply must never be taken as the answer to a later request.
TEST(AgentLateReplyTest, LateReplyNeverAnswersALaterRequest) {
  rlx_test::ScopedTempPrefix prefix;
  platform::FakeClock clock;
  // From here on time-outs run on the fake clock, so the test decides when the console gives up.
  platform::ScopedClock scoped(clock);
  // Manual reset: once set it stays set, so the handler gets through even if it reaches the wait
  // after Set. Declared before the server, it also outlives the server, whose handler refers to
  // it.
  platform::Event release(platform::ResetMode::kManual);
  const auto path_of = [](std::uint32_t pid) { return "C:\\App\\" + std::to_string(pid) + ".exe"; };
  platform::PipeServer server;
  ASSERT_EQ(platform::kSuccess, server.Start(kAgentPipeName, [&](std::span<const std::uint8_t> message) {
    AgentRequest request;
    if (!DecodeAgentRequest(message, &request)) return Bytes{};
    if (request.process_id == 1) release.Wait(platform::kInfinite);
    AgentProcessInfo info;
    info.found = 1;
    // The path carries the process number, which lets the test tell whose reply it was given.
    info.program_path = path_of(request.process_id);
    return EncodeAgentProcessInfo(kAgentCommandProcessInfo, info);
  }));
  platform::PipeClient pipe;
  ASSERT_EQ(platform::kSuccess, OpenAgentPipe(&pipe));

  // Polled by this thread while the asker runs, hence atomic. The plain bool below is read only
  // after the join.
  std::atomic<bool> finished{false};
  bool answered = true;
  std::thread asker([&] {
    AgentProcessInfo info;
    answered = AgentQueryProcess(pipe, 1, 0, 1, &info);
    finished = true;
  });
  // One step could come before the asker has begun to wait and would then be lost, so time is
  // moved on until the query returns.
  while (!finished) {
    clock.Advance(500);  // past the pipe's time-out
    std::this_thread::yield();
  }
  asker.join();
  // Set only after the join, so the query has surely ended before the agent may answer it.
  release.Set();  // the agent sends its late reply now
  EXPECT_FALSE(answered);

  // Two queries on the same pipe: if replies were off by one, process 2 would get the path of 1,
  // and process 3 that of 2.
  for (std::uint32_t pid : {2u, 3u}) {
    AgentProcessInfo info;
    ASSERT_TRUE(AgentQueryProcess(pipe, pid, 0, 1, &info)) << pid;
    EXPECT_EQ(path_of(pid), info.program_path);
  }
}

TEST(AgentPipeTest, MissingAgentFailsAtOnce) {
  rlx_test::ScopedTempPrefix prefix;
  platform::PipeClient pipe;
  EXPECT_EQ(platform::kErrorFileNotFound, OpenAgentPipe(&pipe));
  AgentProcessInfo info;
  // A query on a pipe that never opened returns false and doesn't wait for a time-out; no fake
  // clock is running here to end one.
  EXPECT_FALSE(AgentQueryProcess(pipe, 1, 0, 0, &info));
}

}  // namespace
