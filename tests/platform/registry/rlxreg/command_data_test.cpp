// Value data on rlxreg's command line: REG_DWORD is decimal or 0x
// hexadecimal and nothing else; REG_BINARY is two hex digits a byte.
#include "platform/registry/rlxreg/command_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace rlxreg {
namespace {

// One command-line argument pair and the bytes it must turn into. The optional keeps a refusal
// apart from empty data: REG_BINARY with "" is accepted and gives zero bytes, while "abc" has an
// odd digit and is refused.
struct DataCase {
  const char* type;
  const char* text;
  std::optional<std::string> data;  // nullopt: refused
};

TEST(CommandDataTest, DwordAndBinaryTakeOnlyTheirForms) {
  // Expected data that hold a NUL need an explicit length, since a plain literal would end at the
  // first one. A REG_DWORD is stored low byte first, so "0x10" becomes 10 00 00 00. In
  // REG_MULTI_SZ a typed backslash and 0 separate the strings: a\0bc gives "a" and "bc", each with
  // its NUL, and one more NUL ends the list, six bytes in all.
  const DataCase cases[] = {
      {"REG_DWORD", "10", std::string("\x0a\0\0\0", 4)},
      {"REG_DWORD", "010", std::string("\x0a\0\0\0", 4)},  // decimal, not octal 8
      {"REG_DWORD", "08", std::string("\x08\0\0\0", 4)},
      {"REG_DWORD", "0x10", std::string("\x10\0\0\0", 4)},
      {"REG_DWORD", "0XfF", std::string("\xff\0\0\0", 4)},
      {"REG_DWORD", "4294967295", std::string("\xff\xff\xff\xff", 4)},
      {"REG_DWORD", "0xFFFFFFFF", std::string("\xff\xff\xff\xff", 4)},
      {"REG_DWORD", "4294967296", std::nullopt},
      {"REG_DWORD", "0x100000000", std::nullopt},
      {"REG_DWORD", "", std::nullopt},
      {"REG_DWORD", "0x", std::nullopt},
      {"REG_DWORD", "-1", std::nullopt},
      {"REG_DWORD", "+1", std::nullopt},
      {"REG_DWORD", " 1", std::nullopt},
      {"REG_DWORD", "1 ", std::nullopt},
      {"REG_DWORD", "1a", std::nullopt},
      {"REG_DWORD", "ten", std::nullopt},
      {"REG_BINARY", "", std::string()},
      {"REG_BINARY", "0a0B", std::string("\x0a\x0b")},
      {"REG_BINARY", "ff00", std::string("\xff\0", 2)},
      {"REG_BINARY", "abc", std::nullopt},
      {"REG_BINARY", "+f", std::nullopt},
      {"REG_BINARY", "-1", std::nullopt},
      {"REG_BINARY", " f", std::nullopt},
      {"REG_BINARY", "0x", std::nullopt},
      {"REG_BINARY", "zz", std::nullopt},
      {"REG_SZ", "a b", std::string("a b\0", 4)},
      {"REG_MULTI_SZ", "a\\0bc", std::string("a\0bc\0\0", 6)},
      {"REG_QWORD", "1", std::nullopt},
  };
  for (const DataCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " \"" + c.text + "\"");
    platform::RegType type = 0;
    std::string data;
    bool parsed = ParseCommandLineData(c.type, c.text, &type, &data);
    // A mismatch ends the test here, so a successful parse below implies that the optional holds a
    // value to dereference.
    ASSERT_EQ(parsed, c.data.has_value());
    if (parsed) {
      EXPECT_EQ(data, *c.data);
    }
  }
}

}  // namespace
}  // namespace rlxreg
