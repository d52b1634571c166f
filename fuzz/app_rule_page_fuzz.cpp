// The application-rule editor's page texts: the OK text of the rule page
// (split, checked, applied to a rule, whose page values are then built
// again), the settings dialog's till-time text, the allowed or banned
// program page's OK text and the zone page's name. Checked fields must
// apply to values inside their ranges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/config/app_rule.h"
#include "editors/rules/app_rule_page_codes.h"
#include "core/config/till_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto fields = ParseAppRuleOk(text)) {
    if (CheckAppRuleOk(*fields) == AppRuleOkError::kNone) {
      CAppRule rule;
      ApplyAppRuleOk(*fields, &rule);
      (void)AppRuleInitialValues(rule, false);
    }
  }
  // The allowed or banned program page's OK and the zone page's name.
  (void)ParseAppNameOk(text);
  const std::string_view name = TrimBlanks(text);
  if (!name.empty() && (name.front() == ' ' || name.back() == ' ')) std::abort();
  if (IsValidTillTimeText(text)) {
    // Minutes since the epoch, near now and at the far end of 64 bits.
    (void)TillTimeFromText(text, 29'000'000);
    (void)TillTimeFromText(text, INT64_MAX / 2);
  }
  return 0;
}
