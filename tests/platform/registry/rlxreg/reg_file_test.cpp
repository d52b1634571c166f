// The .reg reader and writer: the headers and encodings that regedit
// programs write, text data of version 5 files as UTF-16LE, and the exact
// text of an export.
#include "platform/registry/rlxreg/reg_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_prefix.h"

namespace rlxreg {
namespace {

using platform::RegKey;
using platform::RegRoot;

// The bytes of a UTF-16LE file with its byte-order mark.
std::string Utf16LeFile(std::u16string_view text) {
  // The byte-order mark is U+FEFF with its low byte first, like the units that follow.
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    // Low byte first: U+00E9 becomes E9 00. A character beyond U+FFFF is already two units in the
    // view, so U+1F600 (D83D DE00) comes out as 3D D8 00 DE without special handling.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

// Sections and values in one line each: "[path] name type data-bytes-hex".
std::string Dump(const std::vector<RegFileSection>& sections) {
  std::string out;
  char byte[4];
  for (const RegFileSection& section : sections) {
    // The minus sign marks a section that deletes its key, as it does in the .reg syntax, so a
    // lost or wrong remove flag shows up as a text difference.
    out += (section.remove ? "[-" : "[") + section.path + "]";
    for (const RegFileValue& value : section.values) {
      out += " " + value.name + ":" + std::to_string(value.type) + "=";
      for (char c : value.data) {
        // The cast matters where char is signed: E9 would otherwise widen to ffffffe9 and be cut
        // to "fff" by the four-byte buffer. Two digits and the NUL fit.
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(c));
        out += byte;
      }
    }
    out += "\n";
  }
  return out;
}

// A case expects either success or failure, and an empty error field means success. The sections
// field is compared only then, so failing cases leave it empty.
struct ReadCase {
  const char* what;
  std::string bytes;
  std::string sections;  // Dump() of the result, when it parses
  std::string error;     // the start of the error, when it does not
};

TEST(RegFileTest, ReadsTheHeadersAndEncodingsRegeditWrites) {
  // The first two cases store the same bytes from different input: REGEDIT4 gives 25,41,25,00 as
  // they are, while version 5 gives 25,00,41,00,25,00,00,00, which is converted from UTF-16LE to
  // 25 41 25 00. Plain hex: is binary and stays 61 00 under either header. A UTF-32 little-endian
  // mark begins with the same FF FE as UTF-16LE, so the reader has to look at the next two bytes
  // as well. One byte of hex(2) data in a version 5 file is half a UTF-16 unit and is refused.
  const ReadCase cases[] = {
      {"REGEDIT4: text data are the bytes as written",
       "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\A]\r\n\"E\"=hex(2):25,41,25,00\r\n"
       "\"M\"=hex(7):61,00,62,00,00\r\n\"S\"=\"x\"\r\n",
       "[Software\\A] E:2=25412500 M:7=6100620000 S:1=7800\n", ""},
      {"version 5 in UTF-8: hex(2) and hex(7) are UTF-16LE",
       "Windows Registry Editor Version 5.00\n\n[HKLM\\Software\\A]\n"
       "\"E\"=hex(2):25,00,41,00,25,00,00,00\n\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
       "\"B\"=hex:61,00\n",
       "[Software\\A] E:2=25412500 M:7=6100620000 B:3=6100\n", ""},
      {"version 5 in UTF-16LE with its byte-order mark",
       Utf16LeFile(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Caf\u00e9]\r\n"
                   u"\"Name\"=\"caf\u00e9 \U0001F600\"\r\n\"E\"=hex(2):e9,00,00,00\r\n"
                   u"\"D\"=dword:0000000a\r\n[-HKEY_CURRENT_USER\\Software\\Old]\r\n"),
       "[Software\\Caf\xC3\xA9] Name:1=636166c3a920f09f988000 E:2=c3a900 D:4=0a000000\n[-Software\\Old]\n",
       ""},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFREGEDIT4\n[HKLM\\S]\n@=\"v\"\n", "[S] :1=7600\n", ""},
      {"UTF-16 big-endian", "\xFE\xFF\0W\0i", "", "unknown encoding (UTF-16 big-endian)"},
      {"UTF-32 little-endian", std::string("\xFF\xFE\0\0W\0\0\0", 8), "", "unknown encoding (UTF-32)"},
      {"UTF-16LE without its byte-order mark", std::string("R\0E\0G\0", 6), "",
       "unknown encoding (NUL bytes"},
      {"UTF-16LE with an unpaired surrogate", Utf16LeFile(u"REGEDIT4\n\xD800"), "", "bad UTF-16LE text"},
      // A name holding a NUL could be stored but never exported readably.
      {"UTF-16LE with a NUL in a value name",
       Utf16LeFile(std::u16string(u"REGEDIT4\n[HKLM\\S]\n\"a\0b\"=dword:00000001\n", 39)), "",
       "a NUL character in the text"},
      {"an unknown header", "REGEDIT5\n", "",
       "line 1: expected \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\""},
      {"version 5 text data of an odd length",
       "Windows Registry Editor Version 5.00\n[HKLM\\S]\n\"E\"=hex(2):41\n", "",
       "line 3: hex(2) data is not UTF-16LE text"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RegFileSection> sections;
    std::string error;
    bool parsed = ParseRegFile(c.bytes, &sections, &error);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed) << error;
      EXPECT_EQ(Dump(sections), c.sections);
    } else {
      EXPECT_FALSE(parsed);
      // Only the start is compared, so a case can leave out the details that end a message.
      EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
  }
}

