#include "core/config/addr_list.h"

#include "core/config/config_keys.h"
#include "core/config/list_keys.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "platform/registry/snapshot.h"
#include "platform/registry/transaction.h"

using platform::RegKey;
using platform::RegRoot;

platform::CriticalSection AddrListLock;

bool LoadAddrList(std::vector<CAddrSpec>* list, int* key_count) {
  // One committed state for the whole read, whoever rewrites the list.
  platform::ReadSnapshot snapshot(RegRoot::kLocalMachine);
  list->clear();
  *key_count = 0;
  RegKey key;
  if (RegKey::Open(RegRoot::kLocalMachine, kAddrsKey, platform::kKeyRead, &key) != platform::kSuccess)
    return false;
  const std::uint32_t count = ReadRegDword(key, "Num", 0);
  list->resize(count);
  *key_count = static_cast<int>(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    RegKey entry;
    if (key.OpenSubKey(EntryKeyName(i), platform::kKeyRead, &entry) != platform::kSuccess) continue;
    CAddrSpec& address = (*list)[i];
    address.kind = static_cast<std::uint8_t>(ReadRegDword(entry, "Type", 0));
    switch (address.kind) {
      case kAddrSingle:
      case kAddrRange:
        break;
      case kAddrZone:
        address.zone_name = ReadRegString(entry, "Zone", "");
        continue;
      case kAddrHostName:
        address.host_name = ReadRegString(entry, "Name", "");
        break;
      default:
        continue;
    }
    address.start = ParseIpAddress(ReadRegString(entry, "Start", "0.0.0.0"));
    address.end = ParseIpAddress(ReadRegString(entry, "End", "0.0.0.0"));
  }
  return true;
}

bool SaveAddrList(std::span<CAddrSpec> list, int old_key_count) {
  std::lock_guard guard(AddrListLock);
  std::vector<CZone> zones;
  ReadZones(&zones);
  for (CAddrSpec& address : list)
    if (address.kind == kAddrZone) address.SetZone(std::string(address.zone_name), zones);

  AllUsersSecurity security;
  platform::Transaction transaction(RegRoot::kLocalMachine);
  if (transaction.status() != platform::kSuccess) return false;
  DeleteEntryKeys(kAddrsKey, old_key_count);
  RegKey key;
  if (RegKey::Create(RegRoot::kLocalMachine, kAddrsKey, platform::kKeyWrite, security.attributes(), &key,
                     nullptr) != platform::kSuccess)
    return false;
  WriteRegDword(key, "Num", static_cast<std::uint32_t>(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const CAddrSpec& address = list[i];
    RegKey entry;
    if (key.CreateSubKey(EntryKeyName(static_cast<std::uint32_t>(i)), platform::kKeyWrite,
                         security.attributes(), &entry, nullptr) != platform::kSuccess)
      continue;
    WriteRegDword(entry, "Type", address.kind);
    switch (address.kind) {
      case kAddrSingle:
        WriteRegString(entry, "Start", FormatIpAddress(address.start));
        WriteRegString(entry, "End", FormatIpAddress(address.start));
        break;
      case kAddrRange:
        WriteRegString(entry, "Start", FormatIpAddress(address.start));
        WriteRegString(entry, "End", FormatIpAddress(address.end));
        break;
      case kAddrZone:
        WriteRegString(entry, "Zone", address.zone_name);
        WriteRegString(entry, "Start", FormatIpAddress(address.start));
        WriteRegString(entry, "End", FormatIpAddress(address.end));
        break;
      case kAddrHostName:
        WriteRegString(entry, "Name", address.host_name);
        WriteRegString(entry, "Start", FormatIpAddress(address.start));
        WriteRegString(entry, "End", FormatIpAddress(address.end));
        break;
      default:
        break;
    }
  }
  return transaction.Commit() == platform::kSuccess;
}
