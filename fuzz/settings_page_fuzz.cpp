// The settings page's "|"-separated text as the page sends it on Apply,
// stored through the registry of a scratch prefix. What the page is shown
// afterwards, applied again, must settle on one text; applied against the
// text it was shown, an unchanged text must change nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/config/firewall_settings.h"
#include "core/config/prompt_queue_settings.h"
#include "fuzz/support/fuzz_prefix.h"

namespace {

// The page's text after Apply of `text`.
std::string ApplyAndShow(const std::string& text) {
  CPromptQueueSettings prompt;
  CFirewallSettings settings(prompt);
  if (!settings.FromPageText("1", text)) abort();
  return settings.ToPageText();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlx_fuzz::FuzzPrefix();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The command is the text up to the first NUL; "2" would only reset.
  const std::size_t split = input.find('\0');
  const std::string_view command = split == std::string_view::npos ? "1" : input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);

  CPromptQueueSettings prompt;
  CFirewallSettings settings(prompt);
  if (!settings.FromPageText(command, text)) return 0;
  const std::string shown = settings.ToPageText();

  // A shown number above 2^31 - 1 reads back clamped (the page shows
  // unsigned values and reads them as the C runtime's atoi does), so the
  // text settles after one more Apply and must then stay as it is.
  const std::string settled = ApplyAndShow(shown);
  const std::string again = ApplyAndShow(settled);
  if (again != settled) {
    std::fprintf(stderr, "settled: %s\nagain:   %s\n", settled.c_str(), again.c_str());
    abort();
  }

  // Applied against the text the page was shown, an unchanged text stores
  // nothing new, and the input taken as changes of it still settles.
  // Fresh prompt-queue values: without AppCtrl they are not stored at all.
  CPromptQueueSettings unchanged_prompt;
  CFirewallSettings unchanged(unchanged_prompt);
  unchanged.ReadAll();
  const std::string stored = unchanged.ToPageText();
  if (!unchanged.FromPageText("1", stored, stored)) abort();
  CPromptQueueSettings reread_prompt;
  CFirewallSettings reread(reread_prompt);
  reread.ReadAll();
  if (reread.ToPageText() != stored) {
    std::fprintf(stderr, "unchanged Apply moved: %s\nto:                    %s\n", stored.c_str(),
                 reread.ToPageText().c_str());
    abort();
  }
  CPromptQueueSettings changes_prompt;
  CFirewallSettings changes(changes_prompt);
  changes.ReadAll();
  if (changes.FromPageText("1", text, stored)) ApplyAndShow(changes.ToPageText());
  return 0;
}
