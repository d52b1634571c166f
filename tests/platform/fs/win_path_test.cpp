/*
 * Fixes the rules for splitting, joining and classifying Windows paths with tables of inputs and
 * results. No prefix or folder is set up, so the answers rest on the text alone, and both kinds of
 * slash count as separators.
 */
#include "platform/fs/win_path.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(WinPathTest, SplitsAtTheLastSeparatorOfEitherKind) {
  struct Case {
    std::string_view path, folder, name;
  };
  // The separator at the split belongs to neither part, so "C:\a.exe" gives the folder "C:"
  // without its backslash. A trailing separator gives an empty name, and a path without one gives
  // an empty folder.
  const Case cases[] = {
      {"C:\\Program Files\\App\\app.exe", "C:\\Program Files\\App", "app.exe"},
      {"C:/App/sub\\a.exe", "C:/App/sub", "a.exe"},
      {"C:\\a\\b/c", "C:\\a\\b", "c"},
      {"C:\\a.exe", "C:", "a.exe"},
      {"C:\\App\\", "C:\\App", ""},
      {"app.exe", "", "app.exe"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    WinPathParts parts = SplitWinPath(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(WinFileName(c.path), c.name) << c.path;
  }
}

TEST(WinPathTest, JoinPutsExactlyOneBackslashBetween) {
  struct Case {
    std::string_view folder, name, joined;
  };
  // Separators are trimmed only where the parts meet; a slash inside either part stays as written.
  // An empty folder adds no backslash, which keeps a relative name relative.
  const Case cases[] = {
      {"C:\\App", "a.exe", "C:\\App\\a.exe"},       {"C:\\App\\", "a.exe", "C:\\App\\a.exe"},
      {"C:\\App\\/", "\\/a.exe", "C:\\App\\a.exe"}, {"C:", "a.exe", "C:\\a.exe"},
      {"C:/App", "sub/a.exe", "C:/App\\sub/a.exe"}, {"", "a.exe", "a.exe"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JoinWinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(WinPathTest, DriveAbsoluteNeedsLetterColonAndSeparator) {
  EXPECT_TRUE(IsDriveAbsolute("C:\\"));
  EXPECT_TRUE(IsDriveAbsolute("z:/usr"));
  EXPECT_FALSE(IsDriveAbsolute("C:"));
  EXPECT_FALSE(IsDriveAbsolute("C:file"));
  EXPECT_FALSE(IsDriveAbsolute("1:\\x"));
  EXPECT_FALSE(IsDriveAbsolute("\\\\server\\share"));
  EXPECT_FALSE(IsDriveAbsolute("/usr/bin"));
}

}  // namespace
}  // namespace platform
