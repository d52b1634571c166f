// The in-memory mirror of one hive: every key with its values, linked by
// id. Copying a tree costs the same whatever its size: keys are held in a
// persistent radix table by id, the copies share its branches and nodes,
// and a change copies only the nodes and branches on the way to the key it
// changes. So a tree handed to readers stays as it was while writers change
// a copy. A tree is not thread-safe itself; the hive serialises all copying
// and changing. Internal to platform/registry.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/status.h"
#include "platform/registry/registry_types.h"

namespace platform {

// Names compare without ASCII case; everything else byte by byte.
// Inline: it sits on the path of every value read.
inline bool RegNameEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  // Names are nearly always spelled the same way: skip equal 8-byte runs.
  for (; i + 8 <= a.size(); i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}
std::string RegNameFold(std::string_view name);

struct RegNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// The sub-keys of a key, by name in RegNameLess order: one sorted array,
// so a lookup is a binary search over adjacent memory (a key of thousands
// of sub-keys costs a few cache misses, not one per level of a tree), the
// i-th sub-key is one step, and a copy is one allocation.
class ChildList {
 public:
  using Entry = std::pair<std::string, std::int64_t>;  // name as created, id
  using const_iterator = std::vector<Entry>::const_iterator;

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }
  const_iterator find(std::string_view name) const;
  // Adds or renames/re-points the sub-key `name`. Names that come in
  // order (as the database lists them) are appended.
  void insert_or_assign(std::string_view name, std::int64_t id);
  void erase(std::string_view name);
  // For loading in any order: Append all, then Sort once.
  void Append(std::string_view name, std::int64_t id) { entries_.emplace_back(std::string(name), id); }
  void Sort();

 private:
  std::vector<Entry> entries_;
};

// A value to write (a change of the mirror, a row of the database).
struct StoredValue {
  std::string name;  // as first written
  RegType type = kRegNone;
  std::string data;        // the exact bytes
  std::int64_t order = 0;  // enumeration order within the key
};

// The values of a key, in enumeration order: one array of small fixed
// records and one block of bytes for all names and data, so a key of a
// dozen small values spans a few cache lines rather than one per value
// (and one more per long text), and a reader of a list of thousands of
// keys waits for memory far less often.
class ValueList {
 public:
  struct Ref {
    std::string_view name;  // as first written
    RegType type;
    std::string_view data;
    std::int64_t order;
  };

  std::size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  Ref operator[](std::size_t i) const {
    const Slot& slot = slots_[i];
    return Ref{std::string_view(bytes_.data() + slot.name_at, slot.name_size), slot.type,
               std::string_view(bytes_.data() + slot.data_at, slot.data_size), slot.order};
  }
  // Whether value `i` is named `name` (without case).
  bool NameIs(std::size_t i, std::string_view name) const {
    const Slot& slot = slots_[i];
    return slot.name_size == name.size() &&
           RegNameEqual(std::string_view(bytes_.data() + slot.name_at, slot.name_size), name);
  }
  // The index of the value named `name`, or size().
  std::size_t Find(std::string_view name) const {
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (NameIs(i, name)) return i;
    return slots_.size();
  }
  // Replaces the type and data of the value named `name` (its name keeps
  // its case, its order stays), or adds the value at the end.
  void Put(std::string_view name, RegType type, std::string_view data, std::int64_t order);
  // Adds a value known to be new (loading).
  void Append(std::string_view name, RegType type, std::string_view data, std::int64_t order);
  void Remove(std::string_view name);
  // For loading in any order: Append all, then sort once.
  void SortByOrder();
  // Starts loading the records and bytes into the cache.
  void Prefetch() const;

 private:
  struct Slot {
    std::uint32_t name_at;
    std::uint32_t data_at;
    std::uint32_t data_size;
    RegType type;
    std::int64_t order;
    std::uint16_t name_size;  // names are at most kRegMaxValueNameLength
  };
  std::uint32_t AddBytes(std::string_view bytes);
  // Drops the bytes no value uses any more once they are most of the block.
  void Compact();

  std::vector<Slot> slots_;
  std::string bytes_;
  std::size_t unused_ = 0;  // bytes of replaced or removed values
};

struct KeyNode {
  // Tells versions of nodes apart: a node gets a new stamp whenever it is
  // made or changed, so a stamp seen once names this exact content.
  std::uint64_t stamp = 0;
  std::int64_t id = 0;
  ValueList values;         // in `order`; beside the id, on the read path
  std::int64_t parent = 0;  // 0 for the hive's root
  ChildList children;
  std::string name;      // as created
  std::string security;  // self-relative descriptor bytes, empty if none
};

