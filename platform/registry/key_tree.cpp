#include "platform/registry/key_tree.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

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

// `node` moved into one allocation with its values right after it: a
// reader of the key finds both in adjacent memory, one cache miss and the
// lines that follow it rather than two misses far apart.
std::shared_ptr<KeyNode> PackedNode(KeyNode&& node) {
  constexpr std::size_t kHead = (sizeof(KeyNode) + 7) / 8 * 8;
  void* memory = ::operator new(kHead + node.values.PackedSize());
  KeyNode* packed = nullptr;
  try {
    packed = new (memory) KeyNode(std::move(node));
  } catch (...) {
    ::operator delete(memory);
    throw;
  }
  packed->values.PackInto(static_cast<std::byte*>(memory) + kHead);
  return std::shared_ptr<KeyNode>(packed, [](KeyNode* gone) {
    gone->~KeyNode();
    ::operator delete(gone);
  });
}

// The node of `slot` packed: moved when no other tree shares it, else copied.
std::shared_ptr<KeyNode> PackedNode(const std::shared_ptr<KeyNode>& slot) {
  return slot.use_count() == 1 ? PackedNode(std::move(*slot)) : PackedNode(KeyNode(*slot));
}

}  // namespace

bool RegNameEqualWithoutCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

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

std::uint64_t ChildList::Prefix(std::string_view name) {
  std::uint64_t prefix = 0;
  const std::size_t n = std::min<std::size_t>(name.size(), 8);
  for (std::size_t i = 0; i < n; ++i)
    prefix |= std::uint64_t{Fold(static_cast<unsigned char>(name[i]))} << (56 - 8 * i);
  return prefix;
}

std::size_t ChildList::LowerBound(std::string_view name) const {
  // The prefixes alone order the entries of different prefixes; names
  // decide only among entries that share the name's prefix, mostly none
  // or one (names of eight bytes and more that begin alike).
  const std::uint64_t prefix = Prefix(name);
  const auto first = std::lower_bound(prefixes_.begin(), prefixes_.end(), prefix);
  std::size_t at = static_cast<std::size_t>(first - prefixes_.begin());
  if (at == prefixes_.size() || *first != prefix) return at;
  if (at + 1 == prefixes_.size() || prefixes_[at + 1] != prefix)
    return RegNameLess()(entries_[at].name, name) ? at + 1 : at;
  std::size_t count = static_cast<std::size_t>(std::upper_bound(first, prefixes_.end(), prefix) - first);
  while (count > 0) {
    const std::size_t half = count / 2;
    if (RegNameLess()(entries_[at + half].name, name)) {
      at += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return at;
}

ChildList::const_iterator ChildList::find(std::string_view name) const {
  // Readers of a list open its entries "0", "1", "2", ... one after the
  // other, and in name order the next number mostly lies one to three
  // places after the last (..., "1009", "101", "1010", ...): those places
  // are tried first, for the two lists this thread found a name in last
  // (a list and the list of the entry being read), before a binary
  // search. A hint names a list by its address and only shortens the
  // search: what is found is always compared whole.
  struct Hint {
    const ChildList* list = nullptr;
    std::size_t next = 0;
  };
  thread_local Hint hints[2];  // the list found in last first
  Hint* hint = hints[0].list == this ? &hints[0] : hints[1].list == this ? &hints[1] : nullptr;
  std::size_t at = entries_.size();
  if (hint != nullptr) {
    const std::size_t end = std::min(hint->next + 3, entries_.size());
    for (std::size_t i = hint->next; i < end; ++i) {
      if (RegNameEqual(entries_[i].name, name)) {
        at = i;
        break;
      }
    }
  }
  if (at == entries_.size()) {
    at = LowerBound(name);
    if (at == entries_.size() || !RegNameEqual(entries_[at].name, name)) return entries_.end();
  }
  if (hint == &hints[1]) {
    std::swap(hints[0], hints[1]);
  } else if (hint == nullptr) {
    hints[1] = hints[0];
    hints[0].list = this;
  }
  hints[0].next = at + 1;
  return entries_.begin() + static_cast<std::ptrdiff_t>(at);
}

void ChildList::Append(std::string_view name, std::int64_t id) {
  entries_.push_back(Entry{std::string(name), id});
  prefixes_.push_back(Prefix(name));
}

void ChildList::insert_or_assign(std::string_view name, std::int64_t id) {
  if (entries_.empty() || RegNameLess()(entries_.back().name, name)) {
    Append(name, id);
    return;
  }
  const std::size_t at = LowerBound(name);
  if (at < entries_.size() && RegNameEqual(entries_[at].name, name)) {
    entries_[at].name = name;
    entries_[at].id = id;
    return;
  }
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{std::string(name), id});
  prefixes_.insert(prefixes_.begin() + static_cast<std::ptrdiff_t>(at), Prefix(name));
}

void ChildList::erase(std::string_view name) {
  auto at = find(name);
  if (at == entries_.end()) return;
  prefixes_.erase(prefixes_.begin() + (at - entries_.begin()));
  entries_.erase(at);
}

void ChildList::Sort() {
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return RegNameLess()(a.name, b.name); });
  prefixes_.clear();
  for (const Entry& entry : entries_) prefixes_.push_back(Prefix(entry.name));
}

