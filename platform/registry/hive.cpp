// The key operations of one hive: reads that the mirror cannot answer
// without the lock, writes planned on the mirror and committed to the
// store, and transactions. Thread rules in hive.h: writers pass the write
// gate, then take `lock_` only around memory work and single statements.
#include "platform/registry/hive.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace platform {

// One change to the mirror, recorded while the SQL runs and applied once
// the step stands.
struct Hive::Change {
  enum Kind { kAddKey, kPutValue, kRemoveValue, kRemoveKey } kind;
  KeyNode key;          // kAddKey
  std::int64_t id = 0;  // the key of the other kinds
  StoredValue value;    // kPutValue; kRemoveValue uses value.name
};

namespace {

std::atomic<void (*)()> commit_hook{nullptr};

// A read loads at most this many keys one after the other (a walk down a
// path loads one key per step), so a hive that keeps changing under it
// cannot hold it forever.
constexpr int kMaxLoadRounds = 1024;

// How long a write waits for another thread of this process that holds a
// transaction on the same hive; as long as SQLite waits for other processes.
constexpr std::chrono::milliseconds kWriteWait{10000};

// The index of the value of `node` named `name`, or values.size().
// Readers read a key's values in runs, mostly in the order they were
// written: the value after the one this thread found last in the same node
// is tried first.
std::size_t FindValueHinted(const KeyNode* node, std::string_view name) {
  thread_local const KeyNode* hint_node = nullptr;
  thread_local std::size_t hint_next = 0;
  const ValueList::View values(node->values);
  if (hint_node == node) {
    // The next value, then the same one again (a size query and a read).
    const std::size_t next = hint_next;
    if (next < values.size() && values.NameIs(next, name)) {
      hint_next = next + 1;
      return next;
    }
    if (next - 1 < values.size() && values.NameIs(next - 1, name)) return next - 1;
  }
  const std::size_t found = values.Find(name);
  if (found < values.size()) {
    hint_node = node;
    hint_next = found + 1;
  }
  return found;
}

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

bool Hive::AcquireWriteGate() {
  std::unique_lock lock(gate_lock_);
  if (!gate_free_.wait_for(lock, kWriteWait, [this] { return !gate_held_; })) return false;
  gate_held_ = true;
  return true;
}

void Hive::ReleaseWriteGate() {
  {
    std::lock_guard lock(gate_lock_);
    gate_held_ = false;
  }
  gate_free_.notify_one();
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

void Hive::CollectTouched(const KeyTree& before, const std::vector<Change>& changes,
                          std::vector<std::int64_t>* keys) {
  for (const Change& change : changes) {
    switch (change.kind) {
      case Change::kAddKey:
        keys->push_back(change.key.id);
        keys->push_back(change.key.parent);
        break;
      case Change::kPutValue:
      case Change::kRemoveValue:
        keys->push_back(change.id);
        break;
      case Change::kRemoveKey:
        keys->push_back(change.id);
        if (const KeyNode* node = before.Find(change.id)) keys->push_back(node->parent);
        break;
    }
  }
}

void Hive::SetCommitHookForTesting(void (*hook)()) { commit_hook.store(hook); }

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

void Hive::Apply(KeyTree* tree, const std::vector<Change>& changes) {
  for (const Change& change : changes) {
    switch (change.kind) {
      case Change::kAddKey:
        tree->AddKey(change.key);
        break;
      case Change::kPutValue:
        tree->PutValue(change.id, change.value);
        break;
      case Change::kRemoveValue:
        tree->RemoveValue(change.id, change.value.name);
        break;
      case Change::kRemoveKey:
        tree->RemoveKey(change.id);
        break;
    }
  }
}

template <class Plan>
Status Hive::Write(bool single_statement, Plan plan) {
  std::vector<Change> changes;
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
      CollectTouched(*working_, changes, &txn_touched_);
      Apply(&*working_, changes);
    }
    return status;
  }
  lock.unlock();

