// The frame of the list stores (port list, address list, zones, application
// rules and each entry's rule keys, network rules, and the answer counters'
// Cache): each keeps `Num` in its list key and one entry key per entry,
// named by the decimal index "0", "1", ...
//
// How a list is read (WalkEntries), for every store alike. The positions of
// a list are the indices 0 .. Num - 1, in order. An index whose entry key
// exists gives that entry. An index whose key is missing is a stand-in:
// what the store makes of a missing entry key (a new record, or nothing at
// all where the store says so), but only while the read's stand-ins stay
// within the entry keys that exist plus kStandInSlack (StandInBudget);
// past that a missing index gives nothing. Entry keys at or above Num are
// not read. An intact list, or one with a few keys missing, reads exactly
// as its Num says; a damaged Num (0xFFFFFFFF), or one lone key
// "777777777" under Num 777777778, costs a reader work and memory in
// proportion to the keys that exist, never to Num or to the highest index.
//
// How a list is written: RewriteList, with the store's lock, one registry
// Transaction, the entries written as "0" .. count - 1 over the old ones,
// the old entry keys left over deleted, Num, the commit. So the next write
// of a damaged list leaves it dense, as a reader saw it.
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

// Stand-ins a read may make beyond the entry keys that exist: enough for a
// list with a few keys missing (or an entry of Type 1 whose Num is 3) to
// read as its Num says.
inline constexpr std::uint32_t kStandInSlack = 16;

// The stand-ins one read may still make: kStandInSlack, plus one for each
// entry key the read found. A store whose read walks several lists (the
// application rules: each entry's rule keys) shares one budget across them.
class StandInBudget {
 public:
  // Counts entry keys that exist.
  void AddKeys(std::uint32_t keys) { left_ += keys; }
  // Takes one stand-in; false when the budget is spent.
  bool Take() {
    if (left_ == 0) return false;
    --left_;
    return true;
  }

 private:
  std::uint64_t left_ = kStandInSlack;
};

// What a walk saw of a list.
struct ListWalk {
  std::uint32_t num = 0;        // the stored Num
  std::uint32_t keys = 0;       // entry keys visited
  std::uint32_t stand_ins = 0;  // missing indices visited
  bool dense = true;            // every index walked had its entry key
};

// Walks the list key `list` (opened with kKeyRead) from index `from` to
// its Num - 1 as the contract above says: `visit` is called in index order
// with the index and the entry key opened with `access` for each entry key
// that exists, and with the index and null for each missing index the
// budget allows a stand-in for; with `budget` null a missing index gives
// nothing. The walk ends early when `visit` returns false. Registry calls:
// one open per index up to the first missing one; from there one look at
// each sub-key of `list` and one open per entry key. A stand-in costs no
// call. `visit` may keep (move from) the key it is handed.
ListWalk WalkEntries(const platform::RegKey& list, std::uint32_t from, platform::RegAccess access,
                     StandInBudget* budget,
                     const std::function<bool(std::uint32_t, platform::RegKey*)>& visit);
// The same for a caller that has read the list's Num itself: `num` stands
// for the stored one.
ListWalk WalkEntriesBelow(const platform::RegKey& list, std::uint32_t num, std::uint32_t from,
                          platform::RegAccess access, StandInBudget* budget,
                          const std::function<bool(std::uint32_t, platform::RegKey*)>& visit);

// The first entry key of `list`, in index order below Num, that opens with
// `access` and satisfies `matches`; missing keys are skipped. False when
// none does.
bool FindEntry(const platform::RegKey& list, platform::RegAccess access,
               const std::function<bool(const platform::RegKey&)>& matches, platform::RegKey* entry);

// True when every index below the stored Num of `list` has its entry key,
// so that a reader's positions are the entries' indices. One registry call
// per entry key.
bool IsDenseList(const platform::RegKey& list);

// The index behind the last entry key below the stored Num of `list` (0
// when there is none): where an entry added to the list goes, whatever a
// damaged Num says.
std::uint32_t AppendIndex(const platform::RegKey& list);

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

// Deletes the values of `key` that `keep` does not name (compared without
// case); `keep` names values just written, so a key holding as many values
// as `keep` names costs one look. `key` needs kKeyRead and kKeySetValue.
// False when one could not be deleted.
bool RemoveOtherValues(const platform::RegKey& key, std::span<const std::string_view> keep);

// Deletes the sub-keys of `key` other than the entry keys "0" ..
// EntryKeyName(keep - 1), with everything below them. `key` needs kKeyRead
// and kDelete. False when one could not be deleted.
bool RemoveOtherSubKeys(const platform::RegKey& key, std::uint32_t keep);

// Rewrites the list key `list_path` (HKEY_LOCAL_MACHINE) as one commit,
// holding `lock` throughout (it is recursive: a caller may already hold it
// from its read): a registry Transaction; the list key created with the
// all-users security when missing; `write_entries` adds the entries
// through ListRewrite::AddEntry or KeepEntry; every other entry key
// deleted with everything below it (the old entries past the new count,
// ones another writer added after the caller's read, and keys at or past
// the old Num that no reader saw, so the list is dense whatever
// old_key_count says); `Num` = the entries added; the commit.
// `write_entries` returns false when it could not write an entry; then,
// as when any step fails, nothing is committed and the old list stays
// whole. Nothing is written either when another process held `lock` past
// its bound (the thread then holds it within this process only): a write
// without it could undo that process's change. True when the new list was
// committed. The caller holds no Transaction and only locks that come
// before `lock` in the stores' order.
bool RewriteList(platform::NamedCriticalSection& lock, std::string_view list_path, int old_key_count,
                 const std::function<bool(ListRewrite&)>& write_entries);
