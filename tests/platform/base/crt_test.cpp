/*
 * Runs the number parsers, number formatters and ASCII case helpers over tables of inputs and
 * expected results. The parsing and formatting tables hold one column for the 32-bit functions and
 * one for the 64-bit function, so a row pins both widths together. The table loops name the
 * current row with SCOPED_TRACE and use non-fatal checks, so a failing row is identified and the
 * later rows still run. The tests share no state and can run in any order.
 */
#include "platform/base/crt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace platform {
namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

struct ParseCase {
  const char* text;
  std::int32_t as_int32;  // Atoi and Atol
  std::int64_t as_int64;  // Atoi64
};

TEST(CrtTest, AtoiFamilyParsesLikeTheCRuntime) {
  // Text without a leading number gives 0, and parsing ends at the first character that is not a
  // decimal digit, so "0x1A" gives 0 and "3.9" gives 3. A value out of range clamps to the nearest
  // limit of its width: 2147483648 becomes kInt32Max in the first column and stays exact in the
  // second.
  const ParseCase cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
      {"+-5", 0, 0},
      {"- 5", 0, 0},
      {"42", 42, 42},
      {"+42", 42, 42},
      {"-42", -42, -42},
      {" \t\n\v\f\r17", 17, 17},
      {"12abc", 12, 12},
      {"12 34", 12, 12},
      {"3.9", 3, 3},
      {"0x1A", 0, 0},
      {"007", 7, 7},
      {"2147483647", kInt32Max, kInt32Max},
      {"2147483648", kInt32Max, 2147483648LL},
      {"-2147483648", kInt32Min, -2147483648LL},
      {"-2147483649", kInt32Min, -2147483649LL},
      {"9223372036854775807", kInt32Max, kInt64Max},
      {"9223372036854775808", kInt32Max, kInt64Max},
      {"-9223372036854775808", kInt32Min, kInt64Min},
      {"-9223372036854775809", kInt32Min, kInt64Min},
      // Far beyond 64 bits: the magnitude must not wrap around to something small.
      {"184467440737095516170", kInt32Max, kInt64Max},
      {"-99999999999999999999999", kInt32Min, kInt64Min},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    EXPECT_EQ(Atoi(c.text), c.as_int32);
    // Atol is held to the 32-bit column even on hosts whose own long has 64 bits.
    EXPECT_EQ(Atol(c.text), c.as_int32);
    EXPECT_EQ(Atoi64(c.text), c.as_int64);
  }
}

TEST(CrtTest, AtoiStopsAtTheEndOfTheView) {
  // A view into a longer buffer must not be read beyond its end.
  const std::string buffer = "12345";
  // The view is "12", but the next byte in the buffer is '3' and not a terminator, so a parser
  // that searched for a NUL would return 12345.
  EXPECT_EQ(Atoi(std::string_view(buffer).substr(0, 2)), 12);
}

struct FormatCase {
  std::int64_t value;
  int radix;
  const char* itoa;  // Itoa and Ltoa of the value cut to 32 bits
  const char* i64toa;
};

TEST(CrtTest, ItoaFamilyFormatsInEveryRadix) {
  // Digits above 9 are lowercase letters, which makes 36 the largest radix: 35 is "z" and 1295 =
  // 35 * 36 + 35 is "zz". A radix outside 2 to 36 gives an empty string.
  const FormatCase cases[] = {
      {0, 10, "0", "0"},
      {0, 2, "0", "0"},
      {5, 2, "101", "101"},
      {255, 16, "ff", "ff"},
      {35, 36, "z", "z"},
      {1295, 36, "zz", "zz"},
      {-1, 10, "-1", "-1"},
      // Outside radix 10 a negative value is its two's complement at the type's width.
      {-1, 16, "ffffffff", "ffffffffffffffff"},
      {-1, 2, "11111111111111111111111111111111",
       "1111111111111111111111111111111111111111111111111111111111111111"},
      {-255, 16, "ffffff01", "ffffffffffffff01"},
      {kInt32Min, 10, "-2147483648", "-2147483648"},
      {kInt32Min, 16, "80000000", "ffffffff80000000"},
      {kInt32Max, 10, "2147483647", "2147483647"},
      {123, 1, "", ""},
      {123, 37, "", ""},
      {123, 0, "", ""},
      {123, -10, "", ""},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE("value " + std::to_string(c.value) + " radix " + std::to_string(c.radix));
    // The values in the table all fit in 32 bits, so the cast loses nothing and only the width of
    // negative numbers outside radix 10 differs.
    const auto narrow = static_cast<std::int32_t>(c.value);
    EXPECT_EQ(Itoa(narrow, c.radix), c.itoa);
    EXPECT_EQ(Ltoa(narrow, c.radix), c.itoa);
    EXPECT_EQ(I64toa(c.value, c.radix), c.i64toa);
  }
  // The magnitude of kInt64Min is one more than kInt64Max, so negating it as a signed number would
  // overflow.
  EXPECT_EQ(I64toa(kInt64Min, 10), "-9223372036854775808");
  EXPECT_EQ(I64toa(kInt64Min, 16), "8000000000000000");
  EXPECT_EQ(I64toa(kInt64Max, 36), "1y2p0ij32e8e7");
  EXPECT_EQ(Ui64toa(std::numeric_limits<std::uint64_t>::max(), 10), "18446744073709551615");
  EXPECT_EQ(Ui64toa(std::numeric_limits<std::uint64_t>::max(), 16), "ffffffffffffffff");
  EXPECT_EQ(Ui64toa(0, 36), "0");
  EXPECT_EQ(Ui64toa(7, 40), "");
}

TEST(CrtTest, CaseFoldingTouchesOnlyAsciiLetters) {
  // Bytes of UTF-8 or Latin-1 text must pass through whatever the locale says.
  const std::string mixed = "C:\\Program Files\\\xC3\x84pp-1_Z@[`{";
  // The characters @, [, ` and { are the direct neighbours of A-Z and a-z, so a range check that
  // is off by one would change them.
  EXPECT_EQ(ToLowerAscii(mixed), "c:\\program files\\\xC3\x84pp-1_z@[`{");
  EXPECT_EQ(ToUpperAscii(mixed), "C:\\PROGRAM FILES\\\xC3\x84PP-1_Z@[`{");
  // In Latin-1, 0xC4 and 0xE4 are the two cases of one letter, so a locale-aware conversion could
  // turn one into the other.
  EXPECT_EQ(ToLowerAscii('\xC4'), '\xC4');
  EXPECT_EQ(ToUpperAscii('\xE4'), '\xE4');
}

TEST(CrtTest, CompareNoCaseOrdersLikeLowercasedUnsignedBytes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"", "", 0},
      {"abc", "ABC", 0},
      {"Abc", "abD", -1},
      {"abc", "ab", 1},
      {"AB", "abc", -1},
      {"", "a", -1},
      // '_' (0x5F) lies between 'Z' and 'a': comparing after lowercasing puts it before letters.
      {"_", "A", -1},
      // High bytes compare as unsigned, after every ASCII byte.
      {"\xE4", "z", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int result = CompareNoCase(c.a, c.b);
    // The size of the result is left open and only its sign is checked: a result of 32 becomes 1 -
    // 0 = 1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    // Swapping the arguments must flip the sign, as a sort that uses this order relies on it.
    const int reverse = CompareNoCase(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.sign == 0);
  }
}

}  // namespace
}  // namespace platform
