/*
 * Builds one process-wide table of known programs with their port rules, and numbers the
 * executables of those a search has found. BuildTable turns compact rows into full rules through
 * Exe and Entry, and KnownAppTable keeps the result for all the functions below. An entry counts
 * as found while its found_folder is not empty, so filling or clearing that string changes both
 * the count and the numbering. Callers take the count first and then ask for indices from 0 up to
 * one below it, with no change to the found folders in between.
 */
#include "core/config/known_apps.h"

#include <initializer_list>

namespace {

// A row as the table lists it: mask, first port, last port (0 for a single
// port). Every preset rule allows any address.
struct Row {
  // The mask could combine directions, but each row of the table sets one bit, so a port open both
  // ways takes two rows.
  std::uint8_t bits;
  std::uint16_t first;
  std::uint16_t last;
};

// A last port of 0 is replaced by the first, so {1, 47624, 0} becomes the range 47624 to 47624,
// while {1, 2300, 2400} keeps both ends. Rules stay in the order of the rows.
KnownAppExe Exe(const char* file_name, std::initializer_list<Row> rows) {
  KnownAppExe exe;
  exe.file_name = file_name;
  for (const Row& row : rows)
    exe.rules.push_back(
        PresetPortRule{row.bits, kPresetAnyAddress, row.first, row.last == 0 ? row.first : row.last});
  return exe;
}

// `exes` must hold at least one element, since front() on an empty vector is undefined. The first
// file name is copied before the vector is moved from; the other order would read an emptied
// vector.
KnownAppEntry Entry(const char* display_name, const char* folder_hint, std::vector<KnownAppExe> exes) {
  KnownAppEntry entry;
  entry.display_name = display_name;
  entry.folder_hint = folder_hint;
  entry.first_exe = exes.front().file_name;
  entry.exes = std::move(exes);
  return entry;
}

constexpr char kSystem32[] = "system32";

// The order of the entries is the order in which found executables are numbered, so inserting or
// moving one shifts the indices behind it.
std::vector<KnownAppEntry> BuildTable() {
  constexpr std::uint16_t kHigh = 1024;  // first port of the ephemeral range
  constexpr std::uint16_t kTop = 65535;
  std::vector<KnownAppEntry> table;
  table.push_back(Entry("Age of Kings", "",
                        {Exe("age2_x1.icd", {{1, 2300, 2400},
                                             {1, 47624, 0},
                                             {2, 2300, 2400},
                                             {4, 2300, 2400},
                                             {4, 6073, 0},
                                             {8, 2300, 2400},
                                             {8, 6073, 0},
                                             {8, 47624, 0}})}));
  table.push_back(Entry("Agent News Reader", "", {Exe("agent.exe", {{2, 119, 0}})}));
  table.push_back(Entry("DirectPlay Server (used by games)", kSystem32,
                        {Exe("dplaysvr.exe", {{1, 47624, 0}, {4, 47624, 0}})}));
  table.push_back(Entry("FTP Client", kSystem32, {Exe("ftp.exe", {{2, 21, 0}})}));
  table.push_back(Entry("DHCP client - Windows 2000", kSystem32,
                        {Exe("services.exe", {{4, 68, 0}, {8, 67, 0}, {8, kHigh, kTop}})}));
  table.push_back(Entry("DHCP client - Windows XP", kSystem32,
                        {Exe("svchost.exe", {{4, 68, 0}, {4, kHigh, kTop}, {8, 67, 0}, {8, kHigh, kTop}})}));
  // The last row, UDP out to ports 1 to 65535, already covers the UDP out row for port 53.
  table.push_back(
      Entry("DNS Server", kSystem32,
            {Exe("dns.exe",
                 {{1, 53, 0}, {1, kHigh, kTop}, {4, 53, 0}, {4, kHigh, kTop}, {8, 53, 0}, {8, 1, kTop}})}));
  table.push_back(
      Entry("Internet Explorer", "", {Exe("iexplore.exe", {{2, 80, 0}, {2, 443, 0}, {4, kHigh, kTop}})}));
  table.push_back(Entry("Internet Information Server", "",
                        {Exe("inetinfo.exe", {{1, 21, 0},
                                              {1, 25, 0},
                                              {1, 80, 0},
                                              {1, 119, 0},
                                              {1, 443, 0},
                                              {1, 563, 0},
                                              {1, kHigh, kTop},
                                              {2, 25, 0},
                                              {2, 443, 0},
                                              {2, kHigh, kTop},
                                              {4, kHigh, kTop},
                                              {8, kHigh, kTop}})}));
  table.push_back(Entry("Microsoft Distributed Transaction Server", kSystem32,
                        {Exe("msdtc.exe", {{1, 1025, 0}, {1, 3372, 0}})}));
  table.push_back(Entry("MSN Instant Messenger", "",
                        {Exe("msmsgs.exe", {{1, kHigh, kTop}, {4, kHigh, kTop}, {8, 1900, 0}})}));
  table.push_back(
      Entry("Norton Anti-Virus", "", {Exe("alertsvc.exe", {{1, kHigh, kTop}, {4, kHigh, kTop}})}));
  table.push_back(
      Entry("Norton Live Update (used by Anti-Virus)", "", {Exe("lucomserver.exe", {{2, 80, 0}})}));
  table.push_back(
      Entry("Outlook Express", "",
            {Exe("msimn.exe", {{2, 25, 0}, {2, 80, 0}, {2, 110, 0}, {2, 119, 0}, {4, kHigh, kTop}})}));
  table.push_back(Entry("SNMP", kSystem32, {Exe("snmp.exe", {{4, 161, 162}})}));
  table.push_back(Entry("SQL Server", "", {Exe("sqlservr.exe", {{4, 1434, 0}})}));
  table.push_back(
      Entry("SQL Server Enterprise Manager", kSystem32, {Exe("mmc.exe", {{4, kHigh, kTop}, {8, 1434, 0}})}));
  table.push_back(
      Entry("SQL Server Service Manager", "", {Exe("sqlmangr.exe", {{4, kHigh, kTop}, {8, 1434, 0}})}));
  table.push_back(Entry("Terminal Server Client", "", {Exe("mstsc.exe", {{2, 3389, 0}})}));
  table.push_back(Entry("Terminal Server Server", kSystem32, {Exe("termsrv.exe", {{1, 3389, 0}})}));
  // The one entry with two executables: when found it takes two consecutive indices, which is why
  // an executable's index and its entry's position can differ.
  table.push_back(Entry("Windows Critical Update Applet", kSystem32,
                        {Exe("wucrtupd.exe", {{2, 80, 0}, {4, kHigh, kTop}}),
                         Exe("wuloader.exe", {{2, 80, 0}, {4, kHigh, kTop}})}));
  return table;
}

}  // namespace

