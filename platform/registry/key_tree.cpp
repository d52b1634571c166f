// The key table and the tree of keys: finding, walking, and the
// copy-on-change edits. Thread rules in key_tree.h: one thread changes a
// tree at a time; a tree handed to readers is never changed.
#include "platform/registry/key_tree.h"

#include "platform/registry/node_block.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace platform {
namespace {

std::uint64_t NextStamp() {
  static std::atomic<std::uint64_t> stamp{0};
  return stamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A branch slot made private to the table that is being changed: copied
// when another table shares it, created when `create` and absent.
template <class T>
T* Own(std::shared_ptr<void>& slot, bool create) {
  if (!slot) {
    if (!create) return nullptr;
    slot = std::make_shared<T>();
  } else if (slot.use_count() > 1) {
    // Only trees hold branches, and trees are copied under the hive's
    // lock, so a count of one cannot grow behind our back.
    slot = std::make_shared<T>(*static_cast<const T*>(slot.get()));
  }
  return static_cast<T*>(slot.get());
}

constexpr std::size_t kNodeHead = (sizeof(KeyNode) + 7) / 8 * 8;
// The longest sub-key list that PackedNode places next to its node.
constexpr std::size_t kAdjacentChildren = 64;

// The bytes `node` takes packed, rounded up as a block hands them out.
std::size_t PackedBytes(const KeyNode& node) {
  return (kNodeHead + node.values.PackedSize() + NodeBlock::kAlign - 1) / NodeBlock::kAlign * NodeBlock::kAlign;
}

// `node` moved into one allocation with its values right after it: a
// reader of the key finds both in adjacent memory, one cache miss and the
// lines that follow it rather than two misses far apart. The allocation is
// taken from `block` when one is given and has room. A short sub-key list
// (a list entry's keys) is copied into arrays allocated right after it, so
// that nodes packed one after the other in the order a reader walks them
// (a whole load, a commit's keys by id) have their lists in that order
// too; a long one (a list's entries) is read from its own arrays anyway,
// and copying it would cost a commit of one entry as much as its list.
std::shared_ptr<KeyNode> PackedNode(KeyNode&& node, const std::shared_ptr<NodeBlock>& block) {
  const std::size_t bytes = PackedBytes(node);
  void* memory = block ? block->Take(bytes) : nullptr;
  const bool own = memory == nullptr;
  if (own) memory = ::operator new(bytes);
  KeyNode* packed = nullptr;
  try {
    packed = new (memory) KeyNode(std::move(node));
    if (!packed->children.empty() && packed->children.size() <= kAdjacentChildren)
      packed->children = ChildList(packed->children);
  } catch (...) {
    if (packed != nullptr) packed->~KeyNode();
    if (own) ::operator delete(memory);
    throw;
  }
  packed->values.PackInto(static_cast<std::byte*>(memory) + kNodeHead);
  if (own) {
    return std::shared_ptr<KeyNode>(packed, [](KeyNode* gone) {
      gone->~KeyNode();
      ::operator delete(gone);
    });
  }
  // The block lives as long as the last node packed into it.
  return std::shared_ptr<KeyNode>(packed, [block](KeyNode* gone) { gone->~KeyNode(); });
}

// The node of `slot` packed: moved when no other tree shares it, else copied.
std::shared_ptr<KeyNode> PackedNode(const std::shared_ptr<KeyNode>& slot, const std::shared_ptr<NodeBlock>& block) {
  return slot.use_count() == 1 ? PackedNode(std::move(*slot), block) : PackedNode(KeyNode(*slot), block);
}

// Whether `node` is packed by Pack and InsertAll: its values are not in
// its allocation yet.
bool NeedsPacking(const KeyNode* node) { return node != nullptr && !node->values.empty() && !node->values.packed(); }

// A block for packing nodes of `bytes` in all, or none when they are few.
std::shared_ptr<NodeBlock> BlockFor(std::size_t bytes) {
  return bytes >= NodeBlock::kMinBytes ? std::make_shared<NodeBlock>(bytes) : nullptr;
}

}  // namespace

Status SplitKeyPath(std::string_view path, std::vector<std::string_view>* parts) {
  parts->clear();
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return kSuccess;
  while (true) {
    std::size_t slash = path.find('\\');
    std::string_view part = path.substr(0, slash);
    if (part.empty() || part.size() > kRegMaxKeyNameLength) return kErrorInvalidParameter;
    parts->push_back(part);
    if (slash == std::string_view::npos) return kSuccess;
    path.remove_prefix(slash + 1);
  }
}

std::shared_ptr<KeyNode>& NodeTable::Slot(std::int64_t id) {
  while (static_cast<std::uint64_t>(id) >= Capacity()) {
    // One level more: the old root becomes the first slot of the new one.
    auto grown = std::make_shared<Branch>();
    grown->slots[0] = std::move(root_);
    root_ = std::move(grown);
    ++levels_;
  }
  std::shared_ptr<void>* slot = &root_;
  for (int level = levels_; level > 0; --level) slot = &Own<Branch>(*slot, true)->slots[Index(id, level)];
  return Own<Leaf>(*slot, true)->slots[Index(id, 0)];
}

std::shared_ptr<KeyNode>* NodeTable::MutableSlot(std::int64_t id) {
  if (Find(id) == nullptr) return nullptr;
  return &Slot(id);
}

KeyNode* KeyTree::Mutable(std::int64_t id) {
  std::shared_ptr<KeyNode>* slot = nodes_.MutableSlot(id);
  if (slot == nullptr) return nullptr;
  if (slot->use_count() > 1) *slot = std::make_shared<KeyNode>(**slot);
  (*slot)->stamp = NextStamp();
  return slot->get();
}

void KeyTree::Erase(std::int64_t id) {
  std::shared_ptr<KeyNode>* slot = nodes_.MutableSlot(id);
  if (slot == nullptr) return;
  slot->reset();
  nodes_.AdjustSize(-1);
}

void KeyTree::Insert(std::shared_ptr<KeyNode> node) { Insert(std::move(node), nullptr); }

void KeyTree::Insert(std::shared_ptr<KeyNode> node, const std::shared_ptr<NodeBlock>& block) {
  node->stamp = NextStamp();
  if (NeedsPacking(node.get())) node = PackedNode(node, block);
  std::shared_ptr<KeyNode>& slot = nodes_.Slot(node->id);
  if (!slot) nodes_.AdjustSize(1);
  slot = std::move(node);
}

void KeyTree::InsertAll(std::span<std::shared_ptr<KeyNode>> nodes) {
  std::size_t bytes = 0;
  for (const std::shared_ptr<KeyNode>& node : nodes) {
    if (NeedsPacking(node.get())) bytes += PackedBytes(*node);
  }
  const std::shared_ptr<NodeBlock> block = BlockFor(bytes);
  for (std::shared_ptr<KeyNode>& node : nodes) Insert(std::move(node), block);
}

void KeyTree::Pack(std::span<const std::int64_t> ids) {
  std::size_t bytes = 0;
  for (std::int64_t id : ids) {
    if (const KeyNode* node = Find(id); NeedsPacking(node)) bytes += PackedBytes(*node);
  }
  const std::shared_ptr<NodeBlock> block = BlockFor(bytes);
  for (std::int64_t id : ids) {
    if (!NeedsPacking(Find(id))) continue;
    std::shared_ptr<KeyNode>& slot = nodes_.Slot(id);
    slot = PackedNode(slot, block);
  }
}

const KeyNode* KeyTree::Walk(const KeyNode* from, const std::vector<std::string_view>& parts,
                             std::int64_t* unloaded) const {
  const KeyNode* node = from;
  for (std::string_view part : parts) {
    if (node == nullptr) return nullptr;
    node = Child(node, part, unloaded);
  }
  return node;
}

void KeyTree::CollectSubtree(std::int64_t id, std::vector<std::int64_t>* ids) const {
  const KeyNode* node = Find(id);
  if (node == nullptr) return;
  ids->push_back(id);
  for (const ChildList::Entry& child : node->children) CollectSubtree(child.id, ids);
}

void KeyTree::AddKey(const KeyNode& node) {
  if (Find(node.id) == nullptr) {
    auto added = std::make_shared<KeyNode>();
    added->id = node.id;
    added->parent = node.parent;
    added->name = node.name;
    added->security = node.security;
    Insert(std::move(added));
  }
  if (KeyNode* parent = Mutable(node.parent)) parent->children.insert_or_assign(node.name, node.id);
}

void KeyTree::SetKey(KeyNode node) { Insert(std::make_shared<KeyNode>(std::move(node))); }

void KeyTree::SetKeyKeepingChildren(KeyNode node) {
  if (const KeyNode* held = Find(node.id)) node.children = held->children;
  SetKey(std::move(node));
}

void KeyTree::Link(std::int64_t parent, std::string_view name, std::int64_t id) {
  const KeyNode* node = Find(parent);
  if (node == nullptr) return;
  auto link = node->children.find(name);
  if (link != node->children.end() && link->id == id && link->name == name) return;
  Mutable(parent)->children.insert_or_assign(name, id);
}

void KeyTree::PutValue(std::int64_t key, const StoredValue& value) {
  KeyNode* node = Mutable(key);
  if (node == nullptr) return;
  node->values.Put(value.name, value.type, value.data, value.order);
}

void KeyTree::RemoveValue(std::int64_t key, std::string_view value_name) {
  KeyNode* node = Mutable(key);
  if (node == nullptr) return;
  node->values.Remove(value_name);
}

void KeyTree::RemoveKey(std::int64_t id) {
  const KeyNode* node = Find(id);
  if (node == nullptr) return;
  std::int64_t parent_id = node->parent;
  std::string name = node->name;
  if (const KeyNode* parent = Find(parent_id)) {
    auto link = parent->children.find(name);
    if (link != parent->children.end() && link->id == id) Mutable(parent_id)->children.erase(name);
  }
  std::vector<std::int64_t> ids;
  CollectSubtree(id, &ids);
  for (std::int64_t gone : ids) Erase(gone);
}

}  // namespace platform