// Splits "a\b\c" into its components. A single trailing backslash is
// allowed; empty components, and components longer than
// kRegMaxKeyNameLength, give kErrorInvalidParameter.
Status SplitKeyPath(std::string_view path, std::vector<std::string_view>* parts);

// Key nodes by id, in a radix table of 64-way branches. Copies share
// branches; Slot copies the shared branches on its way down.
class NodeTable {
 public:
  const KeyNode* Find(std::int64_t id) const {
    if (id < 0 || static_cast<std::uint64_t>(id) >= Capacity()) return nullptr;
    const void* at = root_.get();
    for (int level = levels_; at != nullptr && level > 0; --level) {
      at = static_cast<const Branch*>(at)->slots[Index(id, level)].get();
    }
    return at == nullptr ? nullptr : static_cast<const Leaf*>(at)->slots[Index(id, 0)].get();
  }
  // The slot of `id`, made private to this table (branches created or
  // copied as needed); the node in it may still be shared.
  std::shared_ptr<KeyNode>& Slot(std::int64_t id);
  // The slot of `id` when there is one, without creating branches.
  std::shared_ptr<KeyNode>* MutableSlot(std::int64_t id);
  std::size_t size() const { return size_; }
  void AdjustSize(std::ptrdiff_t delta) { size_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(size_) + delta); }

 private:
  // Level 0 is a Leaf; a Branch's slots hold Branches, or Leaves at level 1.
  struct Branch {
    std::shared_ptr<void> slots[64];
  };
  struct Leaf {
    std::shared_ptr<KeyNode> slots[64];
  };
  static constexpr int kBits = 6;
  static std::size_t Index(std::int64_t id, int level) {
    return static_cast<std::size_t>(id >> (kBits * level)) & 63;
  }
  std::uint64_t Capacity() const { return std::uint64_t{1} << (kBits * (levels_ + 1)); }

  std::shared_ptr<void> root_;  // a Leaf while levels_ is 0
  int levels_ = 0;  // branch levels above level 0
  std::size_t size_ = 0;
};

class KeyTree {
 public:
  std::int64_t root_id() const { return root_id_; }
  void set_root_id(std::int64_t id) { root_id_ = id; }
  // The number of the hive's last commit this tree reflects (0: none yet).
  std::int64_t seq() const { return seq_; }
  void set_seq(std::int64_t seq) { seq_ = seq; }
  // A complete tree holds every key of the hive; a partial one only the
  // keys loaded so far (each as it stands at seq()), so a key it lacks
  // may still exist. Ids listed as children of a loaded key exist.
  bool complete() const { return complete_; }
  void set_complete(bool complete) { complete_ = complete; }

  const KeyNode* Find(std::int64_t id) const { return nodes_.Find(id); }
  // The node reached from `from` through `parts`, or nullptr. In a
  // partial tree a walk that reaches a key not loaded yet stops there and
  // sets *unloaded to its id (left alone otherwise).
  const KeyNode* Walk(std::int64_t from, const std::vector<std::string_view>& parts,
                      std::int64_t* unloaded = nullptr) const {
    return Walk(Find(from, unloaded), parts, unloaded);
  }
  const KeyNode* Walk(const KeyNode* from, const std::vector<std::string_view>& parts,
                      std::int64_t* unloaded = nullptr) const;
  // The node of `id`, or nullptr; in a partial tree a key not loaded sets
  // *unloaded to `id`.
  const KeyNode* Find(std::int64_t id, std::int64_t* unloaded) const {
    const KeyNode* node = nodes_.Find(id);
    if (node == nullptr && !complete_ && unloaded != nullptr) *unloaded = id;
    return node;
  }
  // Ids of `id` and everything below it.
  void CollectSubtree(std::int64_t id, std::vector<std::int64_t>* ids) const;
  std::size_t size() const { return nodes_.size(); }
  // For loading: adds a node, children and values included.
  void Insert(std::shared_ptr<KeyNode> node);

  // The changes below are idempotent: applying one twice, or to a tree
  // that already holds it, leaves the same tree.
  void AddKey(const KeyNode& node);                           // node without children or values
  void PutValue(std::int64_t key, const StoredValue& value);  // replaces by name
  void RemoveValue(std::int64_t key, std::string_view value_name);
  void RemoveKey(std::int64_t id);  // and everything below it
  // Replaces the key with `node` as read from the database, children and
  // values included (catching up with another process's commit).
  void SetKey(KeyNode node);

 private:
  // The node to change, copied first when another tree shares it, with a
  // new stamp.
  KeyNode* Mutable(std::int64_t id);
  // Removes `id` alone from the table.
  void Erase(std::int64_t id);

  std::int64_t root_id_ = 0;
  std::int64_t seq_ = 0;
  bool complete_ = true;
  NodeTable nodes_;
};

}  // namespace platform
