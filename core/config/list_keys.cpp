#include "core/config/list_keys.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/util/registry_values.h"
#include "platform/base/crt.h"
#include "platform/registry/transaction.h"

using platform::RegKey;

namespace {

// The index of an entry key name: the decimal form EntryKeyName gives,
// without sign or leading zeros. False for any other name.
bool EntryIndexOf(std::string_view name, std::uint32_t* index) {
  if (name.empty() || name.size() > 10) return false;
  if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  if (name.size() > 1 && name[0] == '0') return false;
  const std::uint64_t value = std::stoull(std::string(name));
  if (value > 0xFFFFFFFFu) return false;
  *index = static_cast<std::uint32_t>(value);
  return true;
}

// The indices of the existing entry keys of `list` from `from` up to below
// `limit`, in increasing order. Walks the keys that exist, never every
// index.
std::vector<std::uint32_t> ExistingEntries(const RegKey& list, std::uint32_t from, std::uint64_t limit) {
  std::vector<std::uint32_t> indices;
  std::string name;
  for (std::uint32_t i = 0; list.EnumSubKey(i, &name) == platform::kSuccess; ++i) {
    std::uint32_t index = 0;
    if (EntryIndexOf(name, &index) && index >= from && index < limit) indices.push_back(index);
  }
  std::sort(indices.begin(), indices.end());
  return indices;
}

}  // namespace

std::string EntryKeyName(std::uint32_t index) { return std::to_string(index); }

ListWalk WalkEntries(const RegKey& list, std::uint32_t from, platform::RegAccess access,
                     StandInBudget* budget, const std::function<bool(std::uint32_t, RegKey*)>& visit) {
  return WalkEntriesBelow(list, ReadRegDword(list, "Num", 0), from, access, budget, visit);
}

ListWalk WalkEntriesBelow(const RegKey& list, std::uint32_t num, std::uint32_t from,
                          platform::RegAccess access, StandInBudget* budget,
                          const std::function<bool(std::uint32_t, RegKey*)>& visit) {
  ListWalk walk;
  walk.num = num;
  // The usual list: every key there, walked by index, one open each.
  std::uint32_t index = from;
  RegKey entry;
  for (; index < walk.num; ++index) {
    if (list.OpenSubKey(EntryKeyName(index), access, &entry) != platform::kSuccess) break;
    ++walk.keys;
    if (budget != nullptr) budget->AddKeys(1);
    if (!visit(index, &entry)) return walk;
  }
  if (index >= walk.num) return walk;

  // A key is missing: from here on the walk goes by the keys that exist,
  // and the indices between them are stand-ins while the budget lasts.
  walk.dense = false;
  const std::vector<std::uint32_t> existing = ExistingEntries(list, index, walk.num);
  if (budget != nullptr) budget->AddKeys(static_cast<std::uint32_t>(existing.size()));
  // Stand-ins for the missing indices from `next` up to `end`; false when
  // `visit` ended the walk.
  std::uint32_t next = index;
  auto stand_ins_up_to = [&](std::uint32_t end) {
    for (; next < end && budget != nullptr && budget->Take(); ++next) {
      ++walk.stand_ins;
      if (!visit(next, nullptr)) return false;
    }
    return true;
  };
  for (std::uint32_t key_index : existing) {
    if (!stand_ins_up_to(key_index)) return walk;
    next = key_index + 1;
    if (list.OpenSubKey(EntryKeyName(key_index), access, &entry) == platform::kSuccess) {
      ++walk.keys;
      if (!visit(key_index, &entry)) return walk;
    } else if (budget != nullptr && budget->Take()) {
      // Seen but not opened (the access refused): as a missing key.
      ++walk.stand_ins;
      if (!visit(key_index, nullptr)) return walk;
    }
  }
  stand_ins_up_to(walk.num);
  return walk;
}

bool FindEntry(const RegKey& list, platform::RegAccess access,
               const std::function<bool(const RegKey&)>& matches, RegKey* entry) {
  bool found = false;
  WalkEntries(list, 0, access, nullptr, [&](std::uint32_t, RegKey* candidate) {
    if (!matches(*candidate)) return true;
    *entry = std::move(*candidate);
    found = true;
    return false;
  });
  return found;
}

bool IsDenseList(const RegKey& list) {
  return WalkEntries(list, 0, platform::kKeyRead, nullptr, [](std::uint32_t, RegKey*) { return true; }).dense;
}

