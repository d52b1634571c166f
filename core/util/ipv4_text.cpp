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
  auto is_digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at != end && !is_digit(*at)) ++at;
  // One pass: a "." ends an octet, any other character ends the address,
  // and so does the "." after the fourth octet. Unsigned arithmetic wraps
  // modulo 2^32, a multiple of 256: the low byte of an octet is the number
  // modulo 256 however long its digits run.
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  int octets = 0;  // ended so far
  for (; at != end; ++at) {
    const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(*at - '0'));
    if (digit < 10) {
      value = value * 10 + digit;
      continue;
    }
    if (*at != '.') break;
    address = (address << 8) | (value & 0xFFu);
    value = 0;
    if (++octets == 4) return address;
  }
  // The octet the text ended in, then zeros for the octets it lacks.
  address = (address << 8) | (value & 0xFFu);
  return address << (8 * (3 - octets));
}

bool IsValidRemoteAddress(std::uint32_t address) {
  const std::uint32_t first = address & 0xFFu;
  const std::uint32_t last = address >> 24;
  if (first >= 224 && first <= 239) return false;
  if (address == 0) return false;
  return last != 255;
}
