// Typed access to the values of an open registry key, as every store of the
// configuration uses it. Every read takes a default and never fails to its
// caller; every write returns the registry status (0 = success).
//
// Conventions of the configuration: numbers, flags (0 or 1) and enumerations
// are REG_DWORD; texts are REG_SZ written with their terminating NUL; SHA-1
// digests are REG_BINARY of 20 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/base/status.h"
#include "platform/registry/reg_key.h"

// The product's configuration key under HKEY_LOCAL_MACHINE.
inline constexpr const char kProductKey[] = "SYSTEM\\Software\\Norvane\\Vudizevi Zadozazo";

// A DWORD read as at most 4 bytes, whatever its stored type; `default_value`
// when the value is missing, longer than 4 bytes or unreadable.
std::uint32_t ReadRegDword(const platform::RegKey& key, std::string_view name, std::uint32_t default_value);
platform::Status WriteRegDword(const platform::RegKey& key, std::string_view name, std::uint32_t value);

// A flag: a read value comes back as 0 or 1; on failure (default_value != 0).
bool ReadRegBool(const platform::RegKey& key, std::string_view name, std::uint32_t default_value);
platform::Status WriteRegBool(const platform::RegKey& key, std::string_view name, bool value);

// Reads at most `size` bytes into `buffer`; when the value is missing or
// longer than `size`, the whole buffer is zero-filled (a missing digest
// reads as 20 zero bytes).
void ReadRegBinary(const platform::RegKey& key, std::string_view name, void* buffer, std::uint32_t size);
platform::Status WriteRegBinary(const platform::RegKey& key, std::string_view name, const void* data,
                                std::uint32_t length);

// A text of any stored type up to its first NUL; `default_text` when the
// value cannot be read.
std::string ReadRegString(const platform::RegKey& key, std::string_view name, std::string_view default_text);
// Writes REG_SZ: the text and its terminating NUL.
platform::Status WriteRegString(const platform::RegKey& key, std::string_view name, std::string_view text);

// Several values of one key read with one registry call (a list of
// thousands of keys is read faster so): list the values, Read, then take
// each by the index its listing returned, with the same defaults and
// results as the single reads above. List them in the order they are
// written. Holds at most kMaxValues values, kMaxTexts of them texts. A
// batch lists once and reads key after key: each Read replaces what the
// last one read. Inside a ReadSnapshot the values are read in place, and
// taken from the registry's own bytes until the next Read or the end of
// the snapshot; elsewhere they are copied into the batch first.
class RegValueBatch {
 public:
  static constexpr std::size_t kMaxValues = 12;
  static constexpr std::size_t kMaxTexts = 4;

  // Inline, as the listing and taking run for every value of every key of
  // a list.
  std::size_t Dword(std::string_view name) {
    return Add(name, &dwords_.at(count_), sizeof(std::uint32_t), false);
  }
  std::size_t Text(std::string_view name) {
    std::array<char, 256>& text = texts_.at(text_count_++);
    return Add(name, text.data(), static_cast<std::uint32_t>(text.size()), false);
  }
  // Read into `buffer` (of `size` bytes), zero-filled as ReadRegBinary does.
  void Binary(std::string_view name, void* buffer, std::uint32_t size) { Add(name, buffer, size, true); }
  void Read(const platform::RegKey& key);
  std::uint32_t TakeDword(std::size_t index, std::uint32_t default_value) const {
    // A shorter value fills only its own bytes of a zero, as the single
    // read; a longer one does not fit the single read's buffer.
    const platform::RegValueRead& read = reads_[index];
    const std::size_t size = read.in_place.size();
    if (read.status != platform::kSuccess || size > sizeof(std::uint32_t)) return default_value;
    std::uint32_t value = 0;
    if (size == sizeof value) {
      std::memcpy(&value, read.in_place.data(), sizeof value);  // the usual DWORD, without a library call
    } else {
      std::memcpy(&value, read.in_place.data(), size);
    }
    return value;
  }
  // Assigns the text to *text (keeping its buffer).
  void TakeText(std::size_t index, std::string_view default_text, std::string* text) const;
  // The text as TakeText takes it, without a copy, when it was read whole;
  // false when it is missing or was copied and is longer than the batch's
  // buffer (TakeText then gives the default or reads it alone).
  bool PeekText(std::size_t index, std::string_view* text) const;

 private:
  std::size_t Add(std::string_view name, void* data, std::uint32_t size, bool binary) {
    if (count_ == kMaxValues) throw std::out_of_range("RegValueBatch holds at most kMaxValues values");
    ::new (&reads_[count_]) platform::RegValueRead{name, data, size, platform::kRegNone, platform::kErrorFileNotFound, {}};
    capacity_[count_] = size;
    binary_size_[count_] = binary ? size : 0;
    if (binary) ++binary_count_;
    return count_++;
  }

  // Reads copies of the values into the batch's buffers (outside a
  // snapshot), pointing each read's in_place at its copy.
  void ReadCopies(const platform::RegKey& key);

  const platform::RegKey* key_ = nullptr;
  // Made as values are listed (only the first count_ exist): a batch
  // lists a handful of values, and clearing room for kMaxValues reads it
  // does not use would cost more than reading them.
  union Reads {
    Reads() {}
    platform::RegValueRead& operator[](std::size_t i) { return items[i]; }
    const platform::RegValueRead& operator[](std::size_t i) const { return items[i]; }
    platform::RegValueRead* data() { return items; }
    platform::RegValueRead items[kMaxValues];
  } reads_;
  std::array<std::uint32_t, kMaxValues> dwords_;       // copies of DWORDs
  std::array<std::uint32_t, kMaxValues> capacity_;     // each read's buffer size
  std::array<std::uint32_t, kMaxValues> binary_size_;  // 0: not a binary read
  std::array<std::array<char, 256>, kMaxTexts> texts_;  // copies of texts
  std::size_t count_ = 0;
  std::size_t text_count_ = 0;
  std::size_t binary_count_ = 0;  // listed with Binary
};

// The text of value `value_name` under HKEY_LOCAL_MACHINE\`key_path` (REG_SZ
// or REG_BINARY), up to its first NUL and never past the bytes stored; ""
// when the key cannot be opened or the value is missing or longer than
// 5000 bytes.
std::string ReadHklmString(std::string_view value_name, std::string_view key_path);
