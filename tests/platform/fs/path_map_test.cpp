/*
 * Checks the mapping between Windows and host paths, and the lookup of names in their disk case,
 * against a throwaway prefix. The fixture builds the prefix before SetUp runs, so SetUp can put
 * one known file of mixed case below the C: folder. The tests then spell that path in other ways
 * and compare the answers with paths built from the prefix. One test rewrites the drive table and
 * reloads it before it looks anything up.
 */
#include "platform/fs/path_map.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs/drive_map.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

class PathMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(prefix_.drive_c() / "Program Files" / "My App");
    std::ofstream(prefix_.drive_c() / "Program Files" / "My App" / "App.EXE") << "x";
  }

  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(PathMapTest, LooksComponentsUpWithoutCaseAndReturnsTheirDiskCase) {
  MappedPath mapped = MapToHost("c:\\PROGRAM FILES/my app\\app.exe");
  ASSERT_EQ(mapped.status, kSuccess);
  EXPECT_TRUE(mapped.exists);
  EXPECT_EQ(mapped.host, prefix_.drive_c() / "Program Files" / "My App" / "App.EXE");

  std::string long_path;
  // The lone dot and the doubled separator drop out of the result, and the drive letter comes back
  // in upper case.
  ASSERT_EQ(LongPathName("c:\\program files\\.\\MY APP\\\\app.exe", &long_path), kSuccess);
  EXPECT_EQ(long_path, "C:\\Program Files\\My App\\App.EXE");
}

TEST_F(PathMapTest, MissingTailIsKeptAsWritten) {
  // The first two components exist and take their disk case, so "program files" becomes "Program
  // Files". From "New Dir" on nothing exists, and the rest keeps the caller's spelling. The status
  // is still success, so a caller that needs the file must look at `exists`.
  MappedPath mapped = MapToHost("C:\\program files\\My App\\New Dir\\NEW.txt");
  ASSERT_EQ(mapped.status, kSuccess);
  EXPECT_FALSE(mapped.exists);
  EXPECT_EQ(mapped.host, prefix_.drive_c() / "Program Files" / "My App" / "New Dir" / "NEW.txt");

  std::string long_path = "untouched";
  // LongPathName, unlike MapToHost, fails when a component is missing, and it leaves the output
  // string alone.
  EXPECT_EQ(LongPathName("C:\\program files\\missing", &long_path), kErrorFileNotFound);
  EXPECT_EQ(long_path, "untouched");
}

TEST_F(PathMapTest, DotDotNeverClimbsAboveTheDriveRoot) {
  struct Case {
    std::string_view windows;
    std::filesystem::path below_drive_c;
  };
  // The third row goes down to a and b, back up to the root with two "..", and stays there on the
  // third, which leaves c. SetUp makes neither a nor b, so ".." has to work without the folders
  // being on disk.
  const Case cases[] = {
      {"C:\\..\\..\\etc\\passwd", "etc/passwd"},
      {"C:\\Program Files\\..\\..\\..\\Windows", "Windows"},
      {"C:\\a\\b\\..\\..\\..\\c", "c"},
      {"C:\\..", ""},
  };
  for (const Case& c : cases) {
    MappedPath mapped = MapToHost(c.windows);
    ASSERT_EQ(mapped.status, kSuccess) << c.windows;
    // Appending an empty path would add a trailing separator, and the result would no longer
    // compare equal to the bare drive folder.
    EXPECT_EQ(mapped.host, c.below_drive_c.empty() ? prefix_.drive_c() : prefix_.drive_c() / c.below_drive_c)
        << c.windows;
  }
}

TEST_F(PathMapTest, HostPathsRoundTripThroughZ) {
  std::optional<std::string> windows = MapToWindows("/usr/bin/../bin/./env");
  ASSERT_TRUE(windows.has_value());
  EXPECT_EQ(*windows, "Z:\\usr\\bin\\env");
  EXPECT_EQ(HostPathOf(*windows), std::filesystem::path("/usr/bin/env"));
  // The root keeps its backslash: the answer is "Z:\", not a bare "Z:".
  EXPECT_EQ(MapToWindows("/"), "Z:\\");
}

