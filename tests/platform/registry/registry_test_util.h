// Small helpers shared by the registry tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/reg_key.h"

namespace rlx_test {

// Creates (or opens) the local machine's key `path` with all access; a
// failure fails the test.
inline platform::RegKey CreateKey(const std::string& path) {
  platform::RegKey key;
  EXPECT_EQ(platform::RegKey::Create(platform::RegRoot::kLocalMachine, path, platform::kKeyAllAccess, nullptr,
                                     &key, nullptr),
            platform::kSuccess)
      << path;
  return key;
}

inline platform::Status SetDword(const platform::RegKey& key, std::string_view name, std::uint32_t value) {
  return key.SetValue(name, platform::kRegDword, &value, sizeof value);
}

// The value, or `fallback` when the read fails (as the system's stores do).
inline std::uint32_t GetDword(const platform::RegKey& key, std::string_view name, std::uint32_t fallback) {
  std::uint32_t value = 0;
  std::uint32_t size = sizeof value;
  return key.QueryValue(name, nullptr, &value, &size) == platform::kSuccess ? value : fallback;
}

// A REG_SZ written as the system writes it, with its NUL.
inline platform::Status SetString(const platform::RegKey& key, std::string_view name,
                                  const std::string& text) {
  return key.SetValue(name, platform::kRegSz, text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
}

}  // namespace rlx_test
