#include "core/util/ipv4_text.h"

#include <string>

std::string FormatIpAddress(std::uint32_t address) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) text += '.';
    text += std::to_string((address >> shift) & 0xFFu);
  }
  return text;
}

std::uint32_t ParseIpAddress(std::string_view text) {
  // Digits are 0-9 whatever the locale: no library call per character.
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t pos = 0;
  while (pos < text.size() && !is_digit(text[pos])) ++pos;
  std::uint32_t address = 0;
  for (int octet = 0; octet < 4; ++octet) {
    std::uint32_t value = 0;
    while (pos < text.size() && is_digit(text[pos])) {
      value = (value * 10 + static_cast<std::uint32_t>(text[pos] - '0')) & 0xFFFFu;
      ++pos;
    }
    address = (address << 8) | (value & 0xFFu);
    if (pos < text.size() && text[pos] == '.') ++pos;
  }
  return address;
}

bool IsValidRemoteAddress(std::uint32_t address) {
  const std::uint32_t first = address & 0xFFu;
  const std::uint32_t last = address >> 24;
  if (first >= 224 && first <= 239) return false;
  if (address == 0) return false;
  return last != 255;
}
