// The C-runtime behaviour the system relies on, independent of the host's C
// library and locale. The system was written for a runtime where `long` is
// 32 bits wide, so the "long" variants here are 32-bit as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Decimal text to a number, as the system's atoi/atol/_atoi64 read it: leading
// blanks (space, \t \n \v \f \r) are skipped, then an optional '+' or '-',
// then decimal digits up to the first non-digit. Text without digits gives 0.
// A value outside the type's range is clamped to its min or max. Pure;
// callable from any thread.
std::int32_t Atoi(std::string_view text);
std::int32_t Atol(std::string_view text);
std::int64_t Atoi64(std::string_view text);

// A number as text in `radix` (2..36), with lowercase digits. Only a negative
// value in radix 10 gets a '-'; in any other radix a negative value is written
// as its two's complement (32 bits for Itoa/Ltoa, 64 bits for I64toa), e.g.
// Itoa(-1, 16) == "ffffffff". An invalid radix gives "". Pure.
std::string Itoa(std::int32_t value, int radix);
std::string Ltoa(std::int32_t value, int radix);
std::string I64toa(std::int64_t value, int radix);
std::string Ui64toa(std::uint64_t value, int radix);

// ASCII-only case folding: bytes outside A-Z / a-z are left alone, whatever
// the locale. Pure. The one-byte forms are inline: hashes and compares
// without case call them for every byte.
inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);

// Compares two texts byte by byte after ASCII lowercasing, the bytes taken as
// unsigned; a text that is a prefix of the other sorts first. Returns <0, 0
// or >0. Pure.
int CompareNoCase(std::string_view a, std::string_view b);

// True when the texts are equal after ASCII lowercasing. Pure.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace platform
