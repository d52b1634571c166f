/*
 * Lists a real folder that holds a file, a sub-folder, two links and a FIFO, and checks the name,
 * kind and size reported for each. The fixture builds the same tree for each test, with the links
 * leading outside the folder, so following one would show up as a wrong kind or size. The failure
 * test checks that a refused listing leaves the caller's vector alone.
 */
#include "platform/fs/dir_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = prefix_.drive_c() / "Scan";
    std::filesystem::create_directories(folder_ / "sub");
    // The five bytes written here are the size expected for b.exe below.
    std::ofstream(folder_ / "b.exe") << "12345";
    std::ofstream(prefix_.drive_c() / "outside.exe") << "a much longer file outside the folder";
    // Both links point out of the folder; a scan must see only the links.
    std::filesystem::create_symlink(prefix_.drive_c() / "outside.exe", folder_ / "a_link.exe");
    std::filesystem::create_directory_symlink(prefix_.drive_c(), folder_ / "c_dirlink");
    // A FIFO is neither file, folder nor link, so it must come back as kOther.
    ASSERT_EQ(mkfifo((folder_ / "d_fifo").c_str(), 0600), 0);
  }

  rlx_test::ScopedTempPrefix prefix_;
  std::filesystem::path folder_;
};

TEST_F(DirListTest, ReportsEntriesInNameOrderWithoutFollowingLinks) {
  std::vector<DirEntry> entries;
  ASSERT_EQ(ListFolder("c:\\scan", &entries), kSuccess);  // Windows form, any case
  struct Expected {
    const char* name;
    EntryKind kind;
    std::uint64_t size;
  };
  // The rows are in name order, not in the order of creation, and everything except the regular
  // file reports size 0.
  const Expected expected[] = {
      {"a_link.exe", EntryKind::kSymlink, 0}, {"b.exe", EntryKind::kFile, 5},
      {"c_dirlink", EntryKind::kSymlink, 0},  {"d_fifo", EntryKind::kOther, 0},
      {"sub", EntryKind::kDirectory, 0},
  };
  // This must stop the test on a mismatch, because the loop indexes both arrays with the same i.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected[i].name);
    EXPECT_EQ(entries[i].kind, expected[i].kind) << expected[i].name;
    EXPECT_EQ(entries[i].size, expected[i].size) << expected[i].name;
  }

  struct stat info;
  ASSERT_EQ(stat((folder_ / "b.exe").c_str(), &info), 0);
  // Entry 1 is b.exe. Nanoseconds are cut to whole milliseconds, not rounded: 5 s and 123999999 ns
  // give 5123.
  EXPECT_EQ(entries[1].modified_ms, info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000);
}

TEST_F(DirListTest, RefusesToListThroughALinkedFolder) {
  // The sentinel shows whether a failed call cleared or filled the vector.
  std::vector<DirEntry> entries = {DirEntry{"sentinel", EntryKind::kFile, 1, 1}};
  EXPECT_EQ(ListFolder((folder_ / "c_dirlink").string(), &entries), kErrorAccessDenied);
  EXPECT_EQ(ListFolder((folder_ / "missing").string(), &entries), kErrorFileNotFound);
  EXPECT_EQ(ListFolder((folder_ / "b.exe").string(), &entries), kErrorPathNotFound);
  EXPECT_EQ(ListFolder("Q:\\", &entries), kErrorPathNotFound);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "sentinel");
}

}  // namespace
}  // namespace platform
