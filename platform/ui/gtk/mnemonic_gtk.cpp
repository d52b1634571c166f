// Templates mark a mnemonic with "&" (and write "&&" for an ampersand); GTK
// labels mark it with "_".
#include <string>

#include "platform/ui/gtk/gtk_internal.h"

namespace platform::ui::gtk {

std::string Mnemonic(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (text[i] == '&') {
      out += '_';
    } else if (text[i] == '_') {
      out += "__";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace platform::ui::gtk
