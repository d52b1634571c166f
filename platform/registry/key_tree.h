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
#include "platform/registry/key_names.h"
#include "platform/registry/registry_types.h"
#include "platform/registry/value_list.h"

namespace platform {

class NodeBlock;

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
  // The same for many nodes, packed one after the other in the order
  // given (see Pack): a whole load gives them in the order readers walk
  // them.
  void InsertAll(std::span<std::shared_ptr<KeyNode>> nodes);

  // The changes below are idempotent: applying one twice, or to a tree
  // that already holds it, leaves the same tree.
  void AddKey(const KeyNode& node);                           // node without children or values
  void PutValue(std::int64_t key, const StoredValue& value);  // replaces by name
  void RemoveValue(std::int64_t key, std::string_view value_name);
  void RemoveKey(std::int64_t id);  // and everything below it
  // Replaces the key with `node` as read from the database, children and
  // values included (catching up with another process's commit).
  void SetKey(KeyNode node);
  // The same for `node` read without its sub-keys: it keeps the sub-keys
  // the tree lists for it (none for a key the tree lacks).
  void SetKeyKeepingChildren(KeyNode node);
  // Lists `id` as the sub-key `name` of `parent`, when the tree holds
  // `parent`; changes nothing when it is listed so already.
  void Link(std::int64_t parent, std::string_view name, std::int64_t id);
  // Moves the values of the keys `ids` next to their nodes (see
  // ValueList::PackInto), as keys that were loaded are: done once a
  // commit's changes are applied, so a tree handed to readers holds its
  // keys packed whatever the changes did on the way. Nodes of megabytes in
  // all are packed one after the other, in the order of `ids`, into one
  // block (node_block.h).
  void Pack(std::span<const std::int64_t> ids);

 private:
  void Insert(std::shared_ptr<KeyNode> node, const std::shared_ptr<NodeBlock>& block);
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
