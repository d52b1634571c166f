// The mirror of one hive: loading keys on demand, catching up with other
// processes' commits, publishing the committed tree, and the read
// snapshots' pins. Thread rules in hive_mirror.h: ...Locked members run
// under the hive's lock; pins are per thread.
#include "platform/registry/hive_mirror.h"

#include <utility>

namespace platform {
namespace {

// How many keys a process loads one by one before it loads the hive whole.
constexpr int kKeyLoadsBeforeWhole = 512;

std::uint64_t NextSerial() {
  static std::atomic<std::uint64_t> serial{0};
  return ++serial;
}

}  // namespace

HiveMirror::HiveMirror(HiveStore& store, ChangeCounter& counter, std::mutex& lock)
    : store_(store), counter_(counter), lock_(lock), serial_(NextSerial()) {}

Status HiveMirror::StartLocked() {
  std::uint64_t count = counter_.Load();
  // Keys are loaded when they are first read: a short-lived reader of a
  // few values pays for those, not for the hive.
  KeyTree loaded;
  if (Status s = store_.LoadRoot(&loaded); s != kSuccess) return s;
  PublishLocked(std::make_shared<const KeyTree>(std::move(loaded)), count);
  return kSuccess;
}

Status HiveMirror::LoadLocked(std::int64_t id, bool whole) {
  // The counter before the data, as in RefreshLocked: the tree reflects at
  // least every commit counted before this load.
  std::uint64_t count = counter_.Load();
  std::shared_ptr<const KeyTree> tree = committed_;
  if (Status s = store_.CatchUp(&tree, id, whole); s != kSuccess) return s;
  if (tree != committed_) PublishLocked(std::move(tree), count);
  return kSuccess;
}

Status HiveMirror::LoadForReadLocked(std::int64_t id) {
  // A process that reads key after key (an export, a long-lived program)
  // is better served by one whole load than by thousands of single ones.
  const bool whole = ++key_loads_ > kKeyLoadsBeforeWhole;
  return LoadLocked(id, whole);
}

Status HiveMirror::LoadPathForReadLocked(std::int64_t from, const std::vector<std::string_view>& parts,
                                         std::int64_t* id) {
  *id = 0;
  if (++key_loads_ > kKeyLoadsBeforeWhole) return LoadLocked(0, true);
  std::uint64_t count = counter_.Load();
  std::shared_ptr<const KeyTree> tree = committed_;
  HiveStore::PathLookup lookup{from, &parts};
  if (Status s = store_.CatchUp(&tree, 0, false, &lookup); s != kSuccess) return s;
  if (tree != committed_) PublishLocked(std::move(tree), count);
  *id = lookup.id;
  return kSuccess;
}

Status HiveMirror::RefreshLocked() {
  // Read the counter before the data: a commit counted after this load
  // moves it again and is picked up next time.
  std::uint64_t count = counter_.Load();
  if (count == seen_count_.load(std::memory_order_relaxed)) return kSuccess;
  std::shared_ptr<const KeyTree> tree = committed_;
  if (Status s = store_.CatchUp(&tree); s != kSuccess) return s;
  PublishLocked(std::move(tree), count);
  return kSuccess;
}

Status HiveMirror::CatchUpLocked() {
  // Called holding the database's write lock: the log's last commit is the
  // state this writer works on, whether or not its maker counted it yet.
  // A transaction plans on the whole tree (its writes may reach any key,
  // and a tree delete lists every key below it), so it loads the hive
  // whole.
  std::shared_ptr<const KeyTree> tree = committed_;
  const std::int64_t seq = tree->seq();
  if (Status s = store_.CatchUp(&tree, 0, true); s != kSuccess) return s;
  PublishCaughtUpLocked(std::move(tree), seq);
  return kSuccess;
}

Status HiveMirror::CatchUpPathLocked(std::int64_t from, const std::vector<std::string_view>& parts) {
  // As CatchUpLocked, under the database's write lock; nobody commits
  // meanwhile, so each round reads the same commit and loads the next key
  // the walk lacks, until the walk ends or meets a key that does not
  // exist. A short-lived writer of one value so pays for its path, not for
  // the hive; a process that loads many keys this way loads it whole.
  std::shared_ptr<const KeyTree> tree = committed_;
  const std::int64_t seq = tree->seq();
  std::int64_t wanted = 0;
  for (;;) {
    const bool whole = wanted != 0 && ++key_loads_ > kKeyLoadsBeforeWhole;
    if (Status s = store_.CatchUp(&tree, wanted, whole); s != kSuccess) return s;
    std::int64_t unloaded = 0;
    tree->Walk(from, parts, &unloaded);
    if (unloaded == 0 || unloaded == wanted) break;
    wanted = unloaded;
  }
  PublishCaughtUpLocked(std::move(tree), seq);
  return kSuccess;
}

void HiveMirror::PublishCaughtUpLocked(std::shared_ptr<const KeyTree> tree, std::int64_t seq) {
  if (tree == committed_) return;
  // The commit we caught up with may not be counted yet (its maker may
  // even have died before counting it): count it, so that readers of every
  // process look again.
  if (tree->seq() != seq) counter_.Increment();
  PublishLocked(std::move(tree), seen_count_.load(std::memory_order_relaxed));
}

void HiveMirror::CountOwnCommit(std::int64_t base_seq, const std::function<void(KeyTree*)>& apply) {
  std::lock_guard guard(lock_);
  // A reader of ours may have caught up with the commit already (and with
  // later ones of other processes): then there is nothing to add.
  if (committed_->seq() == base_seq) {
    auto next = std::make_shared<KeyTree>(*committed_);
    apply(next.get());
    next->set_seq(base_seq + 1);
    committed_ = std::move(next);
  }
  NoteOwnCommitLocked();
}

void HiveMirror::NoteOwnCommitLocked() {
  // When nobody else counted a commit since our mirror was current, the
  // mirror (with our change applied) is current again.
  std::uint64_t before = counter_.Increment();
  std::uint64_t seen = seen_count_.load(std::memory_order_relaxed);
  PublishLocked(committed_, before == seen ? before + 1 : seen);
}

void HiveMirror::PublishLocked(std::shared_ptr<const KeyTree> tree, std::uint64_t seen) {
  // A seqlock around the seen count that lock-free readers check: the
  // generation is odd while it changes. The release store of the count
  // makes the odd generation visible to a reader that sees the new count.
  std::uint64_t generation = generation_.load(std::memory_order_relaxed);
  generation_.store(generation + 1, std::memory_order_relaxed);
  committed_ = std::move(tree);
  seen_count_.store(seen, std::memory_order_release);
  generation_.store(generation + 2, std::memory_order_release);
}

bool HiveMirror::RenewView(std::uint64_t* serial, std::uint64_t* generation,
                           std::shared_ptr<const KeyTree>* tree) {
  std::lock_guard guard(lock_);
  if (ThisThreadWrites() || RefreshLocked() != kSuccess) return false;
  *serial = serial_;
  *generation = generation_.load(std::memory_order_relaxed);
  *tree = committed_;
  return true;
}

Status HiveMirror::BeginSnapshot() {
  for (PinnedView& view : pinned_views_) {
    if (view.serial == serial_) {
      ++view.depth;
      return kSuccess;
    }
  }
  std::lock_guard guard(lock_);
  if (Status s = RefreshLocked(); s != kSuccess) return s;
  // A snapshot reads without the lock from a tree that never changes, so
  // it pins a complete one: the first snapshot of a process loads the
  // hive whole (at the commit the tree reflects, or a later one).
  if (!committed_->complete()) {
    if (Status s = LoadLocked(0, true); s != kSuccess) return s;
  }
  pinned_views_.push_back(PinnedView{serial_, committed_, 1, ++last_pin_});
  ++pinned_count_;
  return kSuccess;
}

void HiveMirror::EndSnapshot() {
  for (auto view = pinned_views_.begin(); view != pinned_views_.end(); ++view) {
    if (view->serial != serial_) continue;
    if (--view->depth == 0) {
      pinned_views_.erase(view);
      --pinned_count_;
    }
    return;
  }
}

}  // namespace platform
