// The in-memory mirror of one open hive: the committed tree readers see,
// caught up when another process has committed, published to lock-free
// readers through a per-thread find cache, and the trees threads pin with
// read snapshots. Internal to platform/registry; one per Hive.
//
// Thread rules: the mirror holds no lock of its own. It shares the hive's
// lock (given at construction); members named ...Locked are called holding
// it, CountOwnCommit, RenewView and BeginSnapshot take it. The lock-free
// members (CachedFind, FindPinned, SnapshotTree, PinnedTree and the writer
// flags) read only atomics, trees that are never changed once published,
// and the calling thread's own pins. A published tree is never changed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/status.h"
#include "platform/registry/change_counter.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/key_tree.h"

namespace platform {

// Per-thread records of the mirror (see HiveMirror's members).
namespace hive_mirror_detail {
// A tree this thread pinned with a read snapshot.
struct PinnedView {
  std::uint64_t serial;
  std::shared_ptr<const KeyTree> tree;
  int depth;
  std::uint64_t pin;  // tells this thread's pins apart (see FindPinned)
};
// The node of the key this thread opened or read last in a pin: a pinned
// tree never changes, and a pin's number is never used again.
struct PinnedFind {
  std::uint64_t pin = 0;
  std::int64_t key = 0;
  const KeyNode* node = nullptr;
};
}  // namespace hive_mirror_detail

class HiveMirror {
 public:
  // `store` and `counter` are the hive's, already open; `lock` is the
  // hive's lock (see above). All three outlive the mirror.
  HiveMirror(HiveStore& store, ChangeCounter& counter, std::mutex& lock);
  HiveMirror(const HiveMirror&) = delete;
  HiveMirror& operator=(const HiveMirror&) = delete;

  // Loads the root key and publishes it as the committed state; later keys
  // are loaded when they are first read.
  Status StartLocked();

  // The committed state, read holding the lock; replaced (never changed)
  // by the members below.
  const std::shared_ptr<const KeyTree>& committed() const { return committed_; }

  // Catches the committed tree up when the shared counter moved.
  Status RefreshLocked();
  // Catches the committed tree up with the last commit and loads the key
  // `id` into it (all keys when `whole`), publishing the result.
  Status LoadLocked(std::int64_t id, bool whole = false);
  // Loads the key `id` that a read met unloaded: one by one at first, the
  // whole hive once a process has loaded many keys that way.
  Status LoadForReadLocked(std::int64_t id);
  // For a key open whose walk met a key not loaded yet: catches up and
  // loads the key reached from `from` through `parts` alone, found by the
  // database's index at the same commit, rather than each key on the way
  // with all its sub-keys (a short-lived reader of one value pays for one
  // key). *id is that key, or 0 when the path leads nowhere (or the hive
  // was loaded whole instead, as LoadForReadLocked does once many keys
  // were loaded); the caller then walks the tree again.
  Status LoadPathForReadLocked(std::int64_t from, const std::vector<std::string_view>& parts,
                               std::int64_t* id);
  // Catches the committed tree up with the database's last commit,
  // whatever the counter says, and makes it complete; a transaction calls
  // it holding the database's write lock.
  Status CatchUpLocked();
  // The same for one write outside a transaction, which reads only the
  // keys on the walk from `from` through `parts`: loads those (each key on
  // the way, as far as the path exists) rather than the whole hive.
  Status CatchUpPathLocked(std::int64_t from, const std::vector<std::string_view>& parts);
  // After this process committed on top of commit `base_seq`: brings the
  // committed tree to the new commit with `apply` unless a reader already
  // read it, and counts the commit. Takes the lock.
  void CountOwnCommit(std::int64_t base_seq, const std::function<void(KeyTree*)>& apply);

