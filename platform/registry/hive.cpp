// The key operations of one hive: reads that the mirror cannot answer
// without the lock, writes planned on the mirror and committed to the
// store, and transactions. Thread rules in hive.h: writers pass the write
// gate, then take `lock_` only around memory work and single statements.
#include "platform/registry/hive.h"

#include <algorithm>
#include <atomic>

#include "platform/registry/key_walk.h"
#include "platform/registry/node_values.h"

namespace platform {
namespace {

std::atomic<void (*)()> commit_hook{nullptr};

// A read loads at most this many keys one after the other (a walk down a
// path loads one key per step), so a hive that keeps changing under it
// cannot hold it forever.
constexpr int kMaxLoadRounds = 1024;

// The walk of a write that names its key itself.
const std::vector<std::string_view> kNoParts;

}  // namespace

Hive::~Hive() = default;

Hive::Hive() = default;

Status Hive::Open(const std::filesystem::path& folder, const std::string& stem, mode_t mode,
                  std::shared_ptr<Hive>* out) {
  std::shared_ptr<Hive> hive(new Hive);
  if (Status s = hive->counter_.Open(folder / (stem + ".seq"), mode); s != kSuccess) return s;
  if (Status s = hive->store_.Open(folder / (stem + ".db"), mode); s != kSuccess) return s;
  std::lock_guard guard(hive->lock_);
  if (Status s = hive->mirror_.StartLocked(); s != kSuccess) return s;
  hive->root_id_ = hive->mirror_.committed()->root_id();
  *out = std::move(hive);
  return kSuccess;
}

bool Hive::InTransactionLocked() const { return txn_depth_ > 0 && mirror_.ThisThreadWrites(); }

template <class Read>
Status Hive::ReadTree(Read read) {
  // Pinned and transaction trees are complete: nothing to load.
  if (const KeyTree* pinned = mirror_.SnapshotTree()) return read(*pinned, nullptr);
  std::lock_guard guard(lock_);
  const KeyTree* tree = nullptr;
  if (Status s = ReadTreeLocked(&tree); s != kSuccess) return s;
  // A read of a partial committed tree that meets a key not loaded yet
  // names it; the key is loaded (with the tree caught up first, so every
  // key it holds stays of one commit) and the read runs again. A key that
  // is still missing after its load does not exist.
  std::int64_t absent = 0;
  for (int round = 0;; ++round) {
    std::int64_t unloaded = 0;
    Status status = read(*tree, &unloaded);
    if (unloaded == 0 || unloaded == absent || round > kMaxLoadRounds) return status;
    if (Status s = mirror_.LoadForReadLocked(unloaded); s != kSuccess) return s;
    tree = mirror_.committed().get();
    if (tree->Find(unloaded) == nullptr) absent = unloaded;
  }
}

void Hive::SetCommitHookForTesting(void (*hook)()) { commit_hook.store(hook); }

std::size_t Hive::LoadedKeysForTesting() {
  std::lock_guard guard(lock_);
  return mirror_.committed()->size();
}

void Hive::CountOwnCommit(std::int64_t base_seq, const std::function<void(KeyTree*)>& apply) {
  if (void (*hook)() = commit_hook.load()) hook();
  mirror_.CountOwnCommit(base_seq, apply);
}

Status Hive::ReadTreeLocked(const KeyTree** tree) {
  if (InTransactionLocked()) {
    *tree = working_ ? &*working_ : mirror_.committed().get();
    return kSuccess;
  }
  if (const KeyTree* pinned = mirror_.PinnedTree()) {
    *tree = pinned;
    return kSuccess;
  }
  Status status = mirror_.RefreshLocked();
  *tree = mirror_.committed().get();
  return status;
}

template <class Plan>
Status Hive::Write(bool single_statement, WriteReach reach, Plan plan) {
  Changes changes;
  std::unique_lock lock(lock_);
  if (InTransactionLocked()) {
    if (txn_doomed_) return kErrorOperationAborted;
    if (!working_) working_ = *mirror_.committed();
    if (!single_statement) {
      if (Status s = store_.Savepoint(); s != kSuccess) return s;
    }
    Status status = plan(*working_, &changes);
    if (!single_statement) {
      if (status == kSuccess) status = store_.ReleaseSavepoint();
      if (status != kSuccess) store_.RollbackToSavepoint();
    }
    if (status == kSuccess) {
      CollectTouchedKeys(*working_, changes, &txn_touched_);
      ApplyChanges(&*working_, changes);
    }
    return status;
  }
  lock.unlock();

  if (!write_gate_.Acquire()) return kErrorTimeout;
  struct GateRelease {
    Hive* hive;
    ~GateRelease() { hive->write_gate_.Release(); }
  } release{this};
  if (Status s = store_.Begin(); s != kSuccess) return s;
  lock.lock();
  // A write plans on the keys it reads, caught up with the last commit.
  Status status =
      reach.parts == nullptr ? mirror_.CatchUpLocked() : mirror_.CatchUpPathLocked(reach.from, *reach.parts);
  std::shared_ptr<const KeyTree> base = mirror_.committed();
  lock.unlock();
  if (status == kSuccess) status = plan(*base, &changes);
  if (status == kSuccess && changes.empty()) {
    store_.Rollback();
    return kSuccess;
  }
  std::vector<std::int64_t> touched;
  if (status == kSuccess) {
    CollectTouchedKeys(*base, changes, &touched);
    status = store_.LogChanges(base->seq() + 1, touched);
  }
  if (status == kSuccess) status = store_.Commit();
  if (status != kSuccess) {
    store_.Rollback();
    return status;
  }
  CountOwnCommit(base->seq(), [&](KeyTree* tree) {
    ApplyChanges(tree, changes);
    tree->Pack(touched);
  });
  return kSuccess;
}

Status Hive::Resolve(std::int64_t from, std::string_view path, std::int64_t* id) {
  // Most opens name one sub-key: that needs no split.
  const bool single = !path.empty() && path.size() <= kRegMaxKeyNameLength &&
                      std::find(path.begin(), path.end(), '\\') == path.end();
  // Kept per thread: a key open then allocates nothing.
  thread_local std::vector<std::string_view> parts;
  if (!single) {
    if (Status s = SplitKeyPath(path, &parts); s != kSuccess) return s;
  }
  auto resolve = [&](const KeyTree& tree, const KeyNode* start, std::int64_t* unloaded, const KeyNode** found) {
    if (start == nullptr) return kErrorKeyDeleted;
    const KeyNode* node = single ? tree.Child(start, path, unloaded) : tree.Walk(start, parts, unloaded);
    if (node == nullptr) return kErrorFileNotFound;
    // Reads of the key's values, and opens of its sub-keys, mostly follow:
    // start loading them into the cache now (a list of thousands of
    // entries does not stay there).
    node->values.Prefetch();
    node->children.Prefetch();
    *id = node->id;
    *found = node;
    return kSuccess;
  };
  const KeyNode* node = nullptr;
  std::uint64_t pin = 0;
  if (const KeyTree* pinned = mirror_.SnapshotTree(&pin)) {
    const Status status = resolve(*pinned, HiveMirror::FindOpenedFrom(*pinned, pin, from), nullptr, &node);
    // The reads of the opened key that follow find it without a lookup.
    if (status == kSuccess) HiveMirror::NoteOpened(pin, node);
    return status;
  }
  auto read = [&](const KeyTree& tree, std::int64_t* unloaded) {
    return resolve(tree, tree.Find(from, unloaded), unloaded, &node);
  };
  {
    std::lock_guard guard(lock_);
    const KeyTree* tree = nullptr;
    if (Status s = ReadTreeLocked(&tree); s != kSuccess) return s;
    std::int64_t unloaded = 0;
    const Status status = read(*tree, &unloaded);
    if (unloaded == 0) return status;
    // The walk left the keys loaded so far: the database finds the key by
    // its index and only that key is loaded, not each one on the way with
    // all its sub-keys. A path that leads nowhere is walked again below,
    // key by key, which tells a missing key from a deleted start.
    const std::vector<std::string_view> one_part{path};
    const std::vector<std::string_view>& walk = single ? one_part : parts;
    std::int64_t found = 0;
    if (!walk.empty()) {
      if (Status s = mirror_.LoadPathForReadLocked(from, walk, &found); s != kSuccess) return s;
    }
    if (const KeyNode* at = found != 0 ? mirror_.committed()->Find(found) : nullptr) {
      at->values.Prefetch();
      at->children.Prefetch();
      *id = found;
      return kSuccess;
    }
  }
  return ReadTree(read);
}

Status Hive::QueryValue(std::int64_t key, std::string_view name, RegType* type, void* data,
                        std::uint32_t* size) {
  if (data != nullptr && size == nullptr) return kErrorInvalidParameter;
  // The hot read of the system: served without the hive's lock from the
  // tree this thread saw last, as long as nothing was committed since.
  const KeyNode* node = nullptr;
  if (mirror_.CachedFind(key, &node) || mirror_.FindPinned(key, &node)) {
    return ReadNodeValue(node, name, type, data, size);
  }
  return ReadTree([&](const KeyTree& tree, std::int64_t* unloaded) {
    return ReadNodeValue(tree.Find(key, unloaded), name, type, data, size);
  });
}

Status Hive::QueryValuesInPlace(std::int64_t key, std::span<RegValueRead> reads) {
  // Only a pinned tree outlives the call, so only it can lend its bytes.
  const KeyNode* node = nullptr;
  if (!mirror_.FindPinned(key, &node)) return kErrorNotSupported;
  return LendNodeValues(node, reads);
}

Status Hive::QueryValues(std::int64_t key, std::span<RegValueRead> reads) {
  const KeyNode* node = nullptr;
  if (mirror_.CachedFind(key, &node) || mirror_.FindPinned(key, &node)) return ReadNodeValues(node, reads);
  return ReadTree([&](const KeyTree& tree, std::int64_t* unloaded) {
    return ReadNodeValues(tree.Find(key, unloaded), reads);
  });
}

Status Hive::EnumSubKey(std::int64_t key, std::uint32_t index, std::string* name) {
  return ReadTree([&](const KeyTree& tree, std::int64_t* unloaded) {
    const KeyNode* node = tree.Find(key, unloaded);
    if (node == nullptr) return kErrorKeyDeleted;
    if (index >= node->children.size()) return kErrorNoMoreItems;
    const ChildList::Entry& child = node->children[index];
    const KeyNode* found = tree.Find(child.id);
    *name = found ? found->name : child.name;
    return kSuccess;
  });
}

Status Hive::EnumValue(std::int64_t key, std::uint32_t index, std::string* name, RegType* type,
                       std::vector<std::uint8_t>* data) {
  return ReadTree([&](const KeyTree& tree, std::int64_t* unloaded) {
    const KeyNode* node = tree.Find(key, unloaded);
    if (node == nullptr) return kErrorKeyDeleted;
    if (index >= node->values.size()) return kErrorNoMoreItems;
    const ValueList::Ref value = node->values[index];
    if (name != nullptr) *name = value.name;
    if (type != nullptr) *type = value.type;
    if (data != nullptr) data->assign(value.data.begin(), value.data.end());
    return kSuccess;
  });
}

Status Hive::QueryInfo(std::int64_t key, RegKeyInfo* info) {
  return ReadTree([&](const KeyTree& tree, std::int64_t* unloaded) {
    const KeyNode* node = tree.Find(key, unloaded);
    if (node == nullptr) return kErrorKeyDeleted;
    *info = NodeInfo(*node);
    return kSuccess;
  });
}

Status Hive::GetSecurity(std::int64_t key, std::vector<std::uint8_t>* descriptor) {
  return ReadTree([&](const KeyTree& tree, std::int64_t* unloaded) {
    const KeyNode* node = tree.Find(key, unloaded);
    if (node == nullptr) return kErrorKeyDeleted;
    descriptor->assign(node->security.begin(), node->security.end());
    return kSuccess;
  });
}

Status Hive::WalkTree(std::int64_t key, KeyWalkVisitor* visitor) {
  if (mirror_.ThisThreadWrites()) return kErrorNotSupported;
  return WalkStoredTree(store_.file(), key, visitor);
}

Status Hive::CreatePath(std::int64_t from, std::string_view path, std::string_view security, bool may_create,
                        std::int64_t* id, RegDisposition* disposition) {
  std::vector<std::string_view> parts;
  if (Status s = SplitKeyPath(path, &parts); s != kSuccess) return s;
  // Most creates find the key already there: answer those from the mirror
  // without taking the write lock.
  if (Status s = Resolve(from, path, id); s != kErrorFileNotFound) {
    if (s == kSuccess && disposition != nullptr) *disposition = kRegOpenedExistingKey;
    return s;
  }
  RegDisposition outcome = kRegOpenedExistingKey;
  const WriteReach reach{from, &parts};
  Status status = Write(parts.size() <= 1, reach, [&](const KeyTree& tree, Changes* changes) -> Status {
    const KeyNode* node = tree.Find(from);
    if (node == nullptr) return kErrorKeyDeleted;
    std::int64_t current = node->id;
    for (std::string_view part : parts) {
      if (node != nullptr) {
        auto child = node->children.find(part);
        node = child == node->children.end() ? nullptr : tree.Find(child->id);
      }
      if (node != nullptr) {
        current = node->id;
        continue;
      }
      if (!may_create) return kErrorAccessDenied;
      KeyNode added;
      added.parent = current;
      added.name = part;
      added.security = security;
      if (Status s = store_.InsertKey(current, part, security, &added.id); s != kSuccess) return s;
      current = added.id;
      changes->push_back(TreeChange{TreeChange::kAddKey, std::move(added), 0, {}});
      outcome = kRegCreatedNewKey;
    }
    *id = current;
    return kSuccess;
  });
  if (status == kSuccess && disposition != nullptr) *disposition = outcome;
  return status;
}

Status Hive::SetValue(std::int64_t key, std::string_view name, RegType type, const void* data,
                      std::uint32_t size) {
  if (name.size() > kRegMaxValueNameLength) return kErrorInvalidParameter;
  if (data == nullptr && size != 0) return kErrorInvalidParameter;
  return Write(true, WriteReach{key, &kNoParts}, [&](const KeyTree& tree, Changes* changes) -> Status {
    const KeyNode* node = tree.Find(key);
    if (node == nullptr) return kErrorKeyDeleted;
    const std::string_view bytes(static_cast<const char*>(data), size);
    // The mirror equals the database here (the writer caught up under the
    // write lock), so it tells whether the row exists.
    const ValueList& values = node->values;
    const std::size_t index = values.Find(name);
    const bool exists = index < values.size();
    // Writing what the value holds changes nothing: no statement, no
    // commit, no log row (a list rewrite that keeps its entries in place
    // pays only for what differs).
    if (exists && values[index].type == type && values[index].data == bytes) return kSuccess;
    StoredValue value{std::string(name), type, std::string(bytes), 0};
    if (exists) {
      value.name = values[index].name;  // the name keeps the case it was created with
      value.order = values[index].order;
    } else {
      value.order = values.empty() ? 0 : values[values.size() - 1].order + 1;
    }
    if (Status s = store_.PutValue(key, value, !exists); s != kSuccess) return s;
    changes->push_back(TreeChange{TreeChange::kPutValue, {}, key, std::move(value)});
    return kSuccess;
  });
}

Status Hive::DeleteValue(std::int64_t key, std::string_view name) {
  return Write(true, WriteReach{key, &kNoParts}, [&](const KeyTree& tree, Changes* changes) -> Status {
    const KeyNode* node = tree.Find(key);
    if (node == nullptr) return kErrorKeyDeleted;
    if (node->values.Find(name) == node->values.size()) return kErrorFileNotFound;
    if (Status s = store_.DeleteValue(key, name); s != kSuccess) return s;
    changes->push_back(
        TreeChange{TreeChange::kRemoveValue, {}, key, StoredValue{std::string(name), kRegNone, {}, 0}});
    return kSuccess;
  });
}

Status Hive::DeleteKey(std::int64_t from, std::string_view path) {
  std::vector<std::string_view> parts;
  if (Status s = SplitKeyPath(path, &parts); s != kSuccess) return s;
  // A key that goes must have no sub-keys: its own node tells.
  return Write(false, WriteReach{from, &parts}, [&](const KeyTree& tree, Changes* changes) -> Status {
    if (tree.Find(from) == nullptr) return kErrorKeyDeleted;
    const KeyNode* node = tree.Walk(from, parts);
    if (node == nullptr) return kErrorFileNotFound;
    // The root cannot go, and a key with sub-keys needs a tree delete.
    if (node->parent == 0 || !node->children.empty()) return kErrorAccessDenied;
    if (Status s = store_.DeleteKey(node->id); s != kSuccess) return s;
    changes->push_back(TreeChange{TreeChange::kRemoveKey, {}, node->id, {}});
    return kSuccess;
  });
}

Status Hive::DeleteTree(std::int64_t from, std::string_view path) {
  std::vector<std::string_view> parts;
  if (Status s = SplitKeyPath(path, &parts); s != kSuccess) return s;
  // A tree delete lists every key below the one it removes: it plans on
  // the whole hive.
  return Write(false, WriteReach{from, nullptr}, [&](const KeyTree& tree, Changes* changes) -> Status {
    if (tree.Find(from) == nullptr) return kErrorKeyDeleted;
    const KeyNode* node = tree.Walk(from, parts);
    if (node == nullptr) return kErrorFileNotFound;
    std::vector<std::int64_t> ids;
    if (parts.empty()) {
      // Without a sub-key the key itself stays and loses its contents.
      if (Status s = store_.DeleteValues(node->id); s != kSuccess) return s;
      for (std::size_t i = 0; i < node->values.size(); ++i) {
        changes->push_back(TreeChange{TreeChange::kRemoveValue, {}, node->id,
                                      StoredValue{std::string(node->values[i].name), kRegNone, {}, 0}});
      }
      for (const ChildList::Entry& child : node->children) {
        tree.CollectSubtree(child.id, &ids);
        changes->push_back(TreeChange{TreeChange::kRemoveKey, {}, child.id, {}});
      }
    } else {
      if (node->parent == 0) return kErrorAccessDenied;
      tree.CollectSubtree(node->id, &ids);
      changes->push_back(TreeChange{TreeChange::kRemoveKey, {}, node->id, {}});
    }
    for (std::int64_t id : ids) {
      if (Status s = store_.DeleteKey(id); s != kSuccess) return s;
    }
    return kSuccess;
  });
}

Status Hive::BeginTransaction() {
  {
    std::lock_guard guard(lock_);
    if (InTransactionLocked()) {
      ++txn_depth_;
      return kSuccess;
    }
  }
  if (!write_gate_.Acquire()) return kErrorTimeout;
  Status status = store_.Begin();
  std::lock_guard guard(lock_);
  if (status == kSuccess) status = mirror_.CatchUpLocked();
  if (status != kSuccess) {
    store_.Rollback();
    write_gate_.Release();
    return status;
  }
  mirror_.SetWriterLocked();
  txn_depth_ = 1;
  txn_doomed_ = false;
  working_.reset();
  txn_touched_.clear();
  return kSuccess;
}

Status Hive::EndTransaction(bool commit) {
  std::unique_lock lock(lock_);
  if (!InTransactionLocked()) return kErrorInvalidParameter;
  if (!commit) txn_doomed_ = true;
  if (--txn_depth_ > 0) return kSuccess;
  bool doomed = txn_doomed_;
  std::optional<KeyTree> working = std::move(working_);
  working_.reset();
  std::vector<std::int64_t> touched = std::move(txn_touched_);
  txn_touched_.clear();
  mirror_.ClearWriterLocked();
  // Nobody else commits while we hold the database's write lock, so the
  // committed tree is still the one the transaction started from.
  std::int64_t base_seq = mirror_.committed()->seq();
  lock.unlock();

  Status status = kSuccess;
  if (doomed) {
    store_.Rollback();
    // A commit of an outer scope after an inner scope gave up.
    if (commit) status = kErrorOperationAborted;
  } else if (touched.empty()) {
    store_.Rollback();  // nothing was written
  } else {
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    status = store_.LogChanges(base_seq + 1, touched);
    if (status == kSuccess) status = store_.Commit();
    if (status != kSuccess) {
      store_.Rollback();
    } else {
      CountOwnCommit(base_seq, [&](KeyTree* tree) {
        *tree = std::move(*working);
        tree->Pack(touched);
      });
    }
  }
  write_gate_.Release();
  return status;
}

}  // namespace platform
