// The known-application table: its size, and the executables counted over
// the found programs only.
#include "core/config/known_apps.h"

#include <gtest/gtest.h>

namespace {

KnownAppEntry& EntryNamed(const std::string& name) {
  for (KnownAppEntry& entry : KnownAppTable())
    if (entry.display_name == name) return entry;
  throw std::runtime_error("no entry " + name);
}

class KnownAppsTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearKnownAppsFound(); }
};

TEST_F(KnownAppsTest, TableHasEveryProgramExecutableAndRule) {
  const std::vector<KnownAppEntry>& table = KnownAppTable();
  ASSERT_EQ(21u, table.size());
  std::size_t exes = 0;
  std::size_t rules = 0;
  for (const KnownAppEntry& entry : table) {
    ASSERT_FALSE(entry.exes.empty()) << entry.display_name;
    EXPECT_EQ(entry.exes.front().file_name, entry.first_exe);
    EXPECT_TRUE(entry.folder_hint.empty() || entry.folder_hint == "system32") << entry.display_name;
    exes += entry.exes.size();
    for (const KnownAppExe& exe : entry.exes) {
      rules += exe.rules.size();
      for (const PresetPortRule& rule : exe.rules) {
        EXPECT_EQ(kPresetAnyAddress, rule.kind);
        EXPECT_LE(rule.first, rule.last) << exe.file_name;
        EXPECT_NE(0, rule.first) << exe.file_name;
      }
    }
  }
  EXPECT_EQ(22u, exes);
  EXPECT_EQ(65u, rules);

  EXPECT_EQ("Age of Kings", table.front().display_name);
  EXPECT_EQ(8u, table.front().exes[0].rules.size());
  const KnownAppEntry& update = table.back();
  EXPECT_EQ("Windows Critical Update Applet", update.display_name);
  ASSERT_EQ(2u, update.exes.size());
  EXPECT_EQ("wuloader.exe", update.exes[1].file_name);
  const PresetPortRule& snmp = EntryNamed("SNMP").exes[0].rules[0];
  EXPECT_EQ(4, snmp.bits);
  EXPECT_EQ(161, snmp.first);
  EXPECT_EQ(162, snmp.last);
  const PresetPortRule& single = EntryNamed("Agent News Reader").exes[0].rules[0];
  EXPECT_EQ(119, single.first);
  EXPECT_EQ(119, single.last) << "a single port is the range n to n";
}

TEST_F(KnownAppsTest, ExecutablesAreCountedOverFoundProgramsOnly) {
  EXPECT_EQ(0, CountFoundKnownAppExes());
  EXPECT_EQ(nullptr, GetKnownAppExeByIndex(0));

  EntryNamed("FTP Client").found_folder = "C:\\Windows\\System32";
  EntryNamed("Windows Critical Update Applet").found_folder = "C:\\Windows\\System32";
  EntryNamed("Agent News Reader").found_folder = "C:\\Agent";
  EXPECT_EQ(4, CountFoundKnownAppExes());

  const char* expected[] = {"agent.exe", "ftp.exe", "wucrtupd.exe", "wuloader.exe"};
  for (int n = 0; n < 4; ++n) {
    ASSERT_NE(nullptr, GetKnownAppExeByIndex(n));
    EXPECT_EQ(expected[n], GetKnownAppExeByIndex(n)->file_name);
  }
  EXPECT_EQ("Windows Critical Update Applet", GetKnownAppEntryByExe(3)->display_name);
  EXPECT_EQ(GetKnownAppEntryByExe(2), GetKnownAppEntryByExe(3));
  EXPECT_EQ(nullptr, GetKnownAppExeByIndex(4));
  EXPECT_EQ(nullptr, GetKnownAppEntryByExe(-1));

  GetKnownAppExeByIndex(3)->selected = true;
  EntryNamed("Windows Critical Update Applet").ClearFound();
  EXPECT_EQ(2, CountFoundKnownAppExes());
  EXPECT_FALSE(EntryNamed("Windows Critical Update Applet").exes[1].selected);
}

}  // namespace
