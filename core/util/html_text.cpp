/*
 * Escapes in a single pass from input to output, so the "&" of a reference just written is never
 * escaped again.
 */
#include "core/util/html_text.h"

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not compare as negative and pass
    // unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out.append("&#").append(std::to_string(byte)).append(";");
        } else {
          out += c;
        }
    }
  }
  return out;
}
