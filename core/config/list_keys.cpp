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

// The indices of the existing entry keys of `list` below `limit`, in
// increasing order. Walks the keys that exist, never every index.
std::vector<std::uint32_t> ExistingEntries(const RegKey& list, std::uint32_t limit) {
  std::vector<std::uint32_t> indices;
  std::string name;
  for (std::uint32_t i = 0; list.EnumSubKey(i, &name) == platform::kSuccess; ++i) {
    std::uint32_t index = 0;
    if (EntryIndexOf(name, &index) && index < limit) indices.push_back(index);
  }
  std::sort(indices.begin(), indices.end());
  return indices;
}

bool KeyExists(const RegKey& list, std::uint32_t index) {
  RegKey entry;
  return list.OpenSubKey(EntryKeyName(index), platform::kKeyRead, &entry) == platform::kSuccess;
}

}  // namespace

std::string EntryKeyName(std::uint32_t index) { return std::to_string(index); }

std::uint32_t ReadEntryCount(const RegKey& list) {
  const std::uint32_t stored = ReadRegDword(list, "Num", 0);
  if (stored == 0) return 0;
  // The usual list: its last entry key is there, so Num stands.
  if (KeyExists(list, stored - 1)) return stored;
  const std::vector<std::uint32_t> existing = ExistingEntries(list, stored);
  return existing.empty() ? 0 : existing.back() + 1;
}

bool FindEntry(const RegKey& list, platform::RegAccess access,
               const std::function<bool(const RegKey&)>& matches, RegKey* entry) {
  bool found = false;
  VisitEntries(list, 0, access, [&](std::uint32_t, RegKey& candidate) {
    if (!matches(candidate)) return true;
    *entry = std::move(candidate);
    found = true;
    return false;
  });
  return found;
}

std::uint32_t VisitEntries(const RegKey& list, std::uint32_t from, platform::RegAccess access,
                           const std::function<bool(std::uint32_t, RegKey&)>& visit) {
  const std::uint32_t count = ReadEntryCount(list);
  if (from >= count) return count;
  // A range with no more indices than keys is walked by index; a sparse one
  // by the keys it has, so a lone high key costs one step, not billions. A
  // short range needs no count of the keys (which costs one step per key).
  constexpr std::uint32_t kShortRange = 64;
  platform::RegKeyInfo info;
  const bool dense = count - from <= kShortRange ||
                     (list.QueryInfo(&info) == platform::kSuccess && count - from <= info.sub_keys);
  std::vector<std::uint32_t> indices;
  if (!dense) {
    indices = ExistingEntries(list, count);
    indices.erase(indices.begin(), std::lower_bound(indices.begin(), indices.end(), from));
  }
  const std::uint32_t steps = dense ? count - from : static_cast<std::uint32_t>(indices.size());
  for (std::uint32_t step = 0; step < steps; ++step) {
    const std::uint32_t index = dense ? from + step : indices[step];
    RegKey candidate;
    if (list.OpenSubKey(EntryKeyName(index), access, &candidate) != platform::kSuccess) continue;
    if (!visit(index, candidate)) break;
  }
  return count;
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

bool RewriteList(platform::NamedCriticalSection& lock, std::string_view list_path, int old_key_count,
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

  const std::uint32_t doomed_below =
      std::max(static_cast<std::uint32_t>(std::max(old_key_count, 0)), ReadRegDword(list, "Num", 0));
  // The old entries stay until the new ones are written, so that a writer
  // may keep them in place (KeepEntry); AddEntry clears each it takes.
  ListRewrite rewrite(list, security.attributes());
  if (!write_entries(rewrite)) return false;
  // Walk the keys that exist rather than every index below the count: a
  // damaged Num of 0xFFFFFFFF must not cost four billion lookups.
  for (std::uint32_t index : ExistingEntries(list, doomed_below))
    if (index >= rewrite.count() && list.DeleteTree(EntryKeyName(index)) != platform::kSuccess) return false;
  if (WriteRegDword(list, "Num", rewrite.count()) != platform::kSuccess) return false;
  return transaction.Commit() == platform::kSuccess;
}
