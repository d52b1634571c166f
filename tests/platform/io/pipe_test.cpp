/*
 * Tests the pipe client against a real PipeServer running in the same process. The fixture starts
 * the server with Answer as its handler, so the length and first byte of a reply show which
 * request it belongs to. Clients open the pipe by name, write a request and read the reply as one
 * message. The tests outside the fixture cover what happens with no server, and the timeout
 * setting.
 */
#include "platform/io/pipe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/base/fake_clock.h"
#include "platform/io/pipe_server.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

constexpr char kPipe[] = "\\\\.\\pipe\\testpipe";

// Replies to a message of n bytes with a message of n * 8 bytes, each byte
// the first of the request; an empty reply (no answer) for a request
// starting with 0.
std::vector<std::uint8_t> Answer(std::span<const std::uint8_t> request) {
  if (request.empty() || request[0] == 0) return {};
  return std::vector<std::uint8_t>(request.size() * 8, request[0]);
}

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(kSuccess, server_.Start(kPipe, Answer)); }

  rlx_test::ScopedTempPrefix prefix_;
  // Declared after the prefix so that it is destroyed first, while the prefix still exists.
  PipeServer server_;
};

TEST_F(PipeTest, OneReadReturnsOneWholeMessage) {
  PipeClient pipe;
  ASSERT_EQ(kSuccess, pipe.Open(kPipe));
  // Two requests queued before reading: each read still returns one reply.
  ASSERT_EQ(kSuccess, pipe.Write(std::vector<std::uint8_t>(74, 5)));  // 592-byte reply
  ASSERT_EQ(kSuccess, pipe.Write(std::vector<std::uint8_t>(75, 6)));  // 600-byte reply
  // The buffer has room for the 592-byte reply and 8 bytes more. The filler at index 592 must
  // survive, which shows that the second reply was not run on behind the first.
  std::vector<std::uint8_t> buffer(600, 0xEE);
  std::uint32_t bytes = 0;
  EXPECT_EQ(kSuccess, pipe.Read(buffer, &bytes));
  EXPECT_EQ(592u, bytes);
  EXPECT_EQ(0xEE, buffer[592]);
  // The second reply has 75 * 8 = 600 bytes, so 592 of them fill this buffer and the read reports
  // that more data is left.
  std::vector<std::uint8_t> small(592);
  EXPECT_EQ(kErrorMoreData, pipe.Read(small, &bytes));
  EXPECT_EQ(592u, bytes);
  EXPECT_EQ(6, small[591]);
}

TEST_F(PipeTest, TwoClientsAreServedAtOnce) {
  PipeClient first;
  PipeClient second;
  ASSERT_EQ(kSuccess, first.Open(kPipe));
  ASSERT_EQ(kSuccess, second.Open(kPipe));
  ASSERT_EQ(kSuccess, first.Write(std::vector<std::uint8_t>{1}));
  ASSERT_EQ(kSuccess, second.Write(std::vector<std::uint8_t>{2, 2}));
  std::vector<std::uint8_t> buffer(64);
  std::uint32_t bytes = 0;
  // Reading in the opposite order to the writes shows that a client with an unread reply does not
  // hold up the other. The sizes tell them apart: 2 * 8 = 16 bytes here, 1 * 8 = 8 for the first.
  ASSERT_EQ(kSuccess, second.Read(buffer, &bytes));
  EXPECT_EQ(16u, bytes);
  EXPECT_EQ(2, buffer[0]);
  ASSERT_EQ(kSuccess, first.Read(buffer, &bytes));
  EXPECT_EQ(8u, bytes);
  EXPECT_EQ(1, buffer[0]);
}

TEST_F(PipeTest, ReadWithoutReplyTimesOutOnThePlatformClock) {
  FakeClock clock;
  ScopedClock scoped(clock);
  PipeClient pipe;
  ASSERT_EQ(kSuccess, pipe.Open(kPipe, PipeOptions{.timeout_ms = 5000, .trusted_uids = std::nullopt}));
  ASSERT_EQ(kSuccess, pipe.Write(std::vector<std::uint8_t>{0}));  // no answer comes
  std::atomic<bool> finished{false};
  // A plain variable is enough, as the reader writes it and this thread looks at it only after the
  // join.
  Status status = kSuccess;
  std::thread reader([&] {
    std::vector<std::uint8_t> buffer(16);
    std::uint32_t bytes = 0;
    status = pipe.Read(buffer, &bytes);
    finished = true;
  });
  // The clock moves in steps until the reader is done, because a single jump could come before
  // Read has begun and taken its starting time. No real seconds pass on the 5000 ms timeout.
  while (!finished) {
    clock.Advance(500);
    std::this_thread::yield();
  }
  reader.join();
  EXPECT_EQ(kErrorTimeout, status);
}

TEST_F(PipeTest, ServerRunningAsAnotherUserIsRefused) {
  PipeClient pipe;
  // The server runs in this process under getuid(), so a list holding only the next uid cannot
  // include it.
  const std::vector<uid_t> others{getuid() + 1};
  EXPECT_EQ(kErrorAccessDenied, pipe.Open(kPipe, PipeOptions{.timeout_ms = 0, .trusted_uids = others}));
  EXPECT_FALSE(pipe.is_open());
  EXPECT_EQ(kSuccess, pipe.Open(kPipe));  // root and the prefix owner are trusted by default
}

TEST_F(PipeTest, ClosedServerIsABrokenPipe) {
  PipeClient pipe;
  ASSERT_EQ(kSuccess, pipe.Open(kPipe));
  server_.Stop();
  std::vector<std::uint8_t> buffer(8);
  std::uint32_t bytes = 0;
  EXPECT_EQ(kErrorBrokenPipe, pipe.Read(buffer, &bytes));
}

TEST(PipeOpenTest, FailsAtOnceWithoutServer) {
  rlx_test::ScopedTempPrefix prefix;
  PipeClient pipe;
  EXPECT_EQ(kErrorFileNotFound, pipe.Open(kPipe));
  // The ".." would lead out of the pipe names, so the name itself is refused, with another error
  // than a missing server gives.
  EXPECT_EQ(kErrorInvalidParameter, pipe.Open("\\\\.\\pipe\\..\\dev\\x"));
  // Neither Open succeeded, so the client has no handle to write to.
  EXPECT_EQ(kErrorInvalidHandle, pipe.Write(std::vector<std::uint8_t>{1}));
}

TEST(IoTimeoutTest, ComesFromThePrefixSettings) {
  rlx_test::ScopedTempPrefix prefix;
  // Appending keeps the settings the prefix already has.
  std::ofstream(prefix.root() / "settings", std::ios::app) << "io_timeout_ms=250\n";
  EXPECT_EQ(250u, IoTimeoutMs());
}

}  // namespace
}  // namespace platform
