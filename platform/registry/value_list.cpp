// The value block: copying, packing into a node, growing, and changes.
// Thread rules in value_list.h.
#include "platform/registry/value_list.h"

#include <utility>

namespace platform {

// The member initialisers have already made this an empty list, so the Release inside the
// assignment finds no block to free.
ValueList::ValueList(const ValueList& other) { *this = other; }

void ValueList::Release() {
  // Storage in a node belongs to the node's allocation and is only let go of here.
  if (!in_node_) delete[] block_;
  block_ = nullptr;
  in_node_ = false;
  count_ = slot_capacity_ = bytes_used_ = byte_capacity_ = unused_ = 0;
  name_lengths_ = 0;
}

// `storage` must hold other.PackedSize() bytes, and `other` must not be this list, since Release
// runs before anything is read.
void ValueList::CopyInto(const ValueList& other, std::byte* storage, bool in_node) {
  // Exactly what the values use: trees handed to readers are copies.
  Release();
  block_ = storage;
  in_node_ = in_node;
  // Set before the loop, because bytes() starts after slot_capacity_ records. With no spare record
  // left, the next Append reallocates.
  slot_capacity_ = other.count_;
  byte_capacity_ = other.bytes_used_ - other.unused_;
  name_lengths_ = other.name_lengths_;
  for (std::uint32_t i = 0; i < other.count_; ++i) {
    // Offsets are worked out anew because holes are dropped: a first value with a 2-byte name and
    // 4 data bytes gets offset 8 and ends at 14, so the next value's name is at 22.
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
  // After the copy made for a packed source, that source still holds its values; otherwise it is
  // left empty.
  if (this == &other) return *this;
  // A block in another node's storage lives as long as that node: copied.
  if (other.in_node_) return *this = static_cast<const ValueList&>(other);
  TakeFrom(other);
  return *this;
}

// The in_node_ flag travels with the block, so ownership stays right whichever kind of block is
// taken. `other` must be a different list.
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

// Built in a temporary because the old block must stay readable until everything is copied;
// TakeFrom then frees it.
void ValueList::PackInto(std::byte* storage) {
  ValueList packed;
  packed.CopyInto(*this, storage, true);
  TakeFrom(packed);
}

// The capacities must cover count_ records and the bytes in use. `moved` owns its block, so a
// packed list leaves the node's storage here.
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
  // Full records double: 4 become 8, and an empty list starts with 4.
  const std::size_t slot_capacity = count_ < slot_capacity_ ? slot_capacity_ : std::max<std::size_t>(4, 2 * count_);
  // The bytes no value uses are dropped on the way; the block grows when
  // it would still be more than half full without them.
  const std::size_t needed = bytes_used_ - unused_ + size;
  // With capacity 64, 60 used and 10 more wanted: if 40 are unused, 30 are needed and the size
  // stays 64; if 10 are unused, 60 are needed and it grows to 120.
  const std::size_t byte_capacity = needed * 2 > byte_capacity_ ? std::max<std::size_t>(64, 2 * needed) : byte_capacity_;
  Reallocate(static_cast<std::uint32_t>(slot_capacity), static_cast<std::uint32_t>(byte_capacity));
}

// Checks no capacity: the caller has reserved or sized the block.
std::uint32_t ValueList::AddBytes(std::int64_t order, std::string_view name, std::string_view data) {
  char* to = bytes() + bytes_used_;
  std::memcpy(to, &order, kOrderSize);
  to += kOrderSize;
  // An empty view may have a null pointer, which memcpy must not be given even for zero bytes.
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
  // Data of equal size is overwritten in place, leaving no hole; memmove allows the source to
  // overlap it.
  if (data.size() == slot.data_size) {
    if (!data.empty()) std::memmove(bytes() + slot.at + slot.name_size, data.data(), data.size());
    return;
  }
  // The order and name move with the data: copied first, as the block
  // may move (with the old bytes, still the value's until it moves).
  const std::int64_t kept_order = OrderAt(bytes() + slot.at);
  const std::string kept(bytes() + slot.at, slot.name_size);
  Reserve(BytesOf(kept, data));
  // Looked up again, as Reserve may have replaced the block `slot` refers to.
  Slot& moved = slots()[i];
  // Counted only after Reserve, which had to treat the old bytes as in use. A 3-byte name with 5
  // data bytes leaves a hole of 16.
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
  // Several names can share one length bit, so the mask is rebuilt rather than one bit cleared.
  name_lengths_ = 0;
  for (std::uint32_t j = 0; j < count_; ++j) name_lengths_ |= LengthBit(slots()[j].name_size);
  if (count_ == 0) {
    Release();
  } else if (unused_ >= 256 && unused_ * 2 >= bytes_used_) {
    // Shrinks to the live bytes: 600 used with 300 unused becomes a block of 300.
    Reallocate(slot_capacity_, bytes_used_ - unused_);
  }
}

// Only the records move; their offsets into the bytes stay valid.
void ValueList::SortByOrder() {
  const char* names = bytes();
  std::sort(slots(), slots() + count_,
            [names](const Slot& a, const Slot& b) { return OrderAt(names + a.at) < OrderAt(names + b.at); });
}

void ValueList::Prefetch() const {
  const char* block = reinterpret_cast<const char*>(block_);
  // An empty list has size 0 here, so its null block is not touched.
  const std::size_t size = slot_capacity_ * sizeof(Slot) + bytes_used_;
  for (std::size_t at = 0; at < size; at += 64) __builtin_prefetch(block + at);
}

}  // namespace platform
