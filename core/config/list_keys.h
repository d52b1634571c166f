// The frame of the list stores (address list, zones, application rules,
// network rules, and the answer counters' Cache): each keeps `Num` in its
// list key and one entry key per entry, named by the decimal index "0",
// "1", ... A reader reads the entries below ReadEntryCount; a rewrite is
// RewriteList: the store's lock, one registry Transaction, the entries
// written over the old ones, the old entry keys left over deleted, Num,
// the commit.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/util/sec_attributes.h"
#include "platform/registry/reg_key.h"
#include "platform/sync/named_mutex.h"

// The entry key name of index `index`: "0", "1", ...
std::string EntryKeyName(std::uint32_t index);

// How many entries a reader of the list key `list` reads: its stored Num,
// bounded by the highest existing entry key + 1 (0 when there is none).
// A damaged Num (0xFFFFFFFF) so costs no more than the keys that exist,
// and an entry after a missing one is still read: with Num 3 and the keys
// "0" and "2" the count is 3 and index 1 reads as the store's missing
// entry. Entries at or above Num are not counted. `list` needs
// kKeyRead.
std::uint32_t ReadEntryCount(const platform::RegKey& list);

// The first entry key of `list`, in index order below ReadEntryCount, that
// opens with `access` and satisfies `matches`; missing keys are skipped.
// The work is bounded by the entry keys that exist. False when none does.
bool FindEntry(const platform::RegKey& list, platform::RegAccess access,
               const std::function<bool(const platform::RegKey&)>& matches, platform::RegKey* entry);

// Calls `visit` with the index and key of each entry key of `list` from
// index `from` on, in index order below ReadEntryCount, that opens with
// `access`, until it returns false; missing keys are skipped. The work is
// bounded by the entry keys that exist. Returns the ReadEntryCount it
// walked to.
std::uint32_t VisitEntries(const platform::RegKey& list, std::uint32_t from, platform::RegAccess access,
                           const std::function<bool(std::uint32_t, platform::RegKey&)>& visit);

// One list rewrite in progress, handed to the store's entry writer.
class ListRewrite {
 public:
  ListRewrite(const platform::RegKey& list, const platform::SecurityAttributes* security)
      : list_(list), security_(security) {}

  // Creates the next entry key, named by count(), with KEY_WRITE and the
  // all-users security, and counts it. Whatever an earlier list left under
  // that name is removed first, so the entry holds only what the writer
  // puts in. False when the key could not be created (nothing counted).
  bool AddEntry(platform::RegKey* entry);
  // The same, but an entry key an earlier list left under that name is
  // kept with what it holds, opened with read, write and delete access: the
  // writer overwrites it in place and removes itself what the new entry
  // does not hold (RemoveOtherValues, RemoveOtherSubKeys). Values written
  // with the bytes they hold cost no write, so rewriting a list that
  // changed little costs little.
  bool KeepEntry(platform::RegKey* entry);

  // The entries added so far; the Num the rewrite stores.
  std::uint32_t count() const { return count_; }
  // For the writer's own sub-keys of an entry (rule keys, Addr, Port).
  const platform::SecurityAttributes* security() const { return security_; }

 private:
  const platform::RegKey& list_;
  const platform::SecurityAttributes* security_;
  std::uint32_t count_ = 0;
};

// Rewrites the list key `list_path` (HKEY_LOCAL_MACHINE) as one commit,
// holding `lock` throughout (it is recursive: a caller may already hold it
// from its read): a registry Transaction; the list key created with the
// all-users security when missing; `write_entries` adds the entries
// through ListRewrite::AddEntry or KeepEntry; the old entry keys below
// max(old_key_count, the stored Num) that no new entry took deleted with
// everything below them (counting the stored Num too removes entries that
// another writer added after the caller's read); `Num` = the entries
// added; the commit.
// `write_entries` returns false when it could not write an entry; then,
// as when any step fails, nothing is committed and the old list stays
// whole. Nothing is written either when another process held `lock` past
// its bound (the thread then holds it within this process only): a write
// without it could undo that process's change. True when the new list was
// committed. The caller holds no
// Transaction and only locks that come before `lock` in the stores' order.
// Deletes the values of `key` that `keep` does not name (compared without
// case); `keep` names values just written, so a key holding as many values
// as `keep` names costs one look. `key` needs kKeyRead and kKeySetValue.
// False when one could not be deleted.
bool RemoveOtherValues(const platform::RegKey& key, std::span<const std::string_view> keep);

// Deletes the sub-keys of `key` other than the entry keys "0" ..
// EntryKeyName(keep - 1), with everything below them. `key` needs kKeyRead
// and kDelete. False when one could not be deleted.
bool RemoveOtherSubKeys(const platform::RegKey& key, std::uint32_t keep);

bool RewriteList(platform::NamedCriticalSection& lock, std::string_view list_path, int old_key_count,
                 const std::function<bool(ListRewrite&)>& write_entries);