ValueList::ValueList(const ValueList& other) { *this = other; }

void ValueList::Release() {
  if (!in_node_) delete[] block_;
  block_ = nullptr;
  in_node_ = false;
  count_ = slot_capacity_ = bytes_used_ = byte_capacity_ = unused_ = 0;
  name_lengths_ = 0;
}

void ValueList::CopyInto(const ValueList& other, std::byte* storage, bool in_node) {
  // Exactly what the values use: trees handed to readers are copies.
  Release();
  block_ = storage;
  in_node_ = in_node;
  slot_capacity_ = other.count_;
  byte_capacity_ = other.bytes_used_ - other.unused_;
  name_lengths_ = other.name_lengths_;
  for (std::uint32_t i = 0; i < other.count_; ++i) {
    Slot slot = other.slots()[i];
    const char* from = other.bytes() + slot.at;
    slot.at = AddBytes(OrderAt(from), std::string_view(from, slot.name_size),
                       std::string_view(from + slot.name_size, slot.data_size));
    slots()[count_++] = slot;
  }
}

ValueList& ValueList::operator=(const ValueList& other) {
  if (this == &other) return *this;
  if (other.count_ == 0) {
    Release();
    return *this;
  }
  CopyInto(other, new std::byte[other.PackedSize()], false);
  return *this;
}

ValueList::ValueList(ValueList&& other) noexcept { *this = std::move(other); }

ValueList& ValueList::operator=(ValueList&& other) noexcept {
  if (this == &other) return *this;
  // A block in another node's storage lives as long as that node: copied.
  if (other.in_node_) return *this = static_cast<const ValueList&>(other);
  TakeFrom(other);
  return *this;
}

void ValueList::TakeFrom(ValueList& other) noexcept {
  Release();
  block_ = std::exchange(other.block_, nullptr);
  in_node_ = std::exchange(other.in_node_, false);
  count_ = std::exchange(other.count_, 0);
  slot_capacity_ = std::exchange(other.slot_capacity_, 0);
  bytes_used_ = std::exchange(other.bytes_used_, 0);
  byte_capacity_ = std::exchange(other.byte_capacity_, 0);
  unused_ = std::exchange(other.unused_, 0);
  name_lengths_ = std::exchange(other.name_lengths_, 0);
}

void ValueList::PackInto(std::byte* storage) {
  ValueList packed;
  packed.CopyInto(*this, storage, true);
  TakeFrom(packed);
}

void ValueList::Reallocate(std::uint32_t slot_capacity, std::uint32_t byte_capacity) {
  ValueList moved;
  moved.slot_capacity_ = slot_capacity;
  moved.byte_capacity_ = byte_capacity;
  moved.name_lengths_ = name_lengths_;
  moved.block_ = new std::byte[slot_capacity * sizeof(Slot) + byte_capacity];
  for (std::uint32_t i = 0; i < count_; ++i) {
    Slot slot = slots()[i];
    const char* from = bytes() + slot.at;
    slot.at = moved.AddBytes(OrderAt(from), std::string_view(from, slot.name_size),
                             std::string_view(from + slot.name_size, slot.data_size));
    moved.slots()[moved.count_++] = slot;
  }
  TakeFrom(moved);
}

