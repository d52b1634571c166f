// Numbers of the registry interface: roots, value types, access rights and
// create dispositions, with the host platform's values because the system
// stores and compares them as numbers. Plain constants and structs; no
// state, so no thread rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/status.h"

namespace platform {

// The hives a key path starts from.
enum class RegRoot { kLocalMachine, kCurrentUser, kClassesRoot };

using RegType = std::uint32_t;
inline constexpr RegType kRegNone = 0;
inline constexpr RegType kRegSz = 1;
inline constexpr RegType kRegExpandSz = 2;
inline constexpr RegType kRegBinary = 3;
inline constexpr RegType kRegDword = 4;
inline constexpr RegType kRegMultiSz = 7;

using RegAccess = std::uint32_t;
inline constexpr RegAccess kKeyQueryValue = 0x0001;
inline constexpr RegAccess kKeySetValue = 0x0002;
inline constexpr RegAccess kKeyCreateSubKey = 0x0004;
inline constexpr RegAccess kKeyEnumerateSubKeys = 0x0008;
inline constexpr RegAccess kKeyNotify = 0x0010;
inline constexpr RegAccess kKeyCreateLink = 0x0020;
inline constexpr RegAccess kDelete = 0x00010000;
inline constexpr RegAccess kReadControl = 0x00020000;
inline constexpr RegAccess kWriteDac = 0x00040000;
inline constexpr RegAccess kWriteOwner = 0x00080000;
inline constexpr RegAccess kKeyRead = 0x00020019;
inline constexpr RegAccess kKeyWrite = 0x00020006;
inline constexpr RegAccess kKeyAllAccess = 0x000F003F;

// What a create call did.
enum RegDisposition : std::uint32_t {
  kRegCreatedNewKey = 1,
  kRegOpenedExistingKey = 2,
};

// What RegKey::QueryInfo reports. Lengths in bytes.
struct RegKeyInfo {
  std::uint32_t sub_keys = 0;
  std::uint32_t max_sub_key_length = 0;
  std::uint32_t values = 0;
  std::uint32_t max_value_name_length = 0;
  std::uint32_t max_value_length = 0;
  std::uint32_t security_descriptor_length = 0;
};

// One value of RegKey::QueryValues: the name to read and the caller's
// buffer; the rest is filled in as QueryValue would for this value alone.
// RegKey::QueryValuesInPlace uses no buffer: it sets `in_place`.
struct RegValueRead {
  std::string_view name;
  void* data = nullptr;                // may be null: type and size only
  std::uint32_t size = 0;              // the buffer's size; on return the value's
  RegType type = kRegNone;             // on return
  Status status = kErrorFileNotFound;  // on return: kSuccess, kErrorFileNotFound, kErrorMoreData
  std::string_view in_place;           // on return from QueryValuesInPlace: the value's bytes
};

// Longest key-name component and value name, in bytes.
inline constexpr std::size_t kRegMaxKeyNameLength = 255;
inline constexpr std::size_t kRegMaxValueNameLength = 16383;

}  // namespace platform
