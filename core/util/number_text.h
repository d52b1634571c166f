// Number texts shown in the console's pages and lists: numbers in a radix as
// the C runtime writes them, optionally with thousands separators.
#pragma once

#include <cstdint>
#include <string>

// `value` in `radix` (2..36) as the runtime's itoa writes it: a "-" only for
// a negative value in radix 10. With `separators`, InsertThousandsSeparators
// is applied; callers ask for separators only for non-negative byte counts.
std::string FormatInt(std::int32_t value, int radix, bool separators);
std::string FormatLong(std::int32_t value, int radix, bool separators);
std::string FormatInt64(std::int64_t value, int radix, bool separators);

// The low 16 bits of `value` as a decimal number.
std::string FormatUShort(std::uint32_t value);

// Inserts "," before every group of three characters counted from the right:
// "1234" -> "1,234", "1234567" -> "1,234,567"; texts shorter than four
// characters stay as they are.
void InsertThousandsSeparators(std::string& text);
