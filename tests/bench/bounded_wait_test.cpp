// The time limits of the benchmarks' waits: an answer that is there is
// taken, one that never comes ends the wait at the limit, and a child that
// outlives its limit is killed and reaped rather than left running. The
// limit-reached cases use a limit of 0, so no case waits on the clock.
#include "bench/support/bounded_wait.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

using std::chrono::milliseconds;

TEST(WaitForChildWithinTest, ChildThatEndsGivesItsStatusAndUsage) {
  const pid_t child = fork();
  if (child == 0) _exit(3);
  ASSERT_GT(child, 0);
  int status = 0;
  struct rusage usage {};
  ASSERT_TRUE(rlx_bench::WaitForChildWithin(child, &status, &usage));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_GT(usage.ru_maxrss, 0);
}

TEST(WaitForChildWithinTest, ChildPastTheLimitIsKilledAndReaped) {
  const pid_t child = fork();
  if (child == 0) {
    for (;;) pause();
  }
  ASSERT_GT(child, 0);
  int status = -1;
  EXPECT_FALSE(rlx_bench::WaitForChildWithin(child, &status, nullptr, milliseconds(0)));
  // Reaped already: no child of that id is left, running or a zombie.
  const pid_t left = waitpid(child, nullptr, WNOHANG);
  const int error = errno;
  EXPECT_EQ(left, -1);
  EXPECT_EQ(error, ECHILD);
  if (kill(child, 0) == 0) {  // keeps a failure from leaving the child behind
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
}

// At the limit only a child is killed: this process is none of its own.
TEST(WaitForChildWithinTest, NoChildIsFalseAndUntouched) {
  EXPECT_FALSE(rlx_bench::WaitForChildWithin(getpid(), nullptr, nullptr, milliseconds(0)));
  EXPECT_FALSE(rlx_bench::WaitForChildWithin(0, nullptr, nullptr, milliseconds(0)));
}

TEST(ReadByteWithinTest, TakesAByteThatIsThereAndFailsOtherwise) {
  struct Case {
    const char* name;
    bool write_byte;
    bool close_writer;
    bool expected;
  };
  const Case cases[] = {
      {"a byte waiting", true, false, true},
      {"a byte, then the writer gone", true, true, true},
      {"nothing, writer open: the limit ends it", false, false, false},
      {"nothing, writer gone: end of file", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    if (c.write_byte) {
      ASSERT_EQ(write(fds[1], "y", 1), 1);
    }
    if (c.close_writer) close(fds[1]);
    char byte = 0;
    EXPECT_EQ(rlx_bench::ReadByteWithin(fds[0], &byte, milliseconds(0)), c.expected);
    if (c.expected) {
      EXPECT_EQ(byte, 'y');
    }
    close(fds[0]);
    if (!c.close_writer) close(fds[1]);
  }
}

TEST(SpinWithinTest, EndsWithTheAnswerOrAtTheLimit) {
  EXPECT_TRUE(rlx_bench::SpinWithin([] { return true; }, milliseconds(0)));
  EXPECT_FALSE(rlx_bench::SpinWithin([] { return false; }, milliseconds(0)));
  int asked = 0;
  EXPECT_TRUE(rlx_bench::SpinWithin([&] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
}

}  // namespace
