/*
 * Builds allow rules for Windows system programs from a fixed table and appends them to the stored
 * application rules. The Windows version picks the table, each row becomes a program with one port
 * range, and the resulting rules are gathered in a local list. The store is touched once, at the
 * end, so hashing the files does not hold up other users of its lock.
 */
#include "core/config/system_process_rules.h"

#include <span>
#include <string>
#include <vector>

#include "core/config/app_rules_store.h"
#include "core/config/preset_rules.h"
#include "platform/fs/path_map.h"
#include "platform/system/system_facts.h"

namespace {

// Where a program lies: its name as it is, or in the system folder.
enum class Location { kAsIs, kSystem32 };

// One program with one port range; a program needing two ranges has two rows, as System does for
// 135-139 and 445. The mask uses the protocol bits: 15 is TCP and UDP both ways, 12 is UDP both
// ways, 4 is incoming UDP.
struct SystemProcessRow {
  const char* name;
  Location location;
  std::uint8_t mask;
  std::uint16_t first_port;
  std::uint16_t last_port;
};

constexpr SystemProcessRow kWindows2000Rows[] = {
    {"System", Location::kAsIs, 15, 135, 139},
    {"System", Location::kAsIs, 15, 445, 445},
    {"lsass.exe", Location::kSystem32, 12, 500, 500},
    {"Services.exe", Location::kSystem32, 15, 0, 65535},
    {"svchost.exe", Location::kSystem32, 15, 0, 65535},
    {"winlogon.exe", Location::kSystem32, 15, 0, 65535},
};

constexpr SystemProcessRow kWindowsXpRows[] = {
    {"System", Location::kAsIs, 15, 135, 139},
    {"System", Location::kAsIs, 15, 445, 445},
    {"lsass.exe", Location::kSystem32, 4, 500, 500},
    {"svchost.exe", Location::kSystem32, 15, 0, 65535},
    {"spoolsv.exe", Location::kSystem32, 15, 0, 65535},
    {"winlogon.exe", Location::kSystem32, 15, 0, 65535},
};

std::string ProgramPath(const SystemProcessRow& row, const std::string& windows_folder) {
  switch (row.location) {
    case Location::kAsIs: return row.name;
    case Location::kSystem32: return windows_folder + "SYSTEM32\\" + row.name;
  }
  return row.name;
}

}  // namespace

void AddSystemProcessRules(const std::string_view* zone) {
  platform::SystemFacts facts;
  platform::ReadOsVersion(&facts);
  // Returns before the store is touched, so older versions get no rules.
  if (facts.os_major < 5) return;
  // Just 5.0 takes the first table; 5.1 and everything later, 6.0 included, take the second.
  const std::span<const SystemProcessRow> rows =
      facts.os_major == 5 && facts.os_minor == 0 ? std::span(kWindows2000Rows) : std::span(kWindowsXpRows);

  std::string windows_folder = platform::WindowsFolder();
  // ProgramPath joins the parts without a separator, so the folder must end in one. The empty test
  // comes first because back() on an empty string is undefined.
  if (windows_folder.empty() || windows_folder.back() != '\\') windows_folder += '\\';

  // The digests are computed before the store's lock is taken.
  std::vector<CAppRule> added;
  for (const SystemProcessRow& row : rows) {
    CAppRule program;
    program.filename = ProgramPath(row, windows_folder);
    program.parent_filename = program.filename == "System" ? "System" : "-";
    program.QueryHashes();
    program.type = kRuleList;
    // The pointer decides the address: null means any address, otherwise the rule is tied to the
    // given zone.
    const PresetPortRule ports{row.mask, zone != nullptr ? kPresetDefaultZone : kPresetAnyAddress, row.first_port,
                               row.last_port};
    AddPresetRules(program, std::span(&ports, 1), zone, &added);
  }

  AppendAppRules(added);
}
