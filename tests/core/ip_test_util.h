// Addresses for the core's tests, written the way people read them.
#pragma once

#include <cstdint>

#include "core/util/ipv4_text.h"

namespace rlx_test {

// The address of dotted text such as "10.0.0.1".
inline std::uint32_t Ip(const char* text) { return ParseIpAddress(text); }

// The address a.b.c.d.
constexpr std::uint32_t Ip(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return a << 24 | b << 16 | c << 8 | d;
}

}  // namespace rlx_test
