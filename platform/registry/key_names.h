// Key and value names: they compare without ASCII case and keep the case
// they were created with. And the sub-keys of a key, by name. Plain data;
// a ChildList is not thread-safe itself (trees that share one never change
// it), and its search hints are per thread. Internal to platform/registry.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Names compare without ASCII case; everything else byte by byte.
// Inline: it sits on the path of every value read. Names are nearly
// always spelled the same way, so their bytes are compared at once first
// (up to 16 bytes as two overlapping words) and walked without case only
// when they differ.
bool RegNameEqualWithoutCase(std::string_view a, std::string_view b);
inline bool RegNameEqual(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  auto word = [](const char* at) {
    std::uint64_t x;
    std::memcpy(&x, at, 8);
    return x;
  };
  auto half = [](const char* at) {
    std::uint32_t x;
    std::memcpy(&x, at, 4);
    return x;
  };
  bool same;
  if (n >= 8 && n <= 16) {
    same = word(a.data()) == word(b.data()) && word(a.data() + n - 8) == word(b.data() + n - 8);
  } else if (n >= 4 && n < 8) {
    same = half(a.data()) == half(b.data()) && half(a.data() + n - 4) == half(b.data() + n - 4);
  } else if (n < 4) {
    // The first, middle and last bytes cover names of one to three bytes
    // (the entry keys "0", "1", ... of every list).
    same = n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
  } else {
    same = std::memcmp(a.data(), b.data(), n) == 0;
  }
  return same || RegNameEqualWithoutCase(a, b);
}
std::string RegNameFold(std::string_view name);

struct RegNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// The sub-keys of a key, by name in RegNameLess order: one sorted array,
// so the i-th sub-key is one step, and beside it the first eight bytes of
// each name folded into one number, so a lookup is a binary search over
// eight bytes a sub-key (a name compare only where they tie): the probes
// of a search in a list of thousands stay in a few cache lines.
class ChildList {
 public:
  struct Entry {
    std::string name;  // as created
    std::int64_t id;
  };
  using const_iterator = std::vector<Entry>::const_iterator;

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }
  const_iterator find(std::string_view name) const;
  // Adds or renames/re-points the sub-key `name`. Names that come in
  // order (as the database lists them) are appended.
  void insert_or_assign(std::string_view name, std::int64_t id);
  void erase(std::string_view name);
  // For loading in any order: Append all, then Sort once.
  void Append(std::string_view name, std::int64_t id);
  void Sort();
  // Starts loading the first entries and prefixes into the cache (all of
  // a key with a few sub-keys), for opens of sub-keys that follow.
  void Prefetch() const {
    if (entries_.empty()) return;
    const char* at = reinterpret_cast<const char*>(entries_.data());
    const std::size_t size = std::min<std::size_t>(entries_.size() * sizeof(Entry), 256);
    for (std::size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(at + offset);
    __builtin_prefetch(prefixes_.data());
  }

 private:
  // The first eight bytes of `name` folded, the first one highest, zeros
  // past its end: a smaller number means a name RegNameLess puts first,
  // equal numbers say nothing.
  static std::uint64_t Prefix(std::string_view name);
  // The index of the first entry not before `name`.
  std::size_t LowerBound(std::string_view name) const;

  std::vector<Entry> entries_;
  std::vector<std::uint64_t> prefixes_;  // Prefix of each entry's name
};

}  // namespace platform
