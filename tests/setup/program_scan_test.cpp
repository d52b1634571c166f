// The system-process rules, the program scan and the rules for what it
// found, with the configurator's own file digests.
#include "setup/program_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/prefix.h"
#include "setup/hash_file.h"
#include "setup/system_apps.h"
#include "tests/setup/registry_view.h"
#include "tests/support/temp_prefix.h"

namespace {

// Each test lays out program files and an OS version in a temporary prefix, runs the system rules,
// the scan or the preset rules, and reads the result back. The scan records each find in the
// found_folder of the shared known-program table, and CreatePresetRules turns entries with a
// folder into stored rules, so the scan must come first. EntryNamed looks at that table and throws
// on an unknown name, so a misspelt entry cannot pass as a program not found. RulesFor looks at
// the rule store instead. The table outlives a test, so the fixture clears its finds afterwards.
const KnownAppEntry& EntryNamed(const std::string& name) {
  for (const KnownAppEntry& entry : SetupKnownAppTable())
    if (entry.display_name == name) return entry;
  throw std::runtime_error("no entry " + name);
}

// The comparison is exact, including case: "SYSTEM32" and "System32" are different programs here.
// Matches keep the order of the store, which lets tests check a rule by its position.
std::vector<CAppRule> RulesFor(const std::string& program) {
  std::vector<CAppRule> rules;
  int key_count = 0;
  EXPECT_TRUE(ReadAppRules(&rules, &key_count));
  std::vector<CAppRule> found;
  std::copy_if(rules.begin(), rules.end(), std::back_inserter(found),
               [&](const CAppRule& rule) { return rule.filename == program; });
  return found;
}

class ProgramScanTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFileDigestProvider(HashRuleFiles); }
  // Without clearing the finds, a later test could see folders from a prefix that is already gone.
  void TearDown() override {
    SetFileDigestProvider(nullptr);
    ClearSetupKnownAppsFound();
  }

  // A program file under the host folder `root`, with content of its own.
  static void Place(const std::filesystem::path& root, const std::filesystem::path& relative) {
    // An output stream creates no folders, so without this the file would silently not be written.
    std::filesystem::create_directories((root / relative).parent_path());
    // The path is part of the content, so programs placed under different paths get different
    // digests.
    std::ofstream(root / relative) << "program " << relative.string();
  }

  void UseOsVersion(const char* version) {
    // Opening the file this way truncates it, so a second call replaces the version instead of
    // adding another line.
    std::ofstream(prefix_.root() / "settings") << "os_platform=2\nos_version=" << version << "\n";
    platform::SetPrefixRoot(prefix_.root());  // drops the cached settings
  }

  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(ProgramScanTest, SystemProcessesOfWindowsXp) {
  Place(prefix_.drive_c(), "Windows/System32/svchost.exe");
  AddSystemApps();

  std::vector<CAppRule> system = RulesFor("System");
  // Exactly two rules name "System", and the loop checks what both have in common.
  ASSERT_EQ(2u, system.size());
  for (const CAppRule& rule : system) {
    EXPECT_EQ("System", rule.parent_filename);
    EXPECT_EQ(Sha1Digest{}, rule.sha1);  // no such file
    EXPECT_EQ(15, rule.protocol.mask);
  }
  // No such file was placed, so the path keeps the spelling "SYSTEM32" it was registered with. The
  // svchost.exe below exists and is stored as the disk spells it, "System32".
  std::vector<CAppRule> lsass = RulesFor("C:\\Windows\\SYSTEM32\\lsass.exe");
  ASSERT_EQ(1u, lsass.size());
  EXPECT_EQ(4, lsass[0].protocol.mask);
  EXPECT_EQ(500, lsass[0].ports.first);

  // The program exists: its long form and its digest.
  std::vector<CAppRule> svchost = RulesFor("C:\\Windows\\System32\\svchost.exe");
  ASSERT_EQ(1u, svchost.size());
  EXPECT_EQ(HashFile("C:\\Windows\\System32\\svchost.exe"), svchost[0].sha1);
  EXPECT_NE(Sha1Digest{}, svchost[0].sha1);
  EXPECT_EQ("-", svchost[0].parent_filename);
  EXPECT_EQ(0u, svchost[0].address.start);
  EXPECT_EQ(0xFFFFFFFFu, svchost[0].address.end);
  EXPECT_EQ(1u, RulesFor("C:\\Windows\\SYSTEM32\\spoolsv.exe").size());
  // This rule belongs to Windows 2000; the next test finds it under version 5.0.
  EXPECT_TRUE(RulesFor("C:\\Windows\\SYSTEM32\\Services.exe").empty());

  // A second run adds nothing: the store keeps identical rules once.
  AddSystemApps();
  EXPECT_EQ(2u, RulesFor("System").size());
  EXPECT_EQ(1u, RulesFor("C:\\Windows\\System32\\svchost.exe").size());
}

