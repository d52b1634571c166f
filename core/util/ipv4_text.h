// IPv4 address texts and the address test used by the connection views.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A host-order address (first octet in the most significant byte) as four
// decimal octets joined by ".": 0xC0A80001 -> "192.168.0.1".
std::string FormatIpAddress(std::uint32_t address);

// Reads a dotted address into host order. Characters before the first digit
// are skipped; then up to four decimal numbers separated by "." are read,
// each taken modulo 256. A text with fewer numbers gives 0 for the missing
// low octets ("10.1" -> 10.1.0.0); stored address texts always have four.
std::uint32_t ParseIpAddress(std::string_view text);

// Whether a session's address can be a remote peer: false for multicast
// (first octet 224..239), for 0.0.0.0 and for a last octet of 255. The
// address is in network byte order (first octet in the lowest byte), as the
// engines report it.
bool IsValidRemoteAddress(std::uint32_t address);
