#include "platform/base/crt.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

template <typename T>
T ParseDecimal(std::string_view text) {
  using Unsigned = std::make_unsigned_t<T>;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The largest magnitude the sign allows: the minimum's magnitude is one
  // more than the maximum in two's complement.
  const Unsigned limit = static_cast<Unsigned>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
  Unsigned magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<Unsigned>(text[i] - '0');
    // magnitude * 10 + digit <= limit, checked without overflowing.
    if (magnitude > (limit - digit) / 10) {
      return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
    magnitude = static_cast<Unsigned>(magnitude * 10 + digit);
  }
  // Unsigned negation then conversion is well defined (modular) in C++20 and
  // gives the minimum exactly when magnitude == limit.
  return negative ? static_cast<T>(static_cast<Unsigned>(0) - magnitude) : static_cast<T>(magnitude);
}

bool ValidRadix(int radix) { return radix >= 2 && radix <= 36; }

std::string DigitsInRadix(std::uint64_t value, int radix) {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char buffer[64];  // 64 binary digits is the longest output
  std::size_t length = 0;
  const auto base = static_cast<std::uint64_t>(radix);
  do {
    buffer[length++] = kDigits[value % base];
    value /= base;
  } while (value != 0);
  std::reverse(buffer, buffer + length);
  return std::string(buffer, length);
}

// Shared by the signed conversions: a sign only in radix 10, otherwise the
// two's-complement bit pattern of the value at its own width.
template <typename T>
std::string SignedToText(T value, int radix) {
  using Unsigned = std::make_unsigned_t<T>;
  if (!ValidRadix(radix)) return {};
  const auto bits = static_cast<Unsigned>(value);
  if (radix == 10 && value < 0) return "-" + DigitsInRadix(static_cast<Unsigned>(Unsigned{0} - bits), 10);
  return DigitsInRadix(bits, radix);
}

}  // namespace

std::int32_t Atoi(std::string_view text) { return ParseDecimal<std::int32_t>(text); }
std::int32_t Atol(std::string_view text) { return ParseDecimal<std::int32_t>(text); }
std::int64_t Atoi64(std::string_view text) { return ParseDecimal<std::int64_t>(text); }

std::string Itoa(std::int32_t value, int radix) { return SignedToText(value, radix); }
std::string Ltoa(std::int32_t value, int radix) { return SignedToText(value, radix); }
std::string I64toa(std::int64_t value, int radix) { return SignedToText(value, radix); }

std::string Ui64toa(std::uint64_t value, int radix) {
  if (!ValidRadix(radix)) return {};
  return DigitsInRadix(value, radix);
}

std::string ToLowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ToLowerAscii(c);
  return result;
}

std::string ToUpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = ToUpperAscii(c);
  return result;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto left = static_cast<unsigned char>(ToLowerAscii(a[i]));
    const auto right = static_cast<unsigned char>(ToLowerAscii(b[i]));
    if (left != right) return left < right ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Texts compared without case are mostly the same bytes: one memcmp.
  return a.size() == b.size() && (a == b || CompareNoCase(a, b) == 0);
}

}  // namespace platform
