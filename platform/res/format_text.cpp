/*
 * Copies the pattern to the output in one left-to-right pass, swapping placeholders for arguments
 * as it meets them.
 */
#include "platform/res/format_text.h"

namespace platform::res {

std::string FormatText(std::string_view pattern, const std::vector<std::string>& args) {
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (index < args.size()) text += args[index];
      // Consumes the digit too, even when the argument is missing.
      ++i;
      continue;
    }
    text += c;
  }
  return text;
}

}  // namespace platform::res
