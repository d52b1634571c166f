#include "core/util/registry_values.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

using platform::RegKey;
using platform::Status;

namespace {

// The text of `bytes` up to the first NUL, never past `size`.
std::string TextUpToNul(const char* bytes, std::size_t size) {
  return std::string(bytes, std::find(bytes, bytes + size, '\0'));
}

}  // namespace

std::uint32_t ReadRegDword(const RegKey& key, std::string_view name, std::uint32_t default_value) {
  std::uint32_t value = 0;
  std::uint32_t size = sizeof value;
  if (key.QueryValue(name, nullptr, &value, &size) != platform::kSuccess) return default_value;
  // A shorter value fills only its own bytes, as the host's read does.
  return value;
}

Status WriteRegDword(const RegKey& key, std::string_view name, std::uint32_t value) {
  return key.SetValue(name, platform::kRegDword, &value, sizeof value);
}

bool ReadRegBool(const RegKey& key, std::string_view name, std::uint32_t default_value) {
  return ReadRegDword(key, name, default_value != 0 ? 1 : 0) != 0;
}

Status WriteRegBool(const RegKey& key, std::string_view name, bool value) {
  return WriteRegDword(key, name, value ? 1 : 0);
}

void ReadRegBinary(const RegKey& key, std::string_view name, void* buffer, std::uint32_t size) {
  std::uint32_t read_size = size;
  if (key.QueryValue(name, nullptr, buffer, &read_size) != platform::kSuccess) std::memset(buffer, 0, size);
}

Status WriteRegBinary(const RegKey& key, std::string_view name, const void* data, std::uint32_t length) {
  return key.SetValue(name, platform::kRegBinary, data, length);
}

std::string ReadRegString(const RegKey& key, std::string_view name, std::string_view default_text) {
  // Most texts fit a small buffer: one query instead of a size query and a
  // read.
  std::array<char, 256> small;
  std::uint32_t size = static_cast<std::uint32_t>(small.size());
  const platform::Status status = key.QueryValue(name, nullptr, small.data(), &size);
  if (status == platform::kSuccess) return TextUpToNul(small.data(), size);
  if (status != platform::kErrorMoreData) return std::string(default_text);
  std::vector<char> buffer(size + 2, '\0');
  std::uint32_t read_size = size + 2;
  if (key.QueryValue(name, nullptr, buffer.data(), &read_size) != platform::kSuccess)
    return std::string(default_text);
  return TextUpToNul(buffer.data(), std::min<std::size_t>(read_size, buffer.size()));
}

Status WriteRegString(const RegKey& key, std::string_view name, std::string_view text) {
  std::string stored(text);  // with its terminating NUL
  return key.SetValue(name, platform::kRegSz, stored.c_str(), static_cast<std::uint32_t>(stored.size() + 1));
}

void RegValueBatch::Read(const RegKey& key) {
  key_ = &key;
  if (key.QueryValuesInPlace(std::span(reads_.data(), count_)) != platform::kSuccess) ReadCopies(key);
  if (binary_count_ == 0) return;
  // Binaries go to the caller's buffers: the bytes of a value that fits
  // (a shorter one fills only its own), zeros for one missing or too
  // long, as ReadRegBinary.
  for (std::size_t i = 0; i < count_; ++i) {
    if (binary_size_[i] == 0) continue;
    const platform::RegValueRead& read = reads_[i];
    if (read.status == platform::kSuccess && read.in_place.size() <= binary_size_[i]) {
      if (read.in_place.data() != read.data) std::memcpy(read.data, read.in_place.data(), read.in_place.size());
    } else {
      std::memset(read.data, 0, binary_size_[i]);
    }
  }
}

void RegValueBatch::ReadCopies(const RegKey& key) {
  // Each read offers its whole buffer again.
  for (std::size_t i = 0; i < count_; ++i) reads_[i].size = capacity_[i];
  // A key that cannot be read reads as one without values.
  if (key.QueryValues(std::span(reads_.data(), count_)) != platform::kSuccess)
    for (std::size_t i = 0; i < count_; ++i) reads_[i].status = platform::kErrorFileNotFound;
  for (std::size_t i = 0; i < count_; ++i) {
    platform::RegValueRead& read = reads_[i];
    read.in_place = read.status == platform::kSuccess
                        ? std::string_view(static_cast<const char*>(read.data), read.size)
                        : std::string_view();
  }
}

bool RegValueBatch::PeekText(std::size_t index, std::string_view* text) const {
  const platform::RegValueRead& read = reads_[index];
  if (read.status != platform::kSuccess) return false;
  const std::string_view bytes = read.in_place;
  const std::size_t nul = bytes.find('\0');
  *text = nul == std::string_view::npos ? bytes : bytes.substr(0, nul);
  return true;
}

void RegValueBatch::TakeText(std::size_t index, std::string_view default_text, std::string* text) const {
  const platform::RegValueRead& read = reads_[index];
  if (std::string_view peeked; PeekText(index, &peeked)) {
    text->assign(peeked);
  } else if (read.status == platform::kErrorMoreData) {
    *text = ReadRegString(*key_, read.name, default_text);  // longer than the batch's buffer
  } else {
    text->assign(default_text);
  }
}

std::string ReadHklmString(std::string_view value_name, std::string_view key_path) {
  RegKey key;
  if (RegKey::Open(platform::RegRoot::kLocalMachine, key_path, platform::kKeyRead, &key) !=
          platform::kSuccess &&
      RegKey::Open(platform::RegRoot::kLocalMachine, key_path, platform::kKeyRead, &key) !=
          platform::kSuccess)
    return {};
  std::array<char, 5000> buffer{};
  std::uint32_t size = buffer.size();
  if (key.QueryValue(value_name, nullptr, buffer.data(), &size) != platform::kSuccess) return {};
  // Only the bytes actually read: a value without a NUL ends at its size.
  return TextUpToNul(buffer.data(), size);
}