TEST_F(ProgramScanTest, SystemProcessesOfWindows2000AndBefore) {
  UseOsVersion("5.0");
  AddSystemApps();
  EXPECT_EQ(1u, RulesFor("C:\\Windows\\SYSTEM32\\Services.exe").size());
  std::vector<CAppRule> lsass = RulesFor("C:\\Windows\\SYSTEM32\\lsass.exe");
  ASSERT_EQ(1u, lsass.size());
  // Still a single rule, but with one more mask bit than on XP: 12 is 4 + 8.
  EXPECT_EQ(12, lsass[0].protocol.mask);

  UseOsVersion("4.0");
  std::vector<CAppRule> before;
  int key_count = 0;
  // The rules added under version 5.0 are still in the store, so the check compares counts before
  // and after instead of expecting none.
  ASSERT_TRUE(ReadAppRules(&before, &key_count));
  AddSystemApps();
  std::vector<CAppRule> after;
  ASSERT_TRUE(ReadAppRules(&after, &key_count));
  EXPECT_EQ(before.size(), after.size());
}

// Before Windows 5.0 there are no system-process rules; when the scan finds
// nothing either, the install still leaves an application-rule list, empty.
TEST_F(ProgramScanTest, NothingFoundBeforeWindows2000LeavesAnEmptyRuleList) {
  UseOsVersion("4.0");
  AddSystemApps();
  // An empty callback is accepted when nobody follows the progress.
  ScanForKnownApps({});
  CreatePresetRules(SetupKnownAppTable());
  // The whole key is compared: it must exist and hold Num = 0 and nothing else. A key that was
  // never created would read as an empty map and fail.
  EXPECT_EQ((setup_test::KeyValues{{"Num", setup_test::Dword(0)}}), setup_test::ValuesOf(kAppsKey));
}

TEST_F(ProgramScanTest, TheScanFindsProgramsUnderProgramFilesAndByTheirHints) {
  // The name is in capitals on disk but is still found, so the scan matches file names without
  // regard to case.
  Place(prefix_.drive_c(), "Program Files/Internet Explorer/IEXPLORE.EXE");
  // One folder deeper than the program's own, so the search has to descend into sub-folders.
  Place(prefix_.drive_c(), "Program Files/Mozilla Firefox/bin/firefox.exe");
  Place(prefix_.drive_c(), "Windows/System32/wucrtupd.exe");
  Place(prefix_.drive_c(), "Apps/mstsc.exe");  // outside every Program Files folder

  int done = 0;
  ScanForKnownApps([&] { ++done; });
  // Three programs are found but the callback runs once, so it does not count finds.
  EXPECT_EQ(1, done);
  EXPECT_EQ("C:\\Program Files\\Internet Explorer\\", EntryNamed("Internet Explorer").found_folder);
  EXPECT_EQ("C:\\Program Files\\Mozilla Firefox\\bin\\", EntryNamed("Firefox Web Browser").found_folder);
  // A folder found by its hint has no trailing backslash, while those found under Program Files
  // end in one. Code that joins a file name to found_folder must cope with both.
  EXPECT_EQ("C:\\Windows\\System32", EntryNamed("Windows Critical Update Applet").found_folder);
  EXPECT_EQ("", EntryNamed("Terminal Server Client").found_folder);
  EXPECT_EQ("", EntryNamed("Microsoft Outlook").found_folder);
}

