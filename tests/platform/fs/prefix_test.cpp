// The prefix's modes: what EnsurePrefix makes, and what it narrows in a
// prefix that an older, more open build left behind.
#include "platform/fs/prefix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

struct stat StatOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

mode_t ModeOf(const std::filesystem::path& path) { return StatOf(path).st_mode & 07777; }

void MakeFile(const std::filesystem::path& path, mode_t mode) {
  std::ofstream(path) << "x";
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// A new prefix, here reached through a link the user chose for its root,
// which is followed.
TEST(PrefixModesTest, NewPrefixIsTheGroupsWhateverTheUmask) {
  rlx_test::ScopedTempDir temp;
  const std::filesystem::path root = temp.path() / "prefix";
  std::filesystem::create_directory(root);
  std::filesystem::create_directory_symlink(root, temp.path() / "chosen");
  const mode_t old_mask = umask(0);
  std::string error;
  const bool made = EnsurePrefix(temp.path() / "chosen", &error);
  umask(old_mask);
  ASSERT_TRUE(made) << error;
  for (const char* folder : {"registry", "drive_c", "drive_c/Windows", "dev", "pipe", "run"})
    EXPECT_EQ(ModeOf(root / folder), 02770u) << folder;
  EXPECT_EQ(ModeOf(root), 02770u);
  for (const char* file : {"dosdevices", "settings"}) EXPECT_EQ(ModeOf(root / file), 0660u) << file;
}

// An older build made folders 02775 and files 0664, open to every local
// user. Opening the prefix takes the other users' bits away, and the
// group's too from the per-user hive's files; owners stay as they were, and
// a link planted in the prefix does not lead the narrowing to its target.
TEST(PrefixModesTest, OlderPrefixIsNarrowedWithoutChangingOwners) {
  rlx_test::ScopedTempDir temp;
  const std::filesystem::path root = temp.path() / "prefix";
  for (const char* folder : {"", "registry", "run", "dev", "pipe", "drive_c"}) {
    std::filesystem::create_directories(root / folder);
    ASSERT_EQ(chmod((root / folder).c_str(), 02775), 0) << folder;
  }
  const std::filesystem::path outside = temp.path() / "outside.txt";
  MakeFile(outside, 0644);
  std::filesystem::create_symlink(outside, root / "run" / "lock.Planted");
  const struct {
    const char* file;
    mode_t before;
    mode_t after;
  } files[] = {
      {"registry/hklm.db", 0664, 0660},
      {"registry/hklm.db-shm", 0664, 0660},
      {"registry/hklm.seq", 0666, 0660},
      {"registry/hkcu-1000.db", 0664, 0600},
      {"registry/hkcu-1000.db-wal", 0664, 0600},
      {"registry/hkcu-1000.seq", 0644, 0600},
      {"run/lock.AppRulesLock", 0664, 0660},
      {"run/mutex.1000.Single", 0664, 0660},
      {"dosdevices", 0664, 0660},
      {"settings", 0644, 0640},
      {"registry/hklm.db-wal", 0660, 0660},
      {"run/lock.Narrow", 0600, 0600},
  };
  for (const auto& f : files) MakeFile(root / f.file, f.before);
  // A file of another user, which root narrows all the same and leaves his.
  const bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown((root / "registry/hkcu-1000.db").c_str(), 1000, 1000), 0);
  }

  std::string error;
  ASSERT_TRUE(EnsurePrefix(root, &error)) << error;

  for (const char* folder : {"", "registry", "run", "dev", "pipe", "drive_c"})
    EXPECT_EQ(ModeOf(root / folder), 02770u) << folder;
  for (const auto& f : files) EXPECT_EQ(ModeOf(root / f.file), f.after) << f.file;
  EXPECT_EQ(ModeOf(outside), 0644u);
  EXPECT_TRUE(S_ISLNK(StatOf(root / "run" / "lock.Planted").st_mode));
  if (as_root) {
    EXPECT_EQ(StatOf(root / "registry/hkcu-1000.db").st_uid, 1000u);
    EXPECT_EQ(StatOf(root / "registry/hkcu-1000.db").st_gid, 1000u);
  }
  // The settings file an older build wrote is kept.
  std::ifstream settings(root / "settings");
  std::string line;
  EXPECT_TRUE(std::getline(settings, line) && line == "x");
}

}  // namespace
}  // namespace platform
