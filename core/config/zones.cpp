/*
 * Keeps the named address ranges in the registry as numbered keys plus a count. Reading works on a
 * snapshot and takes no lock; the writers hold ZonesLock. A change to existing zones goes through
 * ModifyZones, which reads, edits and rewrites the whole list under one hold of the lock, while
 * AppendZone adds one key in place and leaves the others alone.
 */
#include "core/config/zones.h"

#include <mutex>

#include "core/config/config_keys.h"
#include "core/config/list_keys.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "platform/registry/snapshot.h"

using platform::RegKey;
using platform::RegRoot;

platform::NamedCriticalSection ZonesLock("ZonesLock");

bool ReadZones(std::vector<CZone>* zones) {
  // One committed state for the whole read, whoever rewrites the list.
  platform::ReadSnapshot snapshot(RegRoot::kLocalMachine);
  // Cleared before the key is opened, so a failed read does not leave the caller with old zones.
  zones->clear();
  RegKey list;
  if (RegKey::Open(RegRoot::kLocalMachine, kZonesKey, platform::kKeyRead, &list) != platform::kSuccess)
    return false;
  StandInBudget budget;
  WalkEntries(list, 0, platform::kKeyRead, &budget, [&](std::uint32_t, RegKey* entry) {
    CZone& zone = zones->emplace_back();  // a missing zone key reads as a new zone
    // Returning true goes on with the walk and keeps the new zone, so later zones hold their
    // positions.
    if (entry == nullptr) return true;
    zone.name = ReadRegString(*entry, "Name", "");
    zone.start = ParseIpAddress(ReadRegString(*entry, "Start", "0.0.0.0"));
    zone.end = ParseIpAddress(ReadRegString(*entry, "End", "0.0.0.0"));
    return true;
  });
  return true;
}

bool WriteZones(std::span<CZone> zones, int old_count) {
  std::lock_guard guard(ZonesLock);
  // The last zone of a name wins; names compare with case.
  for (std::size_t s = zones.size(); s-- > 1;) {
    // For LAN, WAN, LAN the pass at s = 2 empties the first name and the pass at s = 1 finds no
    // match, so WAN and the last LAN are stored. The names are emptied in the caller's own array.
    // Names already emptied are skipped, as they would match each other.
    if (zones[s].name.empty()) continue;
    for (std::size_t k = 0; k < s; ++k)
      if (zones[k].name == zones[s].name) zones[k].name.clear();
  }

  return RewriteList(ZonesLock, kZonesKey, old_count, [&](ListRewrite& rewrite) {
    for (const CZone& zone : zones) {
      if (zone.name.empty()) continue;
      RegKey entry;
      if (!rewrite.AddEntry(&entry)) return false;
      const bool written = WriteRegString(entry, "Name", zone.name) == platform::kSuccess &&
                           WriteRegString(entry, "Start", FormatIpAddress(zone.start)) == platform::kSuccess &&
                           WriteRegString(entry, "End", FormatIpAddress(zone.end)) == platform::kSuccess;
      // Giving up here makes the rewrite fail as a whole, so the stored list is not replaced by a
      // partial one.
      if (!written) return false;
    }
    return true;
  });
}

bool ModifyZones(const std::function<bool(std::vector<CZone>&)>& change, const ConfigNotify& notify) {
  bool written = false;
  {
    std::lock_guard guard(ZonesLock);
    std::vector<CZone> zones;
    ReadZones(&zones);
    // Counted before the change runs: the number tells WriteZones how many old keys to remove, and
    // the change may add or drop zones.
    const int old_count = static_cast<int>(zones.size());
    if (!change(zones)) return false;
    written = WriteZones(zones, old_count);
  }
  // Called after the inner block has released the lock, so the listener does not run while this
  // function holds it.
  if (written && notify.settings_changed) notify.settings_changed(1);
  return written;
}

bool AppendZone(const CZone& zone) {
  std::lock_guard guard(ZonesLock);
  AllUsersSecurity security;
  RegKey zones;
  if (RegKey::Create(RegRoot::kLocalMachine, kZonesKey,
                     platform::kKeyRead | platform::kKeyCreateSubKey | platform::kKeySetValue, security.attributes(),
                     &zones, nullptr) != platform::kSuccess)
    return false;
  // The count is also the next free key name: with Num 3 the zone goes into key "3" and Num
  // becomes 4. The lock keeps two callers from taking the same number.
  std::uint32_t count = ReadRegDword(zones, "Num", 0);
  RegKey entry;
  bool stored = false;
  if (zones.CreateSubKey(std::to_string(count), platform::kKeyWrite, security.attributes(), &entry, nullptr) ==
      platform::kSuccess) {
    stored = WriteRegString(entry, "Start", FormatIpAddress(zone.start)) == platform::kSuccess &&
             WriteRegString(entry, "End", FormatIpAddress(zone.end)) == platform::kSuccess &&
             WriteRegString(entry, "Name", zone.name) == platform::kSuccess;
    // Counts the key once it exists, even if one of its values failed to store; the return value
    // reports the values.
    ++count;
  }
  WriteRegDword(zones, "Num", count);
  return stored;
}

int CompareZones(const CZone& a, const CZone& b) {
  // std::string compares its bytes as unsigned characters.
  if (int by_name = a.name.compare(b.name); by_name != 0) return by_name < 0 ? -1 : 1;
  // Compared, not subtracted, since an unsigned difference could not come out negative.
  if (a.start != b.start) return a.start < b.start ? -1 : 1;
  if (a.end != b.end) return a.end < b.end ? -1 : 1;
  return 0;
}
