// The in-memory mirror of one hive: every key with its values, linked by
// id. Copying a tree costs the same whatever its size: keys are held in a
// persistent radix table by id, the copies share its branches and nodes,
// and a change copies only the nodes and branches on the way to the key it
// changes. So a tree handed to readers stays as it was while writers change
// a copy. A tree is not thread-safe itself; the hive serialises all copying
// and changing. Internal to platform/registry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/status.h"
#include "platform/registry/registry_types.h"

namespace platform {

// Names compare without ASCII case; everything else byte by byte.
// Inline: it sits on the path of every value read. Names are nearly
// always spelled the same way, so their bytes are compared at once first
// (up to 16 bytes as two overlapping words) and walked without case only
// when they differ.
bool RegNameEqualWithoutCase(std::string_view a, std::string_view b);
inline bool RegNameEqual(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  auto word = [](const char* at) {
    std::uint64_t x;
    std::memcpy(&x, at, 8);
    return x;
  };
  auto half = [](const char* at) {
    std::uint32_t x;
    std::memcpy(&x, at, 4);
    return x;
  };
  bool same;
  if (n >= 8 && n <= 16) {
    same = word(a.data()) == word(b.data()) && word(a.data() + n - 8) == word(b.data() + n - 8);
  } else if (n >= 4 && n < 8) {
    same = half(a.data()) == half(b.data()) && half(a.data() + n - 4) == half(b.data() + n - 4);
  } else if (n < 4) {
    // The first, middle and last bytes cover names of one to three bytes
    // (the entry keys "0", "1", ... of every list).
    same = n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
  } else {
    same = std::memcmp(a.data(), b.data(), n) == 0;
  }
  return same || RegNameEqualWithoutCase(a, b);
}
std::string RegNameFold(std::string_view name);

struct RegNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// The sub-keys of a key, by name in RegNameLess order: one sorted array,
// so the i-th sub-key is one step, and beside it the first eight bytes of
// each name folded into one number, so a lookup is a binary search over
// eight bytes a sub-key (a name compare only where they tie): the probes
// of a search in a list of thousands stay in a few cache lines.
class ChildList {
 public:
  struct Entry {
    std::string name;  // as created
    std::int64_t id;
  };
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
  void Append(std::string_view name, std::int64_t id);
  void Sort();
  // Starts loading the first entries and prefixes into the cache (all of
  // a key with a few sub-keys), for opens of sub-keys that follow.
  void Prefetch() const {
    if (entries_.empty()) return;
    const char* at = reinterpret_cast<const char*>(entries_.data());
    const std::size_t size = std::min<std::size_t>(entries_.size() * sizeof(Entry), 256);
    for (std::size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(at + offset);
    __builtin_prefetch(prefixes_.data());
  }

 private:
  // The first eight bytes of `name` folded, the first one highest, zeros
  // past its end: a smaller number means a name RegNameLess puts first,
  // equal numbers say nothing.
  static std::uint64_t Prefix(std::string_view name);
  // The index of the first entry not before `name`.
  std::size_t LowerBound(std::string_view name) const;

  std::vector<Entry> entries_;
  std::vector<std::uint64_t> prefixes_;  // Prefix of each entry's name
};

// A value to write (a change of the mirror, a row of the database).
struct StoredValue {
  std::string name;  // as first written
  RegType type = kRegNone;
  std::string data;        // the exact bytes
  std::int64_t order = 0;  // enumeration order within the key
};

// The values of a key, in enumeration order, in one block of memory:
// small fixed records first, then the names and data they point into
// (each value's name right after its enumeration number, its data right
// after its name): the records hold only what reads use. A key of a dozen small values
// spans a few adjacent cache lines, reached through one pointer, and a
// reader of a list of thousands of keys waits for memory far less often.
// A copy is one allocation of exactly the bytes in use.
class ValueList {
  struct Slot {
    std::uint32_t at;  // of the name in the bytes; the order is before it, the data after it
    std::uint32_t data_size;
    RegType type;
    std::uint16_t name_size;  // names are at most kRegMaxValueNameLength
  };
  // The enumeration number before each value's name.
  static constexpr std::uint32_t kOrderSize = sizeof(std::int64_t);
  static std::int64_t OrderAt(const char* name) {
    std::int64_t order;
    std::memcpy(&order, name - kOrderSize, kOrderSize);
    return order;
  }

