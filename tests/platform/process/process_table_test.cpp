#include "platform/process/process_table.h"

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
    ASSERT_EQ(CurrentProcessTable().Snapshot().size(), 1u);
    EXPECT_EQ(CurrentProcessTable().Snapshot()[0].image, "/opt/outer");
  }
  EXPECT_EQ(&CurrentProcessTable(), &HostProcesses());
}

}  // namespace
}  // namespace platform
