// The values of one key in one block of memory, and a value as it is
// written. Plain data, not thread-safe itself: trees that share a list
// never change it. Internal to platform/registry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/registry/key_names.h"
#include "platform/registry/registry_types.h"

namespace platform {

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

}  // namespace platform