void KnownAppEntry::ClearFound() {
  found_folder.clear();
  for (KnownAppExe& exe : exes) exe.selected = false;
}

// The local static is built once, on the first call, even if threads race to it; later access to
// the entries is not locked here. Callers get the table itself, so pointers into it hold as long
// as nobody adds or removes elements.
std::vector<KnownAppEntry>& KnownAppTable() {
  static std::vector<KnownAppEntry> table = BuildTable();
  return table;
}

// Counts executables, not entries, and ignores the selected flags.
int CountFoundKnownAppExes() {
  int count = 0;
  for (const KnownAppEntry& entry : KnownAppTable())
    if (!entry.found_folder.empty()) count += static_cast<int>(entry.exes.size());
  return count;
}

// With only Age of Kings (one executable) and Windows Critical Update Applet (two) found, n = 2 is
// not below 1, drops to 1, and is below 2, so the second entry is returned.
KnownAppEntry* GetKnownAppEntryByExe(int n) {
  if (n < 0) return nullptr;
  for (KnownAppEntry& entry : KnownAppTable()) {
    if (entry.found_folder.empty()) continue;
    const int exes = static_cast<int>(entry.exes.size());
    if (n < exes) return &entry;
    n -= exes;
  }
  return nullptr;
}

// Must skip and subtract exactly as GetKnownAppEntryByExe does, or the two would disagree about
// the same n. In the example there, n = 2 ends as 1 and gives wuloader.exe.
KnownAppExe* GetKnownAppExeByIndex(int n) {
  if (n < 0) return nullptr;
  for (KnownAppEntry& entry : KnownAppTable()) {
    if (entry.found_folder.empty()) continue;
    const int exes = static_cast<int>(entry.exes.size());
    // n cannot be negative here: it is reduced only when it is at least `exes`, so the cast keeps
    // its value.
    if (n < exes) return &entry.exes[static_cast<std::size_t>(n)];
    n -= exes;
  }
  return nullptr;
}

// Afterwards the count is 0 and every index gives null until a folder is filled in again; the
// entries and their rules stay.
void ClearKnownAppsFound() {
  for (KnownAppEntry& entry : KnownAppTable()) entry.ClearFound();
}
