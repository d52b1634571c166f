#include "platform/registry/key_tree.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace platform {
namespace {

inline unsigned char Fold(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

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

}  // namespace

std::string RegNameFold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
  return folded;
}

bool RegNameLess::operator()(std::string_view a, std::string_view b) const {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

ChildList::const_iterator ChildList::find(std::string_view name) const {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& entry, std::string_view wanted) { return RegNameLess()(entry.first, wanted); });
  if (at != entries_.end() && RegNameEqual(at->first, name)) return at;
  return entries_.end();
}

void ChildList::insert_or_assign(std::string_view name, std::int64_t id) {
  if (entries_.empty() || RegNameLess()(entries_.back().first, name)) {
    entries_.emplace_back(std::string(name), id);
    return;
  }
  auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                             [](const Entry& entry, std::string_view wanted) { return RegNameLess()(entry.first, wanted); });
  if (at != entries_.end() && RegNameEqual(at->first, name)) {
    at->first = name;
    at->second = id;
    return;
  }
  entries_.emplace(at, std::string(name), id);
}

void ChildList::erase(std::string_view name) {
  auto at = find(name);
  if (at != entries_.end()) entries_.erase(at);
}

void ChildList::Sort() {
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return RegNameLess()(a.first, b.first); });
}

std::uint32_t ValueList::AddBytes(std::string_view bytes) {
  const auto at = static_cast<std::uint32_t>(bytes_.size());
  bytes_.append(bytes);
  return at;
}

void ValueList::Append(std::string_view name, RegType type, std::string_view data, std::int64_t order) {
  Slot slot{};
  slot.name_at = AddBytes(name);
  slot.name_size = static_cast<std::uint16_t>(name.size());
  slot.data_at = AddBytes(data);
  slot.data_size = static_cast<std::uint32_t>(data.size());
  slot.type = type;
  slot.order = order;
  slots_.push_back(slot);
}

void ValueList::Put(std::string_view name, RegType type, std::string_view data, std::int64_t order) {
  const std::size_t i = Find(name);
  if (i == slots_.size()) {
    Append(name, type, data, order);
    return;
  }
  Slot& slot = slots_[i];
  slot.type = type;
  if (data.size() == slot.data_size) {
    if (!data.empty()) std::memmove(bytes_.data() + slot.data_at, data.data(), data.size());
    return;
  }
  unused_ += slot.data_size;
  slot.data_at = AddBytes(data);
  slot.data_size = static_cast<std::uint32_t>(data.size());
  Compact();
}

void ValueList::Remove(std::string_view name) {
  const std::size_t i = Find(name);
  if (i == slots_.size()) return;
  unused_ += slots_[i].name_size + slots_[i].data_size;
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
  Compact();
}

void ValueList::Compact() {
  if (unused_ < 256 || unused_ * 2 < bytes_.size()) return;
  std::string bytes;
  bytes.reserve(bytes_.size() - unused_);
  for (Slot& slot : slots_) {
    const auto name_at = static_cast<std::uint32_t>(bytes.size());
    bytes.append(bytes_, slot.name_at, slot.name_size);
    const auto data_at = static_cast<std::uint32_t>(bytes.size());
    bytes.append(bytes_, slot.data_at, slot.data_size);
    slot.name_at = name_at;
    slot.data_at = data_at;
  }
  bytes_ = std::move(bytes);
  unused_ = 0;
}

void ValueList::SortByOrder() {
  std::sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) { return a.order < b.order; });
}

void ValueList::Prefetch() const {
  const char* slots = reinterpret_cast<const char*>(slots_.data());
  for (std::size_t at = 0; at < slots_.size() * sizeof(Slot); at += 64) __builtin_prefetch(slots + at);
  for (std::size_t at = 0; at < bytes_.size(); at += 64) __builtin_prefetch(bytes_.data() + at);
}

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

void KeyTree::Insert(std::shared_ptr<KeyNode> node) {
  node->stamp = NextStamp();
  std::shared_ptr<KeyNode>& slot = nodes_.Slot(node->id);
  if (!slot) nodes_.AdjustSize(1);
  slot = std::move(node);
}

const KeyNode* KeyTree::Walk(const KeyNode* from, const std::vector<std::string_view>& parts,
                             std::int64_t* unloaded) const {
  const KeyNode* node = from;
  for (std::string_view part : parts) {
    if (node == nullptr) return nullptr;
    auto child = node->children.find(part);
    if (child == node->children.end()) return nullptr;
    node = Find(child->second, unloaded);
  }
  return node;
}

void KeyTree::CollectSubtree(std::int64_t id, std::vector<std::int64_t>* ids) const {
  const KeyNode* node = Find(id);
  if (node == nullptr) return;
  ids->push_back(id);
  for (const auto& [name, child] : node->children) CollectSubtree(child, ids);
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
    if (link != parent->children.end() && link->second == id) Mutable(parent_id)->children.erase(name);
  }
  std::vector<std::int64_t> ids;
  CollectSubtree(id, &ids);
  for (std::int64_t gone : ids) Erase(gone);
}

}  // namespace platform