void ValueList::Reserve(std::size_t size) {
  if (count_ < slot_capacity_ && bytes_used_ + size <= byte_capacity_) return;
  const std::size_t slot_capacity = count_ < slot_capacity_ ? slot_capacity_ : std::max<std::size_t>(4, 2 * count_);
  // The bytes no value uses are dropped on the way; the block grows when
  // it would still be more than half full without them.
  const std::size_t needed = bytes_used_ - unused_ + size;
  const std::size_t byte_capacity = needed * 2 > byte_capacity_ ? std::max<std::size_t>(64, 2 * needed) : byte_capacity_;
  Reallocate(static_cast<std::uint32_t>(slot_capacity), static_cast<std::uint32_t>(byte_capacity));
}

std::uint32_t ValueList::AddBytes(std::int64_t order, std::string_view name, std::string_view data) {
  char* to = bytes() + bytes_used_;
  std::memcpy(to, &order, kOrderSize);
  to += kOrderSize;
  if (!name.empty()) std::memcpy(to, name.data(), name.size());
  if (!data.empty()) std::memcpy(to + name.size(), data.data(), data.size());
  const std::uint32_t at = bytes_used_ + kOrderSize;
  bytes_used_ += static_cast<std::uint32_t>(BytesOf(name, data));
  return at;
}

void ValueList::Append(std::string_view name, RegType type, std::string_view data, std::int64_t order) {
  Reserve(BytesOf(name, data));
  Slot slot{};
  slot.at = AddBytes(order, name, data);
  slot.name_size = static_cast<std::uint16_t>(name.size());
  slot.data_size = static_cast<std::uint32_t>(data.size());
  slot.type = type;
  slots()[count_++] = slot;
  name_lengths_ |= LengthBit(name.size());
}

void ValueList::Put(std::string_view name, RegType type, std::string_view data, std::int64_t order) {
  const std::size_t i = Find(name);
  if (i == count_) {
    Append(name, type, data, order);
    return;
  }
  Slot& slot = slots()[i];
  slot.type = type;
  if (data.size() == slot.data_size) {
    if (!data.empty()) std::memmove(bytes() + slot.at + slot.name_size, data.data(), data.size());
    return;
  }
  // The order and name move with the data: copied first, as the block
  // may move (with the old bytes, still the value's until it moves).
  const std::int64_t kept_order = OrderAt(bytes() + slot.at);
  const std::string kept(bytes() + slot.at, slot.name_size);
  Reserve(BytesOf(kept, data));
  Slot& moved = slots()[i];
  unused_ += static_cast<std::uint32_t>(kOrderSize + moved.name_size + moved.data_size);
  moved.at = AddBytes(kept_order, kept, data);
  moved.data_size = static_cast<std::uint32_t>(data.size());
}

void ValueList::Remove(std::string_view name) {
  const std::size_t i = Find(name);
  if (i == count_) return;
  unused_ += static_cast<std::uint32_t>(kOrderSize + slots()[i].name_size + slots()[i].data_size);
  std::memmove(slots() + i, slots() + i + 1, (count_ - i - 1) * sizeof(Slot));
  --count_;
  name_lengths_ = 0;
  for (std::uint32_t j = 0; j < count_; ++j) name_lengths_ |= LengthBit(slots()[j].name_size);
  if (count_ == 0) {
    Release();
  } else if (unused_ >= 256 && unused_ * 2 >= bytes_used_) {
    Reallocate(slot_capacity_, bytes_used_ - unused_);
  }
}

void ValueList::SortByOrder() {
  const char* names = bytes();
  std::sort(slots(), slots() + count_,
            [names](const Slot& a, const Slot& b) { return OrderAt(names + a.at) < OrderAt(names + b.at); });
}

void ValueList::Prefetch() const {
  const char* block = reinterpret_cast<const char*>(block_);
  const std::size_t size = slot_capacity_ * sizeof(Slot) + bytes_used_;
  for (std::size_t at = 0; at < size; at += 64) __builtin_prefetch(block + at);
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
  if (!node->values.empty() && !node->values.packed()) node = PackedNode(node);
  std::shared_ptr<KeyNode>& slot = nodes_.Slot(node->id);
  if (!slot) nodes_.AdjustSize(1);
  slot = std::move(node);
}

void KeyTree::Pack(std::span<const std::int64_t> ids) {
  for (std::int64_t id : ids) {
    const KeyNode* node = Find(id);
    if (node == nullptr || node->values.empty() || node->values.packed()) continue;
    std::shared_ptr<KeyNode>& slot = nodes_.Slot(id);
    slot = PackedNode(slot);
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
