/*
 * Tests the process table in its host form, which reads and kills real processes, and in its fake
 * form, which only keeps entries in memory. Both list their entries by rising pid and answer
 * kErrorInvalidParameter for a pid that is not there, so callers can be tested against the fake.
 * Scoped tables nest, and each one restores the table that was current before it.
 */
#include "platform/process/process_table.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(HostProcessTableTest, ListsThisProcessWithItsImageAndParent) {
  HostProcessTable table;
  std::vector<ProcessEntry> entries = table.Snapshot();
  ASSERT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                             [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; }));
  auto self = std::find_if(entries.begin(), entries.end(), [](const ProcessEntry& e) {
    return e.pid == static_cast<std::uint32_t>(getpid());
  });
  ASSERT_NE(self, entries.end());
  EXPECT_EQ(self->parent_pid, static_cast<std::uint32_t>(getppid()));
  EXPECT_EQ(self->image, std::filesystem::read_symlink("/proc/self/exe"));
}

TEST(HostProcessTableTest, TerminateEndsAProcessAndTellsAnEndedOneApart) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child stays alive until it is signalled. Should pause return, _exit keeps it from
    // running the rest of the tests as a second copy.
    pause();
    _exit(0);
  }
  HostProcessTable table;
  EXPECT_EQ(kSuccess, table.Terminate(static_cast<std::uint32_t>(child)));
  int status = 0;
  // The child must be reaped before the next Terminate: until then it is a zombie whose pid still
  // exists and can be signalled.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGKILL, WTERMSIG(status));
  // Gone and reaped: nothing is signalled.
  EXPECT_EQ(kErrorInvalidParameter, table.Terminate(static_cast<std::uint32_t>(child)));
  // Never a process group.
  EXPECT_EQ(kErrorInvalidParameter, table.Terminate(0));
  // As a signed pid this is -1, which kill() takes to mean every process the caller may signal.
  EXPECT_EQ(kErrorInvalidParameter, table.Terminate(0xFFFFFFFFu));
}

TEST(FakeProcessTableTest, TerminateRemovesAndRecords) {
  FakeProcessTable table;
  table.Add({100, 1, "/usr/bin/a"});
  table.Add({200, 1, "/usr/bin/b"});
  table.DenyTerminate(200);
  EXPECT_EQ(kSuccess, table.Terminate(100));
  EXPECT_EQ(kErrorAccessDenied, table.Terminate(200));
  EXPECT_EQ(kErrorInvalidParameter, table.Terminate(100));
  // Only the kill that succeeded is recorded; the denied one and the repeated one leave no trace.
  EXPECT_EQ(std::vector<std::uint32_t>{100}, table.Terminated());
  ASSERT_EQ(1u, table.Snapshot().size());
  EXPECT_EQ(200u, table.Snapshot()[0].pid);
}

TEST(FakeProcessTableTest, AddReplaceRemoveAndOrder) {
  FakeProcessTable table;
  table.Add({300, 1, "/usr/bin/c"});
  table.Add({100, 1, "/usr/bin/a"});
  table.Add({200, 100, "/usr/bin/b"});
  table.Add({100, 1, "/usr/bin/a2"});  // same pid: replaces
  EXPECT_TRUE(table.Remove(300));
  EXPECT_FALSE(table.Remove(300));

  std::vector<ProcessEntry> entries = table.Snapshot();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].pid, 100u);
  EXPECT_EQ(entries[0].image, "/usr/bin/a2");
  EXPECT_EQ(entries[1].pid, 200u);
  EXPECT_EQ(entries[1].parent_pid, 100u);
}

TEST(CurrentProcessTableTest, ScopedTableIsInstalledAndRestored) {
  EXPECT_EQ(&CurrentProcessTable(), &HostProcesses());
  FakeProcessTable outer;
  outer.Add({7, 1, "/opt/outer"});
  {
    ScopedProcessTable use_outer(outer);
    FakeProcessTable inner;
    {
      ScopedProcessTable use_inner(inner);
      EXPECT_TRUE(CurrentProcessTable().Snapshot().empty());
    }
    // Leaving the inner scope brings back the outer fake, not the host's table.
    ASSERT_EQ(CurrentProcessTable().Snapshot().size(), 1u);
    EXPECT_EQ(CurrentProcessTable().Snapshot()[0].image, "/opt/outer");
  }
  EXPECT_EQ(&CurrentProcessTable(), &HostProcesses());
}

}  // namespace
}  // namespace platform
