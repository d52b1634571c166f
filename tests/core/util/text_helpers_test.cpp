/*
 * Checks the helpers that write numbers and IPv4 addresses as text and read addresses back. The
 * address functions don't share one byte order: FormatIpAddress and ParseIpAddress keep the first
 * octet in the highest byte, while IsValidRemoteAddress expects it in the lowest. A parsed address
 * must therefore be swapped before it is checked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/util/ipv4_text.h"
#include "core/util/number_text.h"

namespace {

TEST(NumberTextTest, ThousandsSeparators) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"", ""}, Case{"123", "123"}, Case{"1234", "1,234"}, Case{"123456", "123,456"},
                        Case{"1000000", "1,000,000"}, Case{"1234567890", "1,234,567,890"}}) {
    std::string text = c.in;
    // Works in place, grouping from the right: "1234" becomes "1,234", and three digits or fewer
    // stay as they are.
    InsertThousandsSeparators(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(NumberTextTest, RadixAndSeparators) {
  EXPECT_EQ(FormatInt(1234567, 10, true), "1,234,567");
  EXPECT_EQ(FormatInt(-5, 10, false), "-5");
  // Eight digits: a negative value is shown as its 32-bit pattern, also where long has 64 bits.
  EXPECT_EQ(FormatLong(-1, 16, false), "ffffffff");
  EXPECT_EQ(FormatInt64(5000000000LL, 10, true), "5,000,000,000");
  // 0x12345 loses its top digit and leaves 0x2345, which is 9029.
  EXPECT_EQ(FormatUShort(0x12345), "9029");  // only the low 16 bits
}

TEST(Ipv4TextTest, FormatAndParse) {
  EXPECT_EQ(FormatIpAddress(0xC0A80001u), "192.168.0.1");
  EXPECT_EQ(FormatIpAddress(0), "0.0.0.0");
  struct Case {
    const char* text;
    std::uint32_t address;
  };
  // Text before the first digit is skipped, and octets that are absent count as zero at the end,
  // so "10.1" is 10.1.0.0. In the modulo cases 300 gives 44 (0x2C), 65537 gives 1 and 256 gives 0.
  for (const Case& c : {Case{"192.168.0.1", 0xC0A80001u}, Case{" 10.0.0.254", 0x0A0000FEu},
                        Case{"ip=255.255.255.255", 0xFFFFFFFFu}, Case{"10.1", 0x0A010000u}, Case{"", 0u},
                        // Each number modulo 256, however many digits it has.
                        Case{"300.65537.256.1", 0x2C010001u}, Case{"4294967297.99999999999.0.0", 0x01FF0000u},
                        // A "." ends an octet, anything else the address; the
                        // text after a fourth octet is not read.
                        Case{"1..2", 0x01000200u}, Case{"1.x.3", 0x01000000u}, Case{"1.2.3.", 0x01020300u},
                        Case{"1.2.3.4.5", 0x01020304u}, Case{"1.2.3.4x9", 0x01020304u}}) {
    EXPECT_EQ(ParseIpAddress(c.text), c.address) << c.text;
  }
}

TEST(Ipv4TextTest, ValidRemoteAddress) {
  // Network byte order: the first octet is the lowest byte.
  struct Case {
    std::uint32_t address;
    bool valid;
  };
  // Refused are zero, first octets 224 to 239 at both ends of the range, and a last octet of 255,
  // for which no netmask is consulted.
  for (const Case& c : {Case{0x0100007Fu, true},     // 127.0.0.1
                        Case{0x00000000u, false},    // 0.0.0.0
                        Case{0x010000E0u, false},    // 224.0.0.1, multicast
                        Case{0x010000EFu, false},    // 239.0.0.1
                        Case{0x010000F0u, true},     // 240.0.0.1
                        Case{0xFF01A8C0u, false},    // 192.168.1.255
                        Case{0x0101A8C0u, true}}) {  // 192.168.1.1
    EXPECT_EQ(IsValidRemoteAddress(c.address), c.valid) << std::hex << c.address;
  }
}

}  // namespace
