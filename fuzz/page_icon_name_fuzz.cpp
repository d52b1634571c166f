// Resource names a page asks the res: scheme for, as the host's program-icon
// folder reads them. Besides the sanitizers' findings, a name is answered
// only when it is exactly the name of an issued id, and then with the icon
// issued under that id.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/program_icon.h"

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Ids 1 to 3, issued once for the process.
  static const bool issued = [] {
    for (const char* source : {"utilities-terminal", "/usr/share/pixmaps/app.png", "res:icons/100.png"})
      platform::ui::PageIconId(source);
    return true;
  }();
  (void)issued;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto source = platform::ui::IssuedPageIcon(name);
  if (source) {
    Check(platform::ui::IsPageIconName(name));
    Check(name == std::string(platform::ui::kPageIconFolder) + platform::ui::PageIconId(*source) + ".png");
  }
  return 0;
}
