// The known-application table, row by row against a copy written by hand,
// and the executables counted over the found programs only.
#include "core/config/known_apps.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// Gives a reference into the shared table, so a change made through it lasts until it is cleared.
// An unknown name throws, which fails the test instead of handing back a wrong row.
KnownAppEntry& EntryNamed(const std::string& name) {
  for (KnownAppEntry& entry : KnownAppTable())
    if (entry.display_name == name) return entry;
  throw std::runtime_error("no entry " + name);
}

class KnownAppsTest : public ::testing::Test {
 protected:
  // The table outlives a test, so found folders and selections must be cleared here; otherwise the
  // table test's checks for empty folders and unselected executables would depend on the order in
  // which the tests run.
  void TearDown() override { ClearKnownAppsFound(); }
};

// The whole table, written out by hand: display name, folder hint,
// executables, and each executable's preset rules as "mask:first-last".
// Every row's address is "any".
constexpr const char* kExpectedTable[] = {
    "Age of Kings||age2_x1.icd=1:2300-2400 1:47624-47624 2:2300-2400 4:2300-2400 4:6073-6073 "
    "8:2300-2400 8:6073-6073 8:47624-47624",
    "Agent News Reader||agent.exe=2:119-119",
    "DirectPlay Server (used by games)|system32|dplaysvr.exe=1:47624-47624 4:47624-47624",
    "FTP Client|system32|ftp.exe=2:21-21",
    "DHCP client - Windows 2000|system32|services.exe=4:68-68 8:67-67 8:1024-65535",
    "DHCP client - Windows XP|system32|svchost.exe=4:68-68 4:1024-65535 8:67-67 8:1024-65535",
    "DNS Server|system32|dns.exe=1:53-53 1:1024-65535 4:53-53 4:1024-65535 8:53-53 8:1-65535",
    "Internet Explorer||iexplore.exe=2:80-80 2:443-443 4:1024-65535",
    "Internet Information Server||inetinfo.exe=1:21-21 1:25-25 1:80-80 1:119-119 1:443-443 "
    "1:563-563 1:1024-65535 2:25-25 2:443-443 2:1024-65535 4:1024-65535 8:1024-65535",
    "Microsoft Distributed Transaction Server|system32|msdtc.exe=1:1025-1025 1:3372-3372",
    "MSN Instant Messenger||msmsgs.exe=1:1024-65535 4:1024-65535 8:1900-1900",
    "Norton Anti-Virus||alertsvc.exe=1:1024-65535 4:1024-65535",
    "Norton Live Update (used by Anti-Virus)||lucomserver.exe=2:80-80",
    "Outlook Express||msimn.exe=2:25-25 2:80-80 2:110-110 2:119-119 4:1024-65535",
    "SNMP|system32|snmp.exe=4:161-162",
    "SQL Server||sqlservr.exe=4:1434-1434",
    "SQL Server Enterprise Manager|system32|mmc.exe=4:1024-65535 8:1434-1434",
    "SQL Server Service Manager||sqlmangr.exe=4:1024-65535 8:1434-1434",
    "Terminal Server Client||mstsc.exe=2:3389-3389",
    "Terminal Server Server|system32|termsrv.exe=1:3389-3389",
    "Windows Critical Update Applet|system32|wucrtupd.exe=2:80-80 4:1024-65535|wuloader.exe=2:80-80 4:1024-65535",
};

// Puts a row into the form of kExpectedTable, so a mismatch prints as readable text. A program
// with no folder hint gives two bars in a row, and a second executable follows after another bar,
// as in "wucrtupd.exe=...|wuloader.exe=...".
std::string RowText(const KnownAppEntry& entry) {
  std::string text = entry.display_name + "|" + entry.folder_hint;
  for (const KnownAppExe& exe : entry.exes) {
    text += "|" + exe.file_name + "=";
    for (std::size_t i = 0; i < exe.rules.size(); ++i) {
      const PresetPortRule& rule = exe.rules[i];
      if (i) text += " ";
      text += std::to_string(rule.bits) + ":" + std::to_string(rule.first) + "-" + std::to_string(rule.last);
    }
  }
  return text;
}

