/*
 * Writes drive map files into temporary prefixes and checks what the lookups make of them: which
 * lines are kept, how folders are resolved and which type each drive gets. The parsed map is
 * cached, so a rewritten file takes effect only after ReloadDriveMap or a change of prefix root.
 * The tests cover both routes, and the last one runs reloads against lookups from several threads.
 */
#include "platform/fs/drive_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>

#include "platform/fs/prefix.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

void WriteDriveMap(const std::filesystem::path& prefix, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the whole text is in the file
  // before the reload.
  std::ofstream(prefix / "dosdevices", std::ios::trunc) << text;
  ReloadDriveMap();
}

TEST(DriveMapTest, DefaultMapHasCAndZ) {
  rlx_test::ScopedTempPrefix prefix;
  std::vector<Drive> drives = ListDrives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].type, DriveType::kFixed);
  EXPECT_EQ(drives[0].host_root, prefix.drive_c());
  EXPECT_EQ(drives[1].letter, 'Z');
  EXPECT_EQ(drives[1].type, DriveType::kRemote);
  EXPECT_EQ(drives[1].host_root, std::filesystem::path("/"));
}

TEST(DriveMapTest, MalformedLinesAreSkippedAndTheRestKept) {
  rlx_test::ScopedTempPrefix prefix;
  WriteDriveMap(prefix.root(),
                "# comment\r\n"
                "\n"
                "e: cdrom /media/cd rom/\r\n"  // lowercase letter, blank in folder, CRLF
                "D:fixed /nope\n"              // no blank after the colon
                "F: floppy /mnt/f\n"           // unknown type
                "G: fixed\n"                   // no folder
                "1: fixed /x\n"                // not a letter
                "HH: fixed /x\n"
                "R: RamDisk scratch/../ram\n"  // relative: inside the prefix
                "C: fixed drive_c\n");
  std::vector<Drive> drives = ListDrives();
  // Only the E, R and C lines survive, and the list comes back sorted by letter although C stands
  // last in the file.
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[1].letter, 'E');
  EXPECT_EQ(drives[1].type, DriveType::kCdrom);
  // The carriage return and the trailing slash are dropped, while the blank inside the folder name
  // is kept.
  EXPECT_EQ(drives[1].host_root, std::filesystem::path("/media/cd rom"));
  EXPECT_EQ(drives[2].letter, 'R');
  EXPECT_EQ(drives[2].type, DriveType::kRamdisk);
  // A relative folder starts at the prefix root, and "scratch/.." cancels out, leaving "ram".
  EXPECT_EQ(drives[2].host_root, prefix.root() / "ram");
}

TEST(DriveMapTest, TypesCarryTheHostPlatformNumbers) {
  rlx_test::ScopedTempPrefix prefix;
  WriteDriveMap(prefix.root(),
                "A: removable /a\nC: fixed drive_c\nN: remote /n\nD: cdrom /d\nR: ramdisk /r\n");
  struct Case {
    char letter;
    std::uint32_t number;
  };
  // Lookups ignore the case of the letter. 'Q' has no line in the map and '?' is not a letter;
  // both give 1.
  const Case cases[] = {{'a', 2}, {'C', 3}, {'n', 4}, {'D', 5}, {'r', 6}, {'Q', 1}, {'?', 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(GetDriveType(c.letter)), c.number) << c.letter;
  }
  EXPECT_TRUE(FindDrive('c').has_value());
  EXPECT_FALSE(FindDrive('q').has_value());
}

TEST(DriveMapTest, FollowsTheProcessToAnotherPrefix) {
  rlx_test::ScopedTempPrefix first;
  WriteDriveMap(first.root(), "C: fixed drive_c\nD: fixed /first\n");
  ASSERT_TRUE(FindDrive('D').has_value());  // cached for the first prefix

  rlx_test::ScopedTempDir other;
  std::string error;
  ASSERT_TRUE(EnsurePrefix(other.path(), &error)) << error;
  SetPrefixRoot(other.path());
  // No reload is called here: the new prefix root alone must make the cached map stale, or D would
  // still be found.
  EXPECT_FALSE(FindDrive('D').has_value());
  EXPECT_EQ(FindDrive('C')->host_root, other.path() / "drive_c");

  SetPrefixRoot(first.root());
  // Going back must bring back the first prefix's own map, including the D drive that the other
  // prefix lacks.
  EXPECT_EQ(FindDrive('D')->host_root, std::filesystem::path("/first"));
}

// Lookups race with reloads when one thread rewrites the map while others
// map paths; run under ThreadSanitizer this shows any unguarded access.
TEST(DriveMapTest, LookupsAndReloadsFromSeveralThreads) {
  rlx_test::ScopedTempPrefix prefix;
  std::vector<std::thread> threads;
  // Thread 0 only reloads while threads 1 and 2 look drives up. The file never changes, so a
  // lookup must see the full default map, C and Z, at any moment and never a half-loaded one.
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        if (t == 0) {
          ReloadDriveMap();
        } else {
          EXPECT_EQ(GetDriveType('c'), DriveType::kFixed);
          EXPECT_EQ(ListDrives().size(), 2u);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace platform
