// Program files as the version reader reads them: any bytes as a PE image.
// Besides the sanitizers' findings, the texts it returns must be valid
// UTF-8 and no longer than the image could hold (two bytes of UTF-16 give
// at most three of UTF-8).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "platform/res/pe_version.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

bool ValidUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c >> 5) == 0x6) {
      extra = 1;
    } else if ((c >> 4) == 0xE) {
      extra = 2;
    } else if ((c >> 3) == 0x1E) {
      extra = 3;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

void CheckText(const std::optional<std::string>& text, std::size_t size) {
  if (!text) return;
  Check(ValidUtf8(*text));
  Check(text->size() <= size / 2 * 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::res::ProgramVersionInfo info;
  const bool found = platform::res::ReadVersionResource(std::span(data, size), "040904b0", &info);
  if (!found) {
    Check(!info.file_version && !info.company_name && !info.file_description);
    return 0;
  }
  CheckText(info.company_name, size);
  CheckText(info.file_description, size);
  return 0;
}
