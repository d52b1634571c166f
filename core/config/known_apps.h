// KnownAppTable: the well-known programs that the learning wizard looks for,
// each with its executables and, for every executable, the port rules that
// the wizard turns into application rules (preset_rules.h).
//
// The table is built on first use and lives until the program ends. Its
// entries and executables never change; the wizard's search thread writes
// the found folders while it runs and the wizard's program page the
// selected flags; everything else reads the table after the search ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// PresetPortRule::kind.
inline constexpr std::uint8_t kPresetDefaultZone0 = 0;  // the learning's default zone
inline constexpr std::uint8_t kPresetDefaultZone = 1;   // the same
inline constexpr std::uint8_t kPresetAnyAddress = 2;    // 0.0.0.0 to 255.255.255.255

// One preset port rule.
struct PresetPortRule {
  std::uint8_t bits = 0;  // protocol-direction mask: 1 TCP in, 2 TCP out, 4 UDP in, 8 UDP out
  std::uint8_t kind = kPresetAnyAddress;
  std::uint16_t first = 0;  // first port
  std::uint16_t last = 0;   // last port (equal to first for a single port)
};

// One executable of a known program.
struct KnownAppExe {
  std::string file_name;              // "iexplore.exe"
  std::vector<PresetPortRule> rules;  // its preset rules, in order
  bool selected = false;              // chosen on the wizard's program page
};

// One known program.
struct KnownAppEntry {
  // Empties the found folder and clears the selected flags of the
  // executables.
  void ClearFound();

  std::string display_name;       // "Internet Explorer"
  std::string folder_hint;        // "system32" or ""
  std::string first_exe;          // the file name of its first executable
  std::vector<KnownAppExe> exes;  // at least one
  std::string found_folder;       // where the search found it; "" until then
};

// The 21 known programs in their fixed order.
std::vector<KnownAppEntry>& KnownAppTable();

// The number of executables of the entries that were found.
int CountFoundKnownAppExes();

// The n-th executable (from 0) counted over the found entries only, in table
// order, and its entry; null for a negative n or one past the last.
KnownAppEntry* GetKnownAppEntryByExe(int n);
KnownAppExe* GetKnownAppExeByIndex(int n);

// ClearFound on every entry.
void ClearKnownAppsFound();
