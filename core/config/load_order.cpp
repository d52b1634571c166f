/*
 * Converts a load-order list between its stored bytes and a vector of tags and edits that vector
 * in place; the stored count is taken from the vector's size on formatting, so edits need not
 * maintain it.
 */
#include "core/config/load_order.h"

#include <algorithm>

std::optional<std::vector<std::uint32_t>> ParseLoadOrder(std::span<const std::uint8_t> bytes) {
  auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
  };
  if (bytes.size() < 4) return std::nullopt;
  const std::uint32_t count = word(0);
  // Dividing the room left, instead of multiplying count, cannot overflow: 12 bytes leave 8, so a
  // count above 2 is refused before the vector is allocated.
  if (count > (bytes.size() - 4) / 4) return std::nullopt;
  std::vector<std::uint32_t> tags(count);
  for (std::uint32_t i = 0; i < count; ++i) tags[i] = word(4 + 4 * std::size_t{i});
  return tags;
}

std::vector<std::uint8_t> FormatLoadOrder(std::span<const std::uint32_t> tags) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4 + 4 * tags.size());
  auto put = [&](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  put(static_cast<std::uint32_t>(tags.size()));
  for (std::uint32_t tag : tags) put(tag);
  return bytes;
}

void InsertTagAfter(std::vector<std::uint32_t>* tags, std::uint32_t after, std::uint32_t tag) {
  auto found = std::find(tags->begin(), tags->end(), after);
  // end() + 1 would be invalid, so a missing `after` is handled apart. From {5, 7, 9}, `after` 7
  // and `tag` 8 give {5, 7, 8, 9}.
  tags->insert(found == tags->end() ? tags->end() : found + 1, tag);
}

bool RemoveTag(std::vector<std::uint32_t>* tags, std::uint32_t tag) {
  auto found = std::find(tags->begin(), tags->end(), tag);
  if (found == tags->end()) return false;
  tags->erase(found);
  return true;
}