  // The thread that holds the hive's transaction, if any: its reads go to
  // its own working tree, never to the cache or a pin. Set and cleared by
  // that thread only, holding the lock.
  void SetWriterLocked() {
    writer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    writing_.store(true, std::memory_order_relaxed);
  }
  void ClearWriterLocked() {
    writer_.store(std::thread::id(), std::memory_order_relaxed);
    writing_.store(false, std::memory_order_relaxed);
  }
  // Whether the calling thread holds the transaction; no lock needed, as
  // only that thread sets itself as the writer.
  bool ThisThreadWrites() const {
    return writing_.load(std::memory_order_relaxed) &&
           writer_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

  // Finds `key` in the committed tree without the lock when this thread's
  // cached view is still current (*node null: no such key). False when the
  // caller must take the locked path (a transaction, a pin, a key not
  // loaded, a failed reload).
  bool CachedFind(std::int64_t key, const KeyNode** node);
  // Finds `key` in the tree this thread pinned, without the lock (*node
  // null: no such key). False when the thread has no pin on the hive or
  // reads its own transaction.
  bool FindPinned(std::int64_t key, const KeyNode** node) const;
  // The tree this thread pinned when it has no transaction of its own on
  // the hive: read without the lock. *pin, when given, is set to the pin's
  // number.
  const KeyTree* SnapshotTree(std::uint64_t* pin = nullptr) const {
    if (pinned_count_ == 0 || ThisThreadWrites()) return nullptr;
    return PinnedTree(pin);
  }
  // The tree this thread pinned, or null; *pin as above.
  const KeyTree* PinnedTree(std::uint64_t* pin = nullptr) const;
  // The node of `key` in the tree of pin `pin`, for a key opened from: a
  // list reader opens the entries of a list and the keys of each entry in
  // turn, so the two keys opened from last are found without a lookup.
  static const KeyNode* FindOpenedFrom(const KeyTree& tree, std::uint64_t pin, std::int64_t key);
  // Records the key just opened in pin `pin`, so the reads of its values
  // that follow find it without a lookup.
  static void NoteOpened(std::uint64_t pin, const KeyNode* node) {
    last_pinned_find_ = PinnedFind{pin, node->id, node};
  }

  // Read snapshots of the calling thread; see snapshot.h. Every successful
  // BeginSnapshot is matched by one EndSnapshot.
  Status BeginSnapshot();
  void EndSnapshot();

 private:
  // Hands `tree` to readers as the committed state reflecting counter
  // value `seen`.
  void PublishLocked(std::shared_ptr<const KeyTree> tree, std::uint64_t seen);
  void NoteOwnCommitLocked();
  // Publishes `tree`, caught up under the write lock from the committed
  // tree of commit `seq`.
  void PublishCaughtUpLocked(std::shared_ptr<const KeyTree> tree, std::int64_t seq);
  [[gnu::noinline]] bool RenewView(std::uint64_t* serial, std::uint64_t* generation,
                                   std::shared_ptr<const KeyTree>* tree);

  // The views this thread has pinned, by mirror serial; pinned_count_ lets
  // the hot read path see "none" with one load.
  using PinnedView = hive_mirror_detail::PinnedView;
  using PinnedFind = hive_mirror_detail::PinnedFind;
  static inline thread_local std::vector<PinnedView> pinned_views_;
  static inline thread_local std::size_t pinned_count_ = 0;
  static inline thread_local std::uint64_t last_pin_ = 0;
  static inline thread_local PinnedFind last_pinned_find_;

  HiveStore& store_;
  ChangeCounter& counter_;
  std::mutex& lock_;
  const std::uint64_t serial_;  // tells mirrors apart in per-thread caches
  // The committed state and the counter value it reflects. Changed only
  // under the lock through PublishLocked, which brackets the change with
  // generation_ (odd while changing) so readers can check a cached tree
  // without the lock.
  std::shared_ptr<const KeyTree> committed_;
  int key_loads_ = 0;  // keys loaded one by one so far; lock
  std::atomic<std::uint64_t> seen_count_{0};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> writing_{false};  // a thread of ours holds a transaction
  std::atomic<std::thread::id> writer_{};
};

inline bool HiveMirror::CachedFind(std::int64_t key, const KeyNode** node) {
  // Per thread: the last committed tree used, kept alive by the thread,
  // and the last key looked up in it (reads come in runs over the values
  // of one key).
  struct CachedView {
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    std::shared_ptr<const KeyTree> tree;
    std::int64_t key = 0;
    const KeyNode* node = nullptr;
  };
  // One view per thread: a thread that reads two hives by turns only
  // takes the locked path when it switches.
  thread_local CachedView view;
  // A pinned view answers through the locked path, which knows it.
  if (pinned_count_ != 0) return false;
  std::uint64_t generation = generation_.load(std::memory_order_acquire);
  // The view was taken under the lock, so its generation is even; if the
  // generation is the same after reading the counts, so is the tree.
  bool current = view.serial == serial_ && view.generation == generation &&
                 !writing_.load(std::memory_order_relaxed) &&
                 counter_.Load() == seen_count_.load(std::memory_order_acquire) &&
                 generation_.load(std::memory_order_relaxed) == generation;
  if (!current) {
    // Kept out of line so the check above stays small enough to inline.
    [[unlikely]] if (!RenewView(&view.serial, &view.generation, &view.tree)) return false;
    view.key = 0;  // ids start at 1
  }
  if (view.key != key) {
    const KeyNode* found = view.tree->Find(key);
    // A key a partial tree has not loaded is loaded on the locked path.
    if (found == nullptr && !view.tree->complete()) return false;
    view.key = key;
    view.node = found;
  }
  *node = view.node;
  return true;
}

inline bool HiveMirror::FindPinned(std::int64_t key, const KeyNode** node) const {
  if (pinned_count_ == 0 || ThisThreadWrites()) return false;
  PinnedFind& last = last_pinned_find_;
  for (const PinnedView& view : pinned_views_) {
    if (view.serial != serial_) continue;
    if (last.pin != view.pin || last.key != key) last = PinnedFind{view.pin, key, view.tree->Find(key)};
    *node = last.node;
    return true;
  }
  return false;
}

inline const KeyTree* HiveMirror::PinnedTree(std::uint64_t* pin) const {
  for (const PinnedView& view : pinned_views_) {
    if (view.serial != serial_) continue;
    if (pin != nullptr) *pin = view.pin;
    return view.tree.get();
  }
  return nullptr;
}

inline const KeyNode* HiveMirror::FindOpenedFrom(const KeyTree& tree, std::uint64_t pin, std::int64_t key) {
  thread_local PinnedFind parents[2];  // the one used last first
  if (parents[0].pin == pin && parents[0].key == key) return parents[0].node;
  if (parents[1].pin == pin && parents[1].key == key) {
    std::swap(parents[0], parents[1]);
  } else {
    parents[1] = parents[0];
    parents[0] = PinnedFind{pin, key, tree.Find(key)};
  }
  return parents[0].node;
}

}  // namespace platform
