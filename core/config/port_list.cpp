/*
 * Loads and replaces the stored port list as a whole. ReadPortList takes the limit and the ranges
 * from one snapshot and counts the entries it walked. The caller hands that count back to
 * WritePortList, which puts the new limit and ranges in place through RewriteList.
 */
#include "core/config/port_list.h"

#include <string>

#include "core/config/config_keys.h"
#include "core/config/list_keys.h"
#include "core/util/registry_values.h"
#include "platform/base/crt.h"
#include "platform/registry/snapshot.h"

using platform::RegKey;
using platform::RegRoot;

platform::NamedCriticalSection PortListLock("PortListLock");

namespace {

std::uint16_t ReadPort(const RegKey& entry, const char* name) {
  // Atoi stops at the first dot, so the default text gives port 0. The cast keeps the low 16 bits:
  // "70000" becomes 4464.
  return static_cast<std::uint16_t>(platform::Atoi(ReadRegString(entry, name, "0.0.0.0")));
}

}  // namespace

bool ReadPortList(CPortList* list) {
  // Opened ahead of the key, so that a rewrite committed between two reads cannot pair the old
  // Limit with new entries.
  platform::ReadSnapshot snapshot(RegRoot::kLocalMachine);
  *list = CPortList();
  RegKey key;
  if (RegKey::Open(RegRoot::kLocalMachine, kPortsKey, platform::kKeyRead, &key) != platform::kSuccess) return false;
  list->limit = ReadRegDword(key, "Limit", 0);
  StandInBudget budget;
  WalkEntries(key, 0, platform::kKeyRead, &budget, [&](std::uint32_t, RegKey* entry) {
    // A missing entry key reads as the range 0 to 0.
    list->ranges.push_back(entry != nullptr ? CPortPair{ReadPort(*entry, "Start"), ReadPort(*entry, "End")}
                                            : CPortPair{});
    return true;
  });
  list->key_count = static_cast<int>(list->ranges.size());
  return true;
}

bool WritePortList(std::uint32_t limit, std::span<const CPortPair> ranges, int old_key_count) {
  return RewriteList(PortListLock, kPortsKey, old_key_count, [&](ListRewrite& rewrite) {
    RegKey ports;
    // Limit is written inside the rewrite, so a false return here or from an entry below gives up
    // the limit and the ranges together.
    if (RegKey::Open(RegRoot::kLocalMachine, kPortsKey, platform::kKeyWrite, &ports) != platform::kSuccess ||
        WriteRegDword(ports, "Limit", limit) != platform::kSuccess)
      return false;
    for (const CPortPair& range : ranges) {
      RegKey entry;
      if (!rewrite.AddEntry(&entry) ||
          WriteRegString(entry, "Start", std::to_string(range.first)) != platform::kSuccess ||
          WriteRegString(entry, "End", std::to_string(range.last)) != platform::kSuccess)
        return false;
    }
    return true;
  });
}

int ComparePortPairs(const CPortPair& a, const CPortPair& b) {
  if (a.first != b.first) return a.first < b.first ? -1 : 1;
  if (a.last != b.last) return a.last < b.last ? -1 : 1;
  return 0;
}
