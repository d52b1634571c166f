/*
 * Enters the OstMon driver in the registry and takes it out again. Registering reads Tcpip's tag
 * and start value, settles on a tag that no other service of the group uses, adds a new tag to the
 * group's load-order list, and writes the service key, all in one transaction. Unregistering goes
 * the other way: it reads the tag from the service key, removes it from the list and then deletes
 * the key. The list is rewritten only after it was read and parsed whole, so an unreadable one is
 * never replaced.
 */
#include "core/config/app_engine_service.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "core/config/load_order.h"
#include "core/util/registry_values.h"
#include "platform/base/crt.h"
#include "platform/registry/transaction.h"

using platform::RegKey;
using platform::RegRoot;

bool CreateServiceKey(std::string_view path, RegKey* key) {
  return RegKey::Create(RegRoot::kLocalMachine, path, platform::kKeyWrite, nullptr, key, nullptr) ==
         platform::kSuccess;
}

void WriteMultiSz(const RegKey& key, std::string_view name, std::string_view text) {
  // The text's own NUL must be added by hand, as a std::string's size does not count it: "Tcpip"
  // is stored as 7 bytes.
  std::string bytes(text);
  bytes.push_back('\0');
  bytes.push_back('\0');
  key.SetValue(name, platform::kRegMultiSz, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

namespace {

// The highest tag of the PNP_TDI services other than OstMon, at least 2,
// and whether any of them uses `own_tag`.
std::uint32_t HighestGroupTag(std::optional<std::uint32_t> own_tag, bool* own_tag_taken) {
  *own_tag_taken = false;
  // Starting at 2 means that a new tag is at least 3, even when no other service of the group has
  // a tag.
  std::uint32_t highest = 2;
  RegKey services;
  if (RegKey::Open(RegRoot::kLocalMachine, kServicesKey, platform::kKeyRead, &services) != platform::kSuccess)
    return highest;
  std::string name;
  for (std::uint32_t i = 0; services.EnumSubKey(i, &name) == platform::kSuccess; ++i) {
    // OstMon's own entry must not count, or its tag would look taken on every later run and be
    // replaced by a new one.
    if (platform::EqualsNoCase(name, "OstMon")) continue;
    RegKey service;
    if (services.OpenSubKey(name, platform::kKeyRead, &service) != platform::kSuccess) continue;
    if (ReadRegString(service, "Group", "") != kLoadOrderGroup) continue;
    // A service without a Tag reads as 0 and so cannot raise the maximum.
    const std::uint32_t tag = ReadRegDword(service, "Tag", 0);
    if (own_tag && tag == *own_tag) *own_tag_taken = true;
    highest = std::max(highest, tag);
  }
  return highest;
}

// The stored load-order list, or nothing when it cannot be read whole
// within the read limit or is damaged.
std::optional<std::vector<std::uint32_t>> ReadLoadOrder(const RegKey& list_key) {
  std::array<std::uint8_t, kLoadOrderReadLimit> buffer{};
  std::uint32_t size = buffer.size();
  // A list longer than the buffer makes the query fail, so a cut-off list is never parsed and
  // written back short.
  if (list_key.QueryValue(kLoadOrderGroup, nullptr, buffer.data(), &size) != platform::kSuccess)
    return std::nullopt;
  return ParseLoadOrder(std::span(buffer.data(), size));
}

void WriteLoadOrder(const RegKey& list_key, const std::vector<std::uint32_t>& tags) {
  std::vector<std::uint8_t> bytes = FormatLoadOrder(tags);
  list_key.SetValue(kLoadOrderGroup, platform::kRegBinary, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Gives the tag OstMon is to use and, when that tag is new, also puts it into the load-order list.
// A tag that is kept returns early and leaves the list as it is.
std::uint32_t ChooseOwnTag(std::uint32_t tcpip_tag) {
  std::optional<std::uint32_t> own_tag;
  {
    RegKey existing;
    if (RegKey::Open(RegRoot::kLocalMachine, kAppEngineServiceKey, platform::kKeyRead, &existing) ==
        platform::kSuccess) {
      // Asks only whether the value exists: ReadRegDword's default would make a missing Tag look
      // like a stored tag of 0.
      std::uint32_t size = 0;
      if (existing.QueryValue("Tag", nullptr, nullptr, &size) == platform::kSuccess)
        own_tag = ReadRegDword(existing, "Tag", 0);
    }
  }
  bool taken = false;
  const std::uint32_t highest = HighestGroupTag(own_tag, &taken);
  if (own_tag && !taken) return *own_tag;

  RegKey list_key;
  std::optional<std::vector<std::uint32_t>> tags;
  if (RegKey::Open(RegRoot::kLocalMachine, kGroupOrderListKey,
                   platform::kKeyQueryValue | platform::kKeyCreateSubKey | platform::kKeySetValue,
                   &list_key) == platform::kSuccess)
    tags = ReadLoadOrder(list_key);
  // Without a usable list the tag only has to be above those of the group's services, and nothing
  // is written to the list.
  if (!tags) return highest + 1;
  std::uint32_t tag = highest + 1;
  // Listed tags count too, since the list can hold tags that no service key shows. With a highest
  // service tag of 5 and a list of 1, 3 and 7, tag goes from 6 to 7 here and ends as 8.
  for (std::uint32_t listed : *tags) tag = std::max(tag, listed);
  tag += 1;
  InsertTagAfter(&*tags, tcpip_tag, tag);
  WriteLoadOrder(list_key, *tags);
  return tag;
}

}  // namespace

bool RegisterAppEngineDriver() {
  // The new tag goes into the load-order list and into the service key in
  // one commit: a run killed between the two would leave a tag in the list
  // that no service owns, and the next run would add another one.
  platform::Transaction transaction(RegRoot::kLocalMachine);
  // Each return before Commit gives up the transaction, together with a list that ChooseOwnTag may
  // already have changed.
  if (transaction.status() != platform::kSuccess) return false;
  RegKey tcpip;
  if (RegKey::Open(RegRoot::kLocalMachine, kTcpipServiceKey, platform::kKeyRead, &tcpip) != platform::kSuccess)
    return false;
  const std::uint32_t tcpip_tag = ReadRegDword(tcpip, "Tag", 1);
  const std::uint32_t tcpip_start = ReadRegDword(tcpip, "Start", 1);
  const std::uint32_t own_tag = ChooseOwnTag(tcpip_tag);

  RegKey key;
  if (!CreateServiceKey(kAppEngineServiceKey, &key)) return false;
  WriteRegString(key, "Description", "Norvane Vudizevi Zadozazo Application Engine");
  WriteRegString(key, "DisplayName", "Norvane Application Engine");
  WriteRegDword(key, "ErrorControl", 1);
  WriteRegString(key, "Group", kLoadOrderGroup);
  WriteMultiSz(key, "DependOnService", "Tcpip");
  WriteRegString(key, "ImagePath", "System32\\DRIVERS\\ostmon.sys");
  // OstMon takes Tcpip's start value so that both start in the same phase; the order of tags
  // within a group decides nothing between drivers of different phases.
  WriteRegDword(key, "Start", tcpip_start);
  WriteRegDword(key, "Tag", own_tag);
  WriteRegDword(key, "Type", 1);
  return transaction.Commit() == platform::kSuccess;
}

void UnregisterAppEngineDriver() {
  RegKey services;
  if (RegKey::Open(RegRoot::kLocalMachine, kServicesKey, platform::kKeyAllAccess, &services) != platform::kSuccess)
    return;
  RegKey own;
  if (services.OpenSubKey("OstMon", platform::kKeyRead, &own) != platform::kSuccess) return;
  std::uint32_t size = 0;
  // The tag is known only from the service key, so the list has to be put in order before the key
  // is deleted.
  if (own.QueryValue("Tag", nullptr, nullptr, &size) == platform::kSuccess) {
    const std::uint32_t tag = ReadRegDword(own, "Tag", 0);
    RegKey list_key;
    if (RegKey::Open(RegRoot::kLocalMachine, kGroupOrderListKey,
                     platform::kKeyQueryValue | platform::kKeySetValue, &list_key) == platform::kSuccess) {
      std::optional<std::vector<std::uint32_t>> tags = ReadLoadOrder(list_key);
      if (tags && RemoveTag(&*tags, tag)) WriteLoadOrder(list_key, *tags);
    }
  }
  // Closed first, so that this function holds no open handle to the key it deletes.
  own.Close();
  services.DeleteTree("OstMon");
}

