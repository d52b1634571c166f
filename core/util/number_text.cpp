/*
 * Converts numbers through the platform's runtime-style functions, then passes the text through
 * one shared step that adds the separators on request.
 */
#include "core/util/number_text.h"

#include "platform/base/crt.h"

namespace {

std::string WithSeparators(std::string text, bool separators) {
  if (separators) InsertThousandsSeparators(text);
  return text;
}

}  // namespace

std::string FormatInt(std::int32_t value, int radix, bool separators) {
  return WithSeparators(platform::Itoa(value, radix), separators);
}

std::string FormatLong(std::int32_t value, int radix, bool separators) {
  return WithSeparators(platform::Ltoa(value, radix), separators);
}

std::string FormatInt64(std::int64_t value, int radix, bool separators) {
  return WithSeparators(platform::I64toa(value, radix), separators);
}

std::string FormatUShort(std::uint32_t value) { return std::to_string(value & 0xFFFFu); }

void InsertThousandsSeparators(std::string& text) {
  // "1234567" gets a comma at 4, then at 1. The position is unsigned, so the loop sets it to 0
  // rather than subtract below zero; "123456" stops after position 3.
  if (text.size() < 4) return;
  // From the right: a comma before each group of three that still has
  // characters to its left.
  for (std::size_t pos = text.size() - 3; pos > 0; pos = pos > 3 ? pos - 3 : 0) text.insert(pos, 1, ',');
}
