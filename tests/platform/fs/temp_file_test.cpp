/*
 * Checks where temporary files go and how long they live. ScopedTmpDir redirects TMPDIR for one
 * test and puts the old state back, since the environment is shared by the whole process. The
 * tests then look at the folder itself to see what TempFile creates, replaces and removes.
 */
#include "platform/fs/temp_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_prefix.h"

namespace {

// Points TMPDIR at a folder of the test while it lives.
class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const std::filesystem::path& dir) {
    const char* old = getenv("TMPDIR");
    // An unset variable and an empty one must be told apart, because the destructor removes the
    // first and restores the second.
    had_ = old != nullptr;
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    if (had_) old_ = old;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (had_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(TempFileTest, PrivateFileInTheUsersFolderRemovedByItsOwner) {
  rlx_test::ScopedTempDir dir;
  // Declared after `dir`, so TMPDIR is restored before the folder it names is deleted.
  ScopedTmpDir tmpdir(dir.path());
  EXPECT_EQ(platform::UserTempFolder(), dir.path());

  std::string first_path;
  {
    platform::TempFile file;
    ASSERT_EQ(file.Create("rlx"), platform::kSuccess);
    first_path = file.path();
    EXPECT_EQ(std::filesystem::path(first_path).parent_path(), dir.path());
    EXPECT_EQ(std::filesystem::path(first_path).filename().string().rfind("rlx", 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(first_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 0);

    // A second Create replaces the first file.
    ASSERT_EQ(file.Create("rlx"), platform::kSuccess);
    EXPECT_NE(file.path(), first_path);
    EXPECT_FALSE(std::filesystem::exists(first_path));
  }
  // The folder is empty once `file` has left its scope, so the second file went with its owner.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(TempFileTest, RelativeTmpDirIsIgnored) {
  ScopedTmpDir tmpdir("relative/folder");
  EXPECT_EQ(platform::UserTempFolder(), "/tmp");
}

}  // namespace
