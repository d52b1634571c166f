#include "core/config/list_keys.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/util/registry_values.h"

using platform::RegKey;

std::string EntryKeyName(std::uint32_t index) { return std::to_string(index); }

void DeleteEntryKeys(std::string_view list_path, int old_count) {
  RegKey list;
  if (RegKey::Open(platform::RegRoot::kLocalMachine, list_path, platform::kDelete | platform::kKeyRead,
                   &list) != platform::kSuccess)
    return;
  const std::uint32_t stored = ReadRegDword(list, "Num", 0);
  const std::uint32_t count = std::max(static_cast<std::uint32_t>(std::max(old_count, 0)), stored);
  // Walk the keys that exist rather than every index below the count: a
  // damaged Num of 0xFFFFFFFF must not cost four billion lookups.
  std::vector<std::string> doomed;
  std::string name;
  for (std::uint32_t i = 0; list.EnumSubKey(i, &name) == platform::kSuccess; ++i) {
    const bool decimal = !name.empty() && name.size() <= 10 &&
                         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!decimal) continue;
    const std::uint64_t index = std::stoull(name);
    if (index < count && EntryKeyName(static_cast<std::uint32_t>(index)) == name) doomed.push_back(name);
  }
  for (const std::string& entry : doomed) list.DeleteTree(entry);
}