TEST_F(KnownAppsTest, TableHoldsEveryProgramExecutableAndRuleInOrder) {
  const std::vector<KnownAppEntry>& table = KnownAppTable();
  // Must stop the test on a mismatch, because the loop below indexes kExpectedTable by the table's
  // size.
  ASSERT_EQ(std::size(kExpectedTable), table.size());
  std::size_t exes = 0;
  std::size_t rules = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const KnownAppEntry& entry = table[i];
    EXPECT_EQ(kExpectedTable[i], RowText(entry)) << "row " << i + 1;
    // Guards the call to front() on the next line.
    ASSERT_FALSE(entry.exes.empty());
    EXPECT_EQ(entry.exes.front().file_name, entry.first_exe);
    EXPECT_TRUE(entry.found_folder.empty());
    exes += entry.exes.size();
    for (const KnownAppExe& exe : entry.exes) {
      rules += exe.rules.size();
      EXPECT_FALSE(exe.selected);
      for (const PresetPortRule& rule : exe.rules) EXPECT_EQ(kPresetAnyAddress, rule.kind) << exe.file_name;
    }
  }
  // The 21 rows hold one executable each, except the last with two, hence 22.
  EXPECT_EQ(22u, exes);
  EXPECT_EQ(65u, rules);
}

TEST_F(KnownAppsTest, ExecutablesAreCountedOverFoundProgramsOnly) {
  EXPECT_EQ(0, CountFoundKnownAppExes());
  EXPECT_EQ(nullptr, GetKnownAppExeByIndex(0));

  // Marked out of table order on purpose: Agent News Reader comes last here but stands before the
  // other two in the table, so it must get index 0. The count is 1 + 2 + 1 = 4, as the Windows
  // Critical Update Applet has two executables.
  EntryNamed("FTP Client").found_folder = "C:\\Windows\\System32";
  EntryNamed("Windows Critical Update Applet").found_folder = "C:\\Windows\\System32";
  EntryNamed("Agent News Reader").found_folder = "C:\\Agent";
  EXPECT_EQ(4, CountFoundKnownAppExes());

  const char* expected[] = {"agent.exe", "ftp.exe", "wucrtupd.exe", "wuloader.exe"};
  for (int n = 0; n < 4; ++n) {
    ASSERT_NE(nullptr, GetKnownAppExeByIndex(n));
    EXPECT_EQ(expected[n], GetKnownAppExeByIndex(n)->file_name);
  }
  // An executable's index leads back to its program, so 2 and 3 give the same entry. The valid
  // range is 0 to count - 1; the index 4 just past it and -1 both give null.
  EXPECT_EQ("Windows Critical Update Applet", GetKnownAppEntryByExe(3)->display_name);
  EXPECT_EQ(GetKnownAppEntryByExe(2), GetKnownAppEntryByExe(3));
  EXPECT_EQ(nullptr, GetKnownAppExeByIndex(4));
  EXPECT_EQ(nullptr, GetKnownAppEntryByExe(-1));

  // Indexes count found programs only, so they shift when a program is found or cleared. Index 3
  // must be used before ClearFound, which takes both of this program's executables out of the
  // count: 4 - 2 = 2.
  GetKnownAppExeByIndex(3)->selected = true;
  EntryNamed("Windows Critical Update Applet").ClearFound();
  EXPECT_EQ(2, CountFoundKnownAppExes());
  // exes[1] is wuloader.exe, the one selected through index 3. Clearing a program must drop its
  // selections along with its folder, or a later find would bring back an old choice.
  EXPECT_FALSE(EntryNamed("Windows Critical Update Applet").exes[1].selected);
}

}  // namespace
