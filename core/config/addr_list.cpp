/*
 * Moves the address list between the registry and CAddrSpec records. Loading reads one snapshot
 * and does not take AddrListLock, so a caller that means to change the list holds the lock itself
 * from load to save. Saving gives the zone records their current ranges and then replaces the
 * whole list; the key count from the load tells it which old entry keys to remove.
 */
#include "core/config/addr_list.h"

#include <mutex>

#include "core/config/config_keys.h"
#include "core/config/list_keys.h"
#include "core/config/rule_address_registry.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "platform/registry/snapshot.h"

using platform::RegKey;
using platform::RegRoot;

platform::NamedCriticalSection AddrListLock("AddrListLock");

namespace {

void ReadAddrEntry(const RegKey& entry, CAddrSpec* address) {
  address->kind = static_cast<std::uint8_t>(ReadRegDword(entry, "Type", 0));
  switch (address->kind) {
    case kAddrSingle:
    case kAddrRange:
      break;
    case kAddrZone:
      address->zone_name = ReadRegString(entry, "Zone", "");
      return;
    case kAddrHostName:
      address->host_name = ReadRegString(entry, "Name", "");
      // A host name goes on to its stored Start and End, unlike a zone, whose range is taken anew
      // from the zone when the list is saved.
      break;
    default:
      return;
  }
  address->start = ParseIpAddress(ReadRegString(entry, "Start", "0.0.0.0"));
  address->end = ParseIpAddress(ReadRegString(entry, "End", "0.0.0.0"));
}

}  // namespace

bool LoadAddrList(std::vector<CAddrSpec>* list, int* key_count) {
  // One committed state for the whole read, whoever rewrites the list.
  platform::ReadSnapshot snapshot(RegRoot::kLocalMachine);
  list->clear();
  *key_count = 0;
  RegKey key;
  if (RegKey::Open(RegRoot::kLocalMachine, kAddrsKey, platform::kKeyRead, &key) != platform::kSuccess)
    return false;
  StandInBudget budget;
  WalkEntries(key, 0, platform::kKeyRead, &budget, [&](std::uint32_t, RegKey* entry) {
    CAddrSpec& address = list->emplace_back();  // a missing entry key reads as a new record
    if (entry != nullptr) ReadAddrEntry(*entry, &address);
    return true;
  });
  *key_count = static_cast<int>(list->size());
  return true;
}

bool SaveAddrList(std::span<CAddrSpec> list, int old_key_count) {
  std::lock_guard guard(AddrListLock);
  std::vector<CZone> zones;
  // Read ahead of the rewrite: by the lock order no store lock may be taken once a registry
  // transaction is open on this thread.
  ReadZones(&zones);
  for (CAddrSpec& address : list)
    if (address.kind == kAddrZone) address.SetZone(std::string(address.zone_name), zones);

  return RewriteList(AddrListLock, kAddrsKey, old_key_count, [&](ListRewrite& rewrite) {
    for (const CAddrSpec& address : list) {
      RegKey entry;
      if (!rewrite.AddEntry(&entry) || !WriteAddrSide(entry, address, kAddrListValueNames)) return false;
    }
    return true;
  });
}
