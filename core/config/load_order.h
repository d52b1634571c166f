// The load-order list of a driver group, as the value of the group under
// SYSTEM\CurrentControlSet\Control\GroupOrderList stores it: a 32-bit
// count n, then n 32-bit tags in load order (little-endian).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The most the registration reads of a list: the count and 28 tags. A
// longer value is left alone.
inline constexpr std::uint32_t kLoadOrderReadLimit = 116;

// The tags of a stored list; nothing when the bytes are not a list: fewer
// than 4 bytes, or a count that claims more tags than the bytes hold
// (bytes after the counted tags are ignored).
std::optional<std::vector<std::uint32_t>> ParseLoadOrder(std::span<const std::uint8_t> bytes);

// The stored form of `tags`: exactly 4 + 4 * n bytes.
std::vector<std::uint8_t> FormatLoadOrder(std::span<const std::uint32_t> tags);

// Puts `tag` right after `after`; at the end when `after` is not in the
// list, so the list stays whole and the new driver loads after all the
// others, TCP/IP among them.
void InsertTagAfter(std::vector<std::uint32_t>* tags, std::uint32_t after, std::uint32_t tag);

// Removes the first `tag`; false when it is not in the list.
bool RemoveTag(std::vector<std::uint32_t>* tags, std::uint32_t tag);
