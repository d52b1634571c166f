// Reading what the configurator stored, for the setup tests: a key's values
// as a map of name to type and bytes, so a test can hold a whole key
// against exactly what it must contain.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/registry/reg_key.h"

namespace setup_test {

struct StoredValue {
  platform::RegType type = platform::kRegNone;
  std::vector<std::uint8_t> data;
  bool operator==(const StoredValue&) const = default;
};

using KeyValues = std::map<std::string, StoredValue>;

inline bool KeyExists(const std::string& path) {
  platform::RegKey key;
  return platform::RegKey::Open(platform::RegRoot::kLocalMachine, path, platform::kKeyRead, &key) ==
         platform::kSuccess;
}

// Every value of HKLM\`path`; empty when the key does not open.
inline KeyValues ValuesOf(const std::string& path) {
  KeyValues values;
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, path, platform::kKeyRead, &key) !=
      platform::kSuccess)
    return values;
  std::string name;
  StoredValue value;
  for (std::uint32_t i = 0; key.EnumValue(i, &name, &value.type, &value.data) == platform::kSuccess; ++i)
    values[name] = value;
  return values;
}

inline StoredValue Dword(std::uint32_t value) {
  return {platform::kRegDword,
          {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

// REG_SZ with its terminating NUL; REG_MULTI_SZ of one text with both.
inline StoredValue Sz(const std::string& text) {
  StoredValue value{platform::kRegSz, std::vector<std::uint8_t>(text.begin(), text.end())};
  value.data.push_back(0);
  return value;
}
inline StoredValue MultiSz(const std::string& text) {
  StoredValue value = Sz(text);
  value.type = platform::kRegMultiSz;
  value.data.push_back(0);
  return value;
}

}  // namespace setup_test