std::uint32_t AppendIndex(const RegKey& list) {
  const std::uint32_t num = ReadRegDword(list, "Num", 0);
  if (num == 0) return 0;
  // The usual list: its last entry key is there.
  RegKey last;
  if (list.OpenSubKey(EntryKeyName(num - 1), platform::kKeyRead, &last) == platform::kSuccess) return num;
  const std::vector<std::uint32_t> existing = ExistingEntries(list, 0, num);
  return existing.empty() ? 0 : existing.back() + 1;
}

bool ListRewrite::AddEntry(RegKey* entry) {
  const std::string name = EntryKeyName(count_);
  const platform::Status removed = list_.DeleteTree(name);
  if (removed != platform::kSuccess && removed != platform::kErrorFileNotFound) return false;
  if (list_.CreateSubKey(name, platform::kKeyWrite, security_, entry, nullptr) != platform::kSuccess)
    return false;
  ++count_;
  return true;
}

bool ListRewrite::KeepEntry(RegKey* entry) {
  if (list_.CreateSubKey(EntryKeyName(count_), platform::kKeyRead | platform::kKeyWrite | platform::kDelete,
                         security_, entry, nullptr) != platform::kSuccess)
    return false;
  ++count_;
  return true;
}

bool RemoveOtherValues(const RegKey& key, std::span<const std::string_view> keep) {
  platform::RegKeyInfo info;
  if (key.QueryInfo(&info) != platform::kSuccess) return false;
  // The usual case: the key holds exactly the values just written.
  if (info.values == keep.size()) return true;
  auto kept = [&](std::string_view name) {
    return std::any_of(keep.begin(), keep.end(),
                       [&](std::string_view kept_name) { return platform::EqualsNoCase(kept_name, name); });
  };
  std::vector<std::string> doomed;
  std::string name;
  for (std::uint32_t i = 0; key.EnumValue(i, &name, nullptr, nullptr) == platform::kSuccess; ++i)
    if (!kept(name)) doomed.push_back(name);
  for (const std::string& value : doomed)
    if (key.DeleteValue(value) != platform::kSuccess) return false;
  return true;
}

bool RemoveOtherSubKeys(const RegKey& key, std::uint32_t keep) {
  platform::RegKeyInfo info;
  if (key.QueryInfo(&info) != platform::kSuccess) return false;
  if (info.sub_keys == 0) return true;
  std::vector<std::string> doomed;
  std::string name;
  for (std::uint32_t i = 0; key.EnumSubKey(i, &name) == platform::kSuccess; ++i) {
    std::uint32_t index = 0;
    if (!EntryIndexOf(name, &index) || index >= keep) doomed.push_back(name);
  }
  for (const std::string& sub_key : doomed)
    if (key.DeleteTree(sub_key) != platform::kSuccess) return false;
  return true;
}

bool RewriteList(platform::NamedCriticalSection& lock, std::string_view list_path, int /*old_key_count*/,
                 const std::function<bool(ListRewrite&)>& write_entries) {
  std::lock_guard guard(lock);
  if (lock.HeldByThisProcessOnly()) return false;
  AllUsersSecurity security;
  platform::Transaction transaction(platform::RegRoot::kLocalMachine);
  if (transaction.status() != platform::kSuccess) return false;
  RegKey list;
  if (RegKey::Create(platform::RegRoot::kLocalMachine, list_path,
                     platform::kKeyRead | platform::kKeyWrite | platform::kDelete, security.attributes(),
                     &list, nullptr) != platform::kSuccess)
    return false;

  // The old entries stay until the new ones are written, so that a writer
  // may keep them in place (KeepEntry); AddEntry clears each it takes.
  ListRewrite rewrite(list, security.attributes());
  if (!write_entries(rewrite)) return false;
  // Every entry key the new list does not take goes, whatever the caller's
  // old count or a damaged Num says: keys past the old Num too, so the list
  // is dense. Walk the keys that exist rather than every index: a damaged
  // Num of 0xFFFFFFFF must not cost four billion lookups.
  for (std::uint32_t index : ExistingEntries(list, rewrite.count(), std::uint64_t{1} << 32))
    if (list.DeleteTree(EntryKeyName(index)) != platform::kSuccess) return false;
  if (WriteRegDword(list, "Num", rewrite.count()) != platform::kSuccess) return false;
  return transaction.Commit() == platform::kSuccess;
}
