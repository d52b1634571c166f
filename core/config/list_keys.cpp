#include "core/config/list_keys.h"

#include <algorithm>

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
  for (std::uint32_t i = 0; i < count; ++i) list.DeleteTree(EntryKeyName(i));  // a missing key is fine
}
