// Helpers shared by the list stores (application rules, address list,
// zones): each keeps `Num` in its list key and one sub-key per entry named
// by the decimal index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/reg_key.h"

// The entry key name of index `index`: "0", "1", ...
std::string EntryKeyName(std::uint32_t index);

// Deletes the entry keys 0 .. max(old_count, the list's stored Num) - 1 of
// the list key at `list_path` (HKEY_LOCAL_MACHINE), each with everything
// below it. Keys that are missing are skipped. Counting the stored Num too
// removes entries that another writer added after the caller's read, so no
// stale entry key survives a rewrite. Meant to run inside the rewrite's
// Transaction.
void DeleteEntryKeys(std::string_view list_path, int old_count);