TEST_F(ProgramScanTest, TheScanFollowsNoLinkAndStaysOnItsDrive) {
  rlx_test::ScopedTempDir outside;
  Place(outside.path(), "msimn.exe");
  Place(outside.path(), "Linked/outlook.exe");
  std::filesystem::create_directories(prefix_.drive_c() / "Program Files");
  // One link to a folder and one to a file, since the scan could be led outside the drive by
  // either.
  std::filesystem::create_directory_symlink(outside.path() / "Linked", prefix_.drive_c() / "Program Files" / "Linked");
  std::filesystem::create_symlink(outside.path() / "msimn.exe", prefix_.drive_c() / "Program Files" / "msimn.exe");

  // D: is a fixed drive whose folder holds E:'s folder; what lies in E:'s
  // folder belongs to E:, which has no Program Files folder.
  rlx_test::ScopedTempDir d_drive;
  Place(d_drive.path(), "Program Files/E/mstsc.exe");
  // The counterpart to the programs that must not be found: it proves that D: was scanned, so the
  // empty results mean more than a skipped drive.
  Place(d_drive.path(), "Program Files/Mirc/mozilla.exe");
  std::ofstream(prefix_.root() / "dosdevices")
      << "C: fixed drive_c\nD: fixed " << d_drive.path().string() << "\nE: fixed "
      << (d_drive.path() / "Program Files" / "E").string() << "\nZ: remote /\n";
  // The drive map was read before this file was written, so it has to be loaded again before the
  // scan.
  platform::ReloadDriveMap();

  ScanForKnownApps({});
  EXPECT_EQ("", EntryNamed("Microsoft Outlook Express").found_folder);
  EXPECT_EQ("", EntryNamed("Microsoft Outlook").found_folder);
  // The file can be reached as D:\Program Files\E\mstsc.exe, yet it must not be reported for D:.
  EXPECT_EQ("", EntryNamed("Terminal Server Client").found_folder);
  EXPECT_EQ("D:\\Program Files\\Mirc\\", EntryNamed("Mozilla Web Browser").found_folder);
}

TEST_F(ProgramScanTest, PresetRulesForEveryExecutableOfWhatWasFound) {
  Place(prefix_.drive_c(), "Program Files/Internet Explorer/iexplore.exe");
  Place(prefix_.drive_c(), "Program Files/ICQ/ICQLite.exe");
  Place(prefix_.drive_c(), "Windows/System32/wucrtupd.exe");
  ScanForKnownApps({});
  CreatePresetRules(SetupKnownAppTable());

  std::vector<CAppRule> ie = RulesFor("C:\\Program Files\\Internet Explorer\\iexplore.exe");
  ASSERT_EQ(3u, ie.size());
  for (const CAppRule& rule : ie) {
    EXPECT_EQ("-", rule.parent_filename);
    EXPECT_EQ(HashFile("C:\\Program Files\\Internet Explorer\\iexplore.exe"), rule.sha1);
    EXPECT_EQ(kResponseAllow, rule.response);
    EXPECT_EQ(-1, rule.num_conn);
    // Start 0 and end 0xFFFFFFFF span every IPv4 address, unlike the single-address rule checked
    // at the end.
    EXPECT_EQ(0u, rule.address.start);
    EXPECT_EQ(0xFFFFFFFFu, rule.address.end);
  }
  // The rules are checked by position, so this also fixes the order in which presets are stored:
  // port 80 first, the range 1024 to 65535 last.
  EXPECT_EQ(2, ie[0].protocol.mask);
  EXPECT_EQ(80, ie[0].ports.first);
  EXPECT_EQ(4, ie[2].protocol.mask);
  EXPECT_EQ(1024, ie[2].ports.first);
  EXPECT_EQ(65535, ie[2].ports.last);

  // Both executables of a found entry, even the one that is not on disk.
  EXPECT_EQ(2u, RulesFor("C:\\Windows\\System32\\wucrtupd.exe").size());
  // Only wucrtupd.exe was placed. Finding one executable of the entry is enough to give each of
  // them its two rules.
  EXPECT_EQ(2u, RulesFor("C:\\Windows\\System32\\wuloader.exe").size());

  // A rule of the "default zone" kind keeps the single address 0.0.0.0.
  std::vector<CAppRule> icq = RulesFor("C:\\Program Files\\ICQ\\ICQLite.exe");
  ASSERT_EQ(3u, icq.size());
  EXPECT_EQ(5, icq[0].protocol.mask);
  EXPECT_EQ(0u, icq[0].address.start);
  EXPECT_EQ(0u, icq[0].address.end);
}

}  // namespace