TEST_F(PathMapTest, LongestDriveRootWins) {
  // Truncating replaces the whole table. The D: root lies inside the C: root, so a path below it
  // has three candidate drives. The temporary stream closes at the end of this statement, so the
  // table is on disk before the reload reads it.
  std::ofstream(prefix_.root() / "dosdevices", std::ios::trunc)
      << "C: fixed drive_c\nD: fixed drive_c/Program Files/\nZ: remote /\n";
  ReloadDriveMap();
  EXPECT_EQ(MapToWindows(prefix_.drive_c() / "Program Files" / "My App"), "D:\\My App");
  EXPECT_EQ(MapToWindows(prefix_.drive_c() / "Program Files"), "D:\\");
  // A root matches whole components only: this name begins with the text of D:'s root but is not
  // below it, so C: answers.
  EXPECT_EQ(MapToWindows(prefix_.drive_c() / "Program Filesx"), "C:\\Program Filesx");
  // Outside every drive but Z:, the prefix itself shows through Z:.
  std::string registry = "Z:" + (prefix_.root() / "registry").string();
  // Z: stands for the host's root, so the leading slash of the host path becomes the backslash
  // after the colon.
  for (char& c : registry) c = c == '/' ? '\\' : c;
  EXPECT_EQ(MapToWindows(prefix_.root() / "registry"), registry);
  EXPECT_FALSE(MapToWindows("relative/path").has_value());
}

// One LongPathNames over many paths answers each as LongPathName does,
// whatever it looked up before: answers learnt in one folder never serve
// another, and a folder read for one name still finds only names it has.
TEST_F(PathMapTest, SharedLookupsAnswerAsSingleOnes) {
  const std::filesystem::path program_files = prefix_.drive_c() / "Program Files";
  std::filesystem::create_directories(program_files / "Two");
  // This and the next file differ only in case, which needs a case-sensitive host file system. 'A'
  // (0x41) sorts before 'a' (0x61), so "APP" is the first in byte order.
  std::ofstream(program_files / "Two" / "app") << "x";
  std::ofstream(program_files / "Two" / "APP") << "x";
  std::filesystem::create_directories(prefix_.drive_c() / "Other" / "my app");
  const std::string_view paths[] = {
      "c:\\program files\\my app\\app.exe",  // every component by another case
      "C:\\Program Files\\My App\\App.EXE",  // as on disk
      "C:\\Program Files\\Vendor 1\\program.exe",  // missing in a folder read above
      "C:\\program files\\vendor 1",
      "C:\\Other\\MY APP",                    // a name "Program Files" has, in another folder
      "C:\\Other\\App.exe",                   // a name "My App" has, missing here
      "C:\\Windows\\My App",
      "c:\\program files\\two\\App",          // two names fold alike: the first in byte order
      "C:\\Program Files\\Two\\app",
      "C:\\program files\\..\\OTHER\\.\\my app",
      "Q:\\no\\drive.exe",
      "relative\\path",
  };
  LongPathNames shared;
  // The first pass meets each path with only the earlier ones looked up; the second repeats them
  // all after every folder involved has been visited, failed lookups included.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::string_view path : paths) {
      // Both strings start with the same text, so a failed lookup that writes to only one of them
      // shows up as a difference.
      std::string single = "unset", from_shared = "unset";
      const Status single_status = LongPathName(path, &single);
      EXPECT_EQ(shared.Find(path, &from_shared), single_status) << path << " pass " << pass;
      EXPECT_EQ(from_shared, single) << path << " pass " << pass;
    }
  }
  std::string long_path;
  // The loop only compares the two ways of asking, which could agree on a wrong answer; this fixes
  // the answer itself.
  ASSERT_EQ(shared.Find("c:\\program files\\two\\App", &long_path), kSuccess);
  EXPECT_EQ(long_path, "C:\\Program Files\\Two\\APP");
}

TEST_F(PathMapTest, FailuresForUnknownDrivesAndNonDrivePaths) {
  EXPECT_EQ(MapToHost("Q:\\anything").status, kErrorPathNotFound);
  // A path without a drive is an invalid parameter, while a well-formed one on an unmapped drive
  // is a path not found.
  EXPECT_EQ(MapToHost("relative\\path").status, kErrorInvalidParameter);
  EXPECT_EQ(MapToHost("\\\\server\\share").status, kErrorInvalidParameter);
  EXPECT_TRUE(HostPathOf("Q:\\anything").empty());
  EXPECT_TRUE(HostPathOf("relative").empty());
  // HostPathOf reports failure as an empty path, but hands an absolute host path back unchanged.
  EXPECT_EQ(HostPathOf("/some/host/Path"), std::filesystem::path("/some/host/Path"));
  EXPECT_EQ(HostPathOf("c:"), prefix_.drive_c());
}

TEST_F(PathMapTest, WindowsAndSystemFoldersExistInTheNewPrefix) {
  EXPECT_EQ(WindowsFolder(), "C:\\Windows");
  EXPECT_EQ(SystemFolder(), "C:\\Windows\\System32");
  // SetUp creates neither folder, so a new prefix has to bring them along.
  EXPECT_TRUE(MapToHost(SystemFolder()).exists);
}

}  // namespace
}  // namespace platform