 public:
  struct Ref {
    std::string_view name;  // as first written
    RegType type;
    std::string_view data;
    std::int64_t order;
  };

  // The values as they stand, for reading: a reader of many values holds
  // the block's addresses in locals rather than reloading them from the
  // list after every value it copies out. Valid until the list changes.
  class View {
   public:
    explicit View(const ValueList& list)
        : slots_(list.slots()), bytes_(list.bytes()), count_(list.count_), name_lengths_(list.name_lengths_) {}
    std::size_t size() const { return count_; }
    Ref operator[](std::size_t i) const {
      const Slot& slot = slots_[i];
      const char* name = bytes_ + slot.at;
      return Ref{std::string_view(name, slot.name_size), slot.type,
                 std::string_view(name + slot.name_size, slot.data_size), OrderAt(name)};
    }
    // Value `i`'s type and bytes alone (the hot read, without a Ref).
    RegType TypeOf(std::size_t i) const { return slots_[i].type; }
    std::string_view DataOf(std::size_t i) const {
      const Slot& slot = slots_[i];
      return std::string_view(bytes_ + slot.at + slot.name_size, slot.data_size);
    }
    // Whether value `i` is named `name` (without case).
    bool NameIs(std::size_t i, std::string_view name) const {
      const Slot& slot = slots_[i];
      return slot.name_size == name.size() && RegNameEqual(std::string_view(bytes_ + slot.at, slot.name_size), name);
    }
    // The index of the value named `name`, or size().
    std::size_t Find(std::string_view name) const {
      if ((name_lengths_ & LengthBit(name.size())) == 0) return count_;
      for (std::size_t i = 0; i < count_; ++i)
        if (NameIs(i, name)) return i;
      return count_;
    }

   private:
    const Slot* slots_;
    const char* bytes_;
    std::size_t count_;
    std::uint64_t name_lengths_;
  };

  ValueList() = default;
  ValueList(const ValueList& other);
  ValueList& operator=(const ValueList& other);
  ValueList(ValueList&& other) noexcept;
  ValueList& operator=(ValueList&& other) noexcept;
  ~ValueList() { Release(); }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  Ref operator[](std::size_t i) const { return View(*this)[i]; }
  bool NameIs(std::size_t i, std::string_view name) const { return View(*this).NameIs(i, name); }
  std::size_t Find(std::string_view name) const { return View(*this).Find(name); }
  // Replaces the type and data of the value named `name` (its name keeps
  // its case, its order stays), or adds the value at the end.
  void Put(std::string_view name, RegType type, std::string_view data, std::int64_t order);
  // Adds a value known to be new (loading).
  void Append(std::string_view name, RegType type, std::string_view data, std::int64_t order);
  void Remove(std::string_view name);
  // For loading in any order: Append all, then sort once.
  void SortByOrder();
  // Starts loading the block into the cache.
  void Prefetch() const;

  // The bytes PackInto needs: the records and bytes in use.
  std::size_t PackedSize() const { return count_ * sizeof(Slot) + (bytes_used_ - unused_); }
  // Moves the values into `storage` (PackedSize() bytes, 8-aligned), which
  // the caller keeps alive as long as this list: the node's own
  // allocation, so that a key's values sit right after the key (see
  // KeyTree::Pack). A change that needs more room moves them out again.
  void PackInto(std::byte* storage);
  bool packed() const { return in_node_; }

