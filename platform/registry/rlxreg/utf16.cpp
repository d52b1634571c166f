// UTF-16LE to UTF-8 conversion. A plain function; no shared state.
#include "platform/registry/rlxreg/utf16.h"

#include <cstdint>

namespace rlxreg {
namespace {

// Expects a code point that is not a surrogate, which Utf16LeToUtf8 has ruled out. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::uint32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | code >> 6));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | code >> 12));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | code >> 18));
    out->push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

bool Utf16LeToUtf8(std::string_view bytes, std::string* out) {
  // The even length guarantees that `unit` always finds its second byte.
  if (bytes.size() % 2 != 0) return false;
  auto unit = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                      static_cast<unsigned char>(bytes[i + 1]) << 8);
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t code = unit(i);
    // A low surrogate is valid only after a high one, and those are consumed as a pair below.
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 2 >= bytes.size()) return false;
      std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries 10 bits: D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low half, which would otherwise be refused as unpaired on the next round.
      i += 2;
    }
    AppendUtf8(code, out);
  }
  return true;
}

}  // namespace rlxreg