// Export writes REGEDIT4, whose text data are the stored bytes: the file is
// valid for its header and reads back byte for byte, texts that are not
// UTF-8 included.
TEST(RegFileTest, ExportIsRegedit4WithTheStoredBytes) {
  // Declared before the keys, so it is destroyed after both of them.
  rlx_test::ScopedTempPrefix prefix;
  RegKey key, sub;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Out", platform::kKeyAllAccess, nullptr, &key,
                           nullptr),
            platform::kSuccess);
  // The data carry their terminating NULs and explicit lengths because they are compared byte for
  // byte later. The lone E9 in Expand is not valid UTF-8, and the quotes and backslash in Path
  // need escaping. The order counts too: the expected text and the final loop both follow it.
  const struct {
    const char* name;
    platform::RegType type;
    std::string data;
  } values[] = {
      {"Path", platform::kRegSz, std::string("C:\\\"x\"\0", 7)},
      {"Expand", platform::kRegExpandSz, std::string("%A%\xE9\0", 5)},
      {"List", platform::kRegMultiSz, std::string("a\0b\0\0", 5)},
      {"Flags", platform::kRegDword, std::string("\x0a\0\0\x80", 4)},
      {"Bin", platform::kRegBinary, "\x01\xff"},
  };
  for (const auto& v : values) {
    ASSERT_EQ(key.SetValue(v.name, v.type, v.data.data(), static_cast<std::uint32_t>(v.data.size())),
              platform::kSuccess);
  }
  // A subkey without values must still be exported as a bare heading, or importing the file would
  // not recreate it.
  ASSERT_EQ(key.CreateSubKey("Sub", platform::kKeyAllAccess, nullptr, &sub, nullptr), platform::kSuccess);

  std::string text;
  ASSERT_EQ(WriteRegFile(key, RegRoot::kLocalMachine, "Software\\Out", &text), platform::kSuccess);
  // Path is written as quoted text, with its backslash and quotes escaped and its final NUL left
  // out; the reader puts the NUL back. Expand and List keep their NULs in the hex bytes. Flags,
  // stored as 0a 00 00 80, is printed as the number 8000000a, high digits first.
  EXPECT_EQ(text,
            "REGEDIT4\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Out]\n"
            "\"Path\"=\"C:\\\\\\\"x\\\"\"\n"
            "\"Expand\"=hex(2):25,41,25,e9,00\n"
            "\"List\"=hex(7):61,00,62,00,00\n"
            "\"Flags\"=dword:8000000a\n"
            "\"Bin\"=hex:01,ff\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Out\\Sub]\n");

  std::vector<RegFileSection> sections;
  std::string error;
  // This and the two size checks stop the test on failure, because the loop indexes sections[0]
  // and its values without further checks.
  ASSERT_TRUE(ParseRegFile(text, &sections, &error)) << error;
  ASSERT_EQ(sections.size(), 2u);
  ASSERT_EQ(sections[0].values.size(), std::size(values));
  // Values are matched by position, so this relies on both the writer and the reader keeping the
  // order in which they were set.
  for (std::size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(sections[0].values[i].type, values[i].type) << values[i].name;
    EXPECT_EQ(sections[0].values[i].data, values[i].data) << values[i].name;
  }
}

}  // namespace
}  // namespace rlxreg
