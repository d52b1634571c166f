#include "platform/sync/named_mutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "platform/base/clock.h"
#include "platform/fs/prefix.h"
#include "platform/sync/lock_wait.h"
#include "tests/support/deadline_clock.h"
#include "tests/support/foreign_lock.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

TEST(NamedMutexTest, OneHolderAtATimeWithinAProcess) {
  rlx_test::ScopedTempPrefix prefix;
  NamedMutex first;
  NamedMutex second;
  NamedMutex other_case;
  NamedMutex escaped;
  EXPECT_EQ(first.Create("Local\\RLX Console"), kSuccess);
  EXPECT_TRUE(first.held());
  EXPECT_EQ(second.Create("Local\\RLX Console"), kErrorAlreadyExists);
  EXPECT_FALSE(second.held());
  EXPECT_EQ(other_case.Create("local\\rlx console"), kSuccess);  // names are case-sensitive
  // Escaping must keep names apart that a plain replacement would merge.
  EXPECT_EQ(escaped.Create("Local_RLX_Console"), kSuccess);

  first.Release();
  EXPECT_EQ(second.Create("Local\\RLX Console"), kSuccess);

  // Nothing created in the run folder is open to users outside the
  // prefix's group, and no name escapes the folder.
  for (const auto& entry : std::filesystem::directory_iterator(PrefixPath(PrefixFolder::kRun))) {
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u) << entry.path();
  }
  NamedMutex traversal;
  EXPECT_EQ(traversal.Create("../../x"), kSuccess);
  EXPECT_FALSE(std::filesystem::exists(prefix.root() / "x"));
  EXPECT_EQ(traversal.Create(""), kErrorInvalidParameter);
}

TEST(NamedMutexTest, HeldByAnotherProcessUntilItDies) {
  rlx_test::ScopedTempPrefix prefix;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    NamedMutex held;
    const char result = held.Create("RlxSingleInstance") == kSuccess ? 'y' : 'n';
    if (write(ready[1], &result, 1) != 1) _exit(1);
    for (;;) pause();  // holds the mutex until killed
  }
  close(ready[1]);
  char result = 0;
  ASSERT_EQ(read(ready[0], &result, 1), 1);
  close(ready[0]);
  EXPECT_EQ(result, 'y');

  NamedMutex mine;
  EXPECT_EQ(mine.Create("RlxSingleInstance"), kErrorAlreadyExists);

  // SIGKILL runs no clean-up in the child: the kernel alone releases the lock.
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(mine.Create("RlxSingleInstance"), kSuccess);
}

// A child process that enters `section` and holds it until killed; its pid.
pid_t HoldInChild(NamedCriticalSection& section) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    section.Enter();
    if (write(ready[1], "y", 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char result = 0;
  const bool held = read(ready[0], &result, 1) == 1;
  close(ready[0]);
  return held ? child : -1;
}

TEST(NamedCriticalSectionTest, RecursiveWithinAThreadAndExclusiveAcrossProcesses) {
  rlx_test::ScopedTempPrefix prefix;
  NamedCriticalSection section("StoreLock");
  section.Enter();
  EXPECT_TRUE(section.TryEnter());  // recursion
  section.Leave();
  section.Leave();

  const pid_t child = HoldInChild(section);
  ASSERT_GT(child, 0);
  EXPECT_FALSE(section.TryEnter());
  // Another object of the same name stands for the same lock.
  NamedCriticalSection same_name("StoreLock");
  EXPECT_FALSE(same_name.TryEnter());
  NamedCriticalSection other_name("OtherLock");
  EXPECT_TRUE(other_name.TryEnter());
  other_name.Leave();

  // Killed without clean-up, the holder leaves the lock to the kernel.
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(section.TryEnter());
  // Held by this process: a child cannot take it.
  bool child_took_it = true;
  const pid_t prober = fork();
  ASSERT_GE(prober, 0);
  if (prober == 0) _exit(same_name.TryEnter() ? 1 : 0);
  ASSERT_EQ(waitpid(prober, &status, 0), prober);
  child_took_it = WEXITSTATUS(status) != 0;
  EXPECT_FALSE(child_took_it);
  section.Leave();
}

// Another process that keeps the lock file locked (a read lock is enough)
// is waited for at most the bound, on the platform clock, never for good:
// the thread then holds the lock within this process only, says so to its
// inner Enters without waiting again, and its next outermost Enter tries
// afresh.
TEST(NamedCriticalSectionTest, WaitForAnotherProcessEndsAtTheBound) {
  rlx_test::ScopedTempPrefix prefix;
  rlx_test::DeadlineClock clock;
  ScopedClock scoped_clock(clock);
  NamedCriticalSection section("StoreLock");
  ASSERT_TRUE(section.Enter());  // makes the file
  section.Leave();
  {
    rlx_test::ForeignLock reader(PrefixPath(PrefixFolder::kRun) / "lock.StoreLock", F_RDLCK, 0, 0);
    ASSERT_TRUE(reader.held()) << reader.error();
    rlx_test::WaitEnder ender(clock, kOtherProcessLockWaitMs);
    EXPECT_FALSE(section.Enter());
    EXPECT_EQ(ender.ended(), 1);
    EXPECT_TRUE(section.HeldByThisProcessOnly());
    EXPECT_FALSE(section.Enter());  // inner: the outermost's answer, no second wait
    EXPECT_TRUE(section.HeldByThisProcessOnly());
    section.Leave();
    section.Leave();
    EXPECT_EQ(ender.ended(), 1);
  }
  EXPECT_TRUE(section.Enter());
  EXPECT_FALSE(section.HeldByThisProcessOnly());
  section.Leave();

  // A holder that lets go within the bound hands the lock over whole.
  auto holder = std::make_unique<rlx_test::ForeignLock>(PrefixPath(PrefixFolder::kRun) / "lock.StoreLock",
                                                        F_RDLCK, 0, 0);
  ASSERT_TRUE(holder->held()) << holder->error();
  std::thread releaser([&] {
    if (clock.AwaitWaitOf(kOtherProcessLockWaitMs)) holder.reset();
  });
  EXPECT_TRUE(section.Enter());
  EXPECT_FALSE(section.HeldByThisProcessOnly());
  section.Leave();
  releaser.join();
}

}  // namespace
}  // namespace platform