  if (!AcquireWriteGate()) return kErrorTimeout;
  struct GateRelease {
    Hive* hive;
    ~GateRelease() { hive->ReleaseWriteGate(); }
  } release{this};
  if (Status s = store_.Begin(); s != kSuccess) return s;
  lock.lock();
  Status status = mirror_.CatchUpLocked();
  std::shared_ptr<const KeyTree> base = mirror_.committed();
  lock.unlock();
  if (status == kSuccess) status = plan(*base, &changes);
  if (status == kSuccess && changes.empty()) {
    store_.Rollback();
    return kSuccess;
  }
  std::vector<std::int64_t> touched;
  if (status == kSuccess) {
    CollectTouched(*base, changes, &touched);
    status = store_.LogChanges(base->seq() + 1, touched);
  }
  if (status == kSuccess) status = store_.Commit();
  if (status != kSuccess) {
    store_.Rollback();
    return status;
  }
  CountOwnCommit(base->seq(), [&](KeyTree* tree) {
    Apply(tree, changes);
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
  return ReadTree([&](const KeyTree& tree, std::int64_t* unloaded) {
    return resolve(tree, tree.Find(from, unloaded), unloaded, &node);
  });
}

Status Hive::QueryValue(std::int64_t key, std::string_view name, RegType* type, void* data,
                        std::uint32_t* size) {
  if (data != nullptr && size == nullptr) return kErrorInvalidParameter;
  // The hot read of the system: served without the hive's lock from the
  // tree this thread saw last, as long as nothing was committed since.
  const KeyNode* node = nullptr;
  if (mirror_.CachedFind(key, &node) || mirror_.FindPinned(key, &node)) return QueryValueIn(node, name, type, data, size);
  return ReadTree([&](const KeyTree& tree, std::int64_t* unloaded) {
    return QueryValueIn(tree.Find(key, unloaded), name, type, data, size);
  });
}

namespace {

// Value `index` of `values` into the caller's buffer, as QueryValue
// reports it.
inline Status CopyValue(const ValueList::View& values, std::size_t index, RegType* type, void* data,
                        std::uint32_t* size) {
  if (index == values.size()) return kErrorFileNotFound;
  const ValueList::Ref value = values[index];
  std::uint32_t needed = static_cast<std::uint32_t>(value.data.size());
  if (type != nullptr) *type = value.type;
  if (data != nullptr) {
    if (*size < needed) {
      *size = needed;
      return kErrorMoreData;
    }
    if (needed == 4) {
      std::memcpy(data, value.data.data(), 4);  // the DWORD read, without a library call
    } else if (needed != 0) {
      std::memcpy(data, value.data.data(), needed);
    }
  }
  if (size != nullptr) *size = needed;
  return kSuccess;
}

}  // namespace

inline Status Hive::QueryValueIn(const KeyNode* node, std::string_view name, RegType* type, void* data,
                                 std::uint32_t* size) {
  if (node == nullptr) return kErrorKeyDeleted;
  return CopyValue(ValueList::View(node->values), FindValueHinted(node, name), type, data, size);
}

namespace {

// The index of the value named `name`, or values.size(). Names of a run of
// reads mostly come in the order the values were written: the value after
// the one found last (*next) is tried first.
inline std::size_t FindInRun(const ValueList::View& values, std::string_view name, std::size_t* next) {
  const std::size_t index =
      *next < values.size() && values.NameIs(*next, name) ? *next : values.Find(name);
  if (index < values.size()) *next = index + 1;
  return index;
}

}  // namespace

Status Hive::QueryValuesIn(const KeyNode* node, std::span<RegValueRead> reads) {
  if (node == nullptr) return kErrorKeyDeleted;
  const ValueList::View values(node->values);
  std::size_t next = 0;
  for (RegValueRead& read : reads)
    read.status = CopyValue(values, FindInRun(values, read.name, &next), &read.type, read.data, &read.size);
  return kSuccess;
}

Status Hive::QueryValuesInPlace(std::int64_t key, std::span<RegValueRead> reads) {
  // Only a pinned tree outlives the call, so only it can lend its bytes.
  const KeyNode* node = nullptr;
  if (!mirror_.FindPinned(key, &node)) return kErrorNotSupported;
  if (node == nullptr) return kErrorKeyDeleted;
  const ValueList::View values(node->values);
  std::size_t next = 0;
  for (RegValueRead& read : reads) {
    const std::size_t index = FindInRun(values, read.name, &next);
    if (index == values.size()) {
      read.status = kErrorFileNotFound;
      continue;
    }
    const std::string_view data = values.DataOf(index);
    read.type = values.TypeOf(index);
    read.in_place = data;
    read.size = static_cast<std::uint32_t>(data.size());
    read.status = kSuccess;
  }
  return kSuccess;
}

Status Hive::QueryValues(std::int64_t key, std::span<RegValueRead> reads) {
  const KeyNode* node = nullptr;
  if (mirror_.CachedFind(key, &node) || mirror_.FindPinned(key, &node)) return QueryValuesIn(node, reads);
  return ReadTree([&](const KeyTree& tree, std::int64_t* unloaded) {
    return QueryValuesIn(tree.Find(key, unloaded), reads);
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
    RegKeyInfo result;
    result.sub_keys = static_cast<std::uint32_t>(node->children.size());
    for (const ChildList::Entry& child : node->children) {
      result.max_sub_key_length =
          std::max(result.max_sub_key_length, static_cast<std::uint32_t>(child.name.size()));
    }
    result.values = static_cast<std::uint32_t>(node->values.size());
    for (std::size_t i = 0; i < node->values.size(); ++i) {
      const ValueList::Ref value = node->values[i];
      result.max_value_name_length =
          std::max(result.max_value_name_length, static_cast<std::uint32_t>(value.name.size()));
      result.max_value_length =
          std::max(result.max_value_length, static_cast<std::uint32_t>(value.data.size()));
    }
    result.security_descriptor_length = static_cast<std::uint32_t>(node->security.size());
    *info = result;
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
  Status status = Write(parts.size() <= 1, [&](const KeyTree& tree, std::vector<Change>* changes) -> Status {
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
      changes->push_back(Change{Change::kAddKey, std::move(added), 0, {}});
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
  return Write(true, [&](const KeyTree& tree, std::vector<Change>* changes) -> Status {
    const KeyNode* node = tree.Find(key);
    if (node == nullptr) return kErrorKeyDeleted;
    StoredValue value{std::string(name), type, std::string(static_cast<const char*>(data), size), 0};
    // The mirror equals the database here (the writer caught up under the
    // write lock), so it tells whether the row exists.
    const ValueList& values = node->values;
    const std::size_t index = values.Find(name);
    const bool exists = index < values.size();
    // Writing what the value holds changes nothing: no statement, no
    // commit, no log row (a list rewrite that keeps its entries in place
    // pays only for what differs).
    if (exists && values[index].type == type && values[index].data == value.data) return kSuccess;
    if (exists) {
      value.name = values[index].name;  // the name keeps the case it was created with
      value.order = values[index].order;
    } else {
      value.order = values.empty() ? 0 : values[values.size() - 1].order + 1;
    }
    if (Status s = store_.PutValue(key, value, !exists); s != kSuccess) return s;
    changes->push_back(Change{Change::kPutValue, {}, key, std::move(value)});
    return kSuccess;
  });
}

Status Hive::DeleteValue(std::int64_t key, std::string_view name) {
  return Write(true, [&](const KeyTree& tree, std::vector<Change>* changes) -> Status {
    const KeyNode* node = tree.Find(key);
    if (node == nullptr) return kErrorKeyDeleted;
    if (node->values.Find(name) == node->values.size()) return kErrorFileNotFound;
    if (Status s = store_.DeleteValue(key, name); s != kSuccess) return s;
    changes->push_back(
        Change{Change::kRemoveValue, {}, key, StoredValue{std::string(name), kRegNone, {}, 0}});
    return kSuccess;
  });
}

Status Hive::DeleteKey(std::int64_t from, std::string_view path) {
  std::vector<std::string_view> parts;
  if (Status s = SplitKeyPath(path, &parts); s != kSuccess) return s;
  return Write(false, [&](const KeyTree& tree, std::vector<Change>* changes) -> Status {
    if (tree.Find(from) == nullptr) return kErrorKeyDeleted;
    const KeyNode* node = tree.Walk(from, parts);
    if (node == nullptr) return kErrorFileNotFound;
    // The root cannot go, and a key with sub-keys needs a tree delete.
    if (node->parent == 0 || !node->children.empty()) return kErrorAccessDenied;
    if (Status s = store_.DeleteKey(node->id); s != kSuccess) return s;
    changes->push_back(Change{Change::kRemoveKey, {}, node->id, {}});
    return kSuccess;
  });
}

Status Hive::DeleteTree(std::int64_t from, std::string_view path) {
  std::vector<std::string_view> parts;
  if (Status s = SplitKeyPath(path, &parts); s != kSuccess) return s;
  return Write(false, [&](const KeyTree& tree, std::vector<Change>* changes) -> Status {
    if (tree.Find(from) == nullptr) return kErrorKeyDeleted;
    const KeyNode* node = tree.Walk(from, parts);
    if (node == nullptr) return kErrorFileNotFound;
    std::vector<std::int64_t> ids;
    if (parts.empty()) {
      // Without a sub-key the key itself stays and loses its contents.
      if (Status s = store_.DeleteValues(node->id); s != kSuccess) return s;
      for (std::size_t i = 0; i < node->values.size(); ++i) {
        changes->push_back(Change{Change::kRemoveValue, {}, node->id,
                                  StoredValue{std::string(node->values[i].name), kRegNone, {}, 0}});
      }
      for (const ChildList::Entry& child : node->children) {
        tree.CollectSubtree(child.id, &ids);
        changes->push_back(Change{Change::kRemoveKey, {}, child.id, {}});
      }
    } else {
      if (node->parent == 0) return kErrorAccessDenied;
      tree.CollectSubtree(node->id, &ids);
      changes->push_back(Change{Change::kRemoveKey, {}, node->id, {}});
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
  if (!AcquireWriteGate()) return kErrorTimeout;
  Status status = store_.Begin();
  std::lock_guard guard(lock_);
  if (status == kSuccess) status = mirror_.CatchUpLocked();
  if (status != kSuccess) {
    store_.Rollback();
    ReleaseWriteGate();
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
  ReleaseWriteGate();
  return status;
}

}  // namespace platform
