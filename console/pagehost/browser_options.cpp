/*
 * Stores two text values for the pages under the current user's registry key, making the key in
 * two steps: the parent first, then Main inside it. If either step fails, neither value is
 * written.
 */
#include "console/pagehost/browser_options.h"

#include <string>

#include "platform/registry/reg_key.h"

namespace {

// For "no" the size passed is 3.
void SetText(const platform::RegKey& key, const char* name, const std::string& text) {
  // REG_SZ carries its terminating NUL.
  key.SetValue(name, platform::kRegSz, text.c_str(), static_cast<std::uint32_t>(text.size() + 1));
}

}  // namespace

void WriteBrowserOptions() {
  platform::RegKey product;
  if (platform::RegKey::Create(platform::RegRoot::kCurrentUser, "Software\\Norvane\\RLX",
                               platform::kKeyCreateSubKey | platform::kKeySetValue, nullptr, &product,
                               nullptr) != platform::kSuccess) {
    return;
  }
  platform::RegKey main;
  if (product.CreateSubKey("Main", platform::kKeySetValue, nullptr, &main, nullptr) != platform::kSuccess)
    return;
  SetText(main, "Use_DlgBox_Colors", "no");
  SetText(main, "Display Inline Images", "yes");
}
