#include "core/config/zones.h"

#include "core/config/config_keys.h"
#include "core/config/list_keys.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "platform/registry/snapshot.h"
#include "platform/registry/transaction.h"

using platform::RegKey;
using platform::RegRoot;

platform::CriticalSection ZonesLock;

bool ReadZones(std::vector<CZone>* zones) {
  // One committed state for the whole read, whoever rewrites the list.
  platform::ReadSnapshot snapshot(RegRoot::kLocalMachine);
  zones->clear();
  RegKey list;
  if (RegKey::Open(RegRoot::kLocalMachine, kZonesKey, platform::kKeyRead, &list) != platform::kSuccess)
    return false;
  const std::uint32_t count = ReadRegDword(list, "Num", 0);
  zones->resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    RegKey entry;
    if (list.OpenSubKey(EntryKeyName(i), platform::kKeyRead, &entry) != platform::kSuccess) continue;
    CZone& zone = (*zones)[i];
    zone.name = ReadRegString(entry, "Name", "");
    zone.start = ParseIpAddress(ReadRegString(entry, "Start", "0.0.0.0"));
    zone.end = ParseIpAddress(ReadRegString(entry, "End", "0.0.0.0"));
  }
  return true;
}

bool WriteZones(std::span<CZone> zones, int old_count) {
  std::lock_guard guard(ZonesLock);
  // The last zone of a name wins; names compare with case.
  for (std::size_t s = zones.size(); s-- > 1;) {
    if (zones[s].name.empty()) continue;
    for (std::size_t k = 0; k < s; ++k)
      if (zones[k].name == zones[s].name) zones[k].name.clear();
  }

  AllUsersSecurity security;
  platform::Transaction transaction(RegRoot::kLocalMachine);
  if (transaction.status() != platform::kSuccess) return false;
  DeleteEntryKeys(kZonesKey, old_count);
  RegKey list;
  if (RegKey::Create(RegRoot::kLocalMachine, kZonesKey, platform::kKeyWrite, security.attributes(), &list,
                     nullptr) != platform::kSuccess)
    return false;
  std::uint32_t written = 0;
  for (const CZone& zone : zones) {
    if (zone.name.empty()) continue;
    RegKey entry;
    if (list.CreateSubKey(EntryKeyName(written), platform::kKeyWrite, security.attributes(), &entry,
                          nullptr) != platform::kSuccess)
      continue;
    WriteRegString(entry, "Name", zone.name);
    WriteRegString(entry, "Start", FormatIpAddress(zone.start));
    WriteRegString(entry, "End", FormatIpAddress(zone.end));
    ++written;
  }
  WriteRegDword(list, "Num", written);
  return transaction.Commit() == platform::kSuccess;
}

int CompareZones(const CZone& a, const CZone& b) {
  // std::string compares its bytes as unsigned characters.
  if (int by_name = a.name.compare(b.name); by_name != 0) return by_name < 0 ? -1 : 1;
  if (a.start != b.start) return a.start < b.start ? -1 : 1;
  if (a.end != b.end) return a.end < b.end ? -1 : 1;
  return 0;
}