 private:
  // The bit of names of `size` bytes in name_lengths_ (the last one for 63
  // bytes and more).
  static std::uint64_t LengthBit(std::size_t size) { return std::uint64_t{1} << std::min<std::size_t>(size, 63); }
  Slot* slots() { return reinterpret_cast<Slot*>(block_); }
  const Slot* slots() const { return reinterpret_cast<const Slot*>(block_); }
  char* bytes() { return reinterpret_cast<char*>(block_) + slot_capacity_ * sizeof(Slot); }
  const char* bytes() const { return reinterpret_cast<const char*>(block_) + slot_capacity_ * sizeof(Slot); }
  // Frees the block unless it is the node's storage, and empties the list.
  void Release();
  // Copies `other`'s values into `storage`, exactly their size.
  void CopyInto(const ValueList& other, std::byte* storage, bool in_node);
  // Takes `other`'s block and values as they are, leaving it empty.
  void TakeFrom(ValueList& other) noexcept;
  // Moves the values into a new block with room for `slot_capacity`
  // records and `byte_capacity` bytes, dropping the bytes no value uses.
  void Reallocate(std::uint32_t slot_capacity, std::uint32_t byte_capacity);
  // Room for one more record and `size` more bytes.
  void Reserve(std::size_t size);
  // Appends a value's order, name and data to the bytes; the offset of
  // the name.
  std::uint32_t AddBytes(std::int64_t order, std::string_view name, std::string_view data);
  // The bytes one value takes.
  static std::size_t BytesOf(std::string_view name, std::string_view data) {
    return kOrderSize + name.size() + data.size();
  }

  std::byte* block_ = nullptr;
  bool in_node_ = false;  // block_ is storage of the node's (PackInto), not ours
  std::uint32_t count_ = 0;
  std::uint32_t slot_capacity_ = 0;
  std::uint32_t bytes_used_ = 0;  // including bytes no value uses any more
  std::uint32_t byte_capacity_ = 0;
  std::uint32_t unused_ = 0;  // bytes of replaced or removed values
  // The name sizes the values have, one bit each (LengthBit): a name of a
  // size no value has is refused without a scan, and a key's absent
  // values are mostly of such sizes.
  std::uint64_t name_lengths_ = 0;
};

struct KeyNode {
  // Tells versions of nodes apart: a node gets a new stamp whenever it is
  // made or changed, so a stamp seen once names this exact content.
  std::uint64_t stamp = 0;
  std::int64_t id = 0;
  std::int64_t parent = 0;  // 0 for the hive's root
  ChildList children;
  std::string name;      // as created
  std::string security;  // self-relative descriptor bytes, empty if none
  // In `order`. Last: in a packed node (KeyTree::Pack) the value block
  // follows right after, so a read of the values touches adjacent lines.
  ValueList values;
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
  // The sub-key `name` of `from` (one step of Walk). Readers of a list
  // open its entries in turn: the node of the sub-key after the one found
  // (with its packed values) starts loading into the cache, so that the
  // next open finds it there.
  const KeyNode* Child(const KeyNode* from, std::string_view name, std::int64_t* unloaded = nullptr) const {
    const ChildList& children = from->children;
    auto child = children.find(name);
    if (child == children.end()) return nullptr;
    if (child + 1 != children.end()) PrefetchNode(nodes_.Find((child + 1)->id));
    return Find(child->id, unloaded);
  }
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
  // Starts loading `node` (may be null) and what follows it into the cache:
  // the values of a packed node (see Pack) lie right after it.
  static void PrefetchNode(const KeyNode* node) {
    if (node == nullptr) return;
    const char* at = reinterpret_cast<const char*>(node);
    for (std::size_t offset = 0; offset < 512; offset += 64) __builtin_prefetch(at + offset);
  }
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
  // Moves the values of the keys `ids` next to their nodes (see
  // ValueList::PackInto), as keys that were loaded are: done once a
  // commit's changes are applied, so a tree handed to readers holds its
  // keys packed whatever the changes did on the way.
  void Pack(std::span<const std::int64_t> ids);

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
