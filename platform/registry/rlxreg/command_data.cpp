// Parsing rlxreg's command-line value data by type. Plain functions of
// their input; no shared state (see command_data.h).
#include "platform/registry/rlxreg/command_data.h"

#include <cstdint>

#include "platform/registry/rlxreg/reg_file.h"

namespace rlxreg {
namespace {

// The sum is kept in 64 bits and checked after each digit, so "4294967296" reaches 0x100000000 and
// is refused instead of wrapping to 0. *value is written only on success.
bool ParseDword(std::string_view text, std::uint32_t* value) {
  unsigned base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  // Catches "0x" with nothing after it as well as an empty text.
  if (text.empty()) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    int digit = HexDigitValue(c);
    // Without the 0x prefix a letter is refused here: the F of "1F" is 15, not below base 10.
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
    number = number * base + static_cast<unsigned>(digit);
    if (number > 0xFFFFFFFFu) return false;
  }
  *value = static_cast<std::uint32_t>(number);
  return true;
}

}  // namespace

bool ParseCommandLineData(std::string_view type_name, std::string_view text, platform::RegType* type,
                          std::string* data) {
  data->clear();
  if (type_name == "REG_SZ") {
    *type = platform::kRegSz;
    *data = std::string(text) + '\0';
    return true;
  }
  if (type_name == "REG_DWORD") {
    *type = platform::kRegDword;
    std::uint32_t value = 0;
    if (!ParseDword(text, &value)) return false;
    // Lowest byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) data->push_back(static_cast<char>(value >> (8 * i)));
    return true;
  }
  if (type_name == "REG_BINARY") {
    *type = platform::kRegBinary;
    // Checked ahead of the loop, which reads text[i + 1] and would run past the end of an odd
    // length.
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
      int high = HexDigitValue(text[i]), low = HexDigitValue(text[i + 1]);
      if (high < 0 || low < 0) return false;
      data->push_back(static_cast<char>(high << 4 | low));
    }
    return true;
  }
  if (type_name == "REG_MULTI_SZ") {
    *type = platform::kRegMultiSz;
    std::size_t start = 0;
    // The separator is the two characters backslash and 0, hence the step of 2. "a\0b" becomes a
    // NUL b NUL NUL; an empty text skips the loop and gives a single NUL.
    while (!text.empty()) {
      std::size_t separator = text.find("\\0", start);
      *data += text.substr(start,
                           separator == std::string_view::npos ? std::string_view::npos : separator - start);
      *data += '\0';
      if (separator == std::string_view::npos) break;
      start = separator + 2;
    }
    *data += '\0';
    return true;
  }
  return false;
}

}  // namespace rlxreg
