/*
 * Translates between a CAppRule and the "|"-joined texts of the rule pages. Towards the page,
 * AppRuleInitialValues joins the rule's values and has MaskToPage turn the protocol mask into two
 * select indices. On the way back the order is ParseAppRuleOk, CheckAppRuleOk, then
 * ApplyAppRuleOk, which expects checked fields and alone changes a rule.
 */
#include "editors/rules/app_rule_page_codes.h"

#include <array>
#include <charconv>

#include "platform/base/crt.h"

namespace {

// Rows by page direction (In, Out, In/Out), columns by page protocol (TCP,
// UDP, TCP/UDP).
constexpr std::array<std::array<std::uint8_t, 3>, 3> kMasks{{{1, 4, 5}, {2, 8, 10}, {3, 12, 15}}};

// A whole text of decimal digits with an optional leading "-", as an int.
std::optional<long long> StrictNumber(std::string_view text) {
  // With at most 12 characters the value cannot overflow a long long.
  if (text.empty() || text.size() > 12) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12x" stops early and "+5" or " 5" fails at the start, so
  // each gives nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool InRange(std::string_view text, long long low, long long high) {
  const auto value = StrictNumber(text);
  return value && *value >= low && *value <= high;
}

}  // namespace

MaskPageIndices MaskToPage(std::uint8_t mask) {
  for (int direction = 0; direction < 3; ++direction) {
    for (int protocol = 0; protocol < 3; ++protocol) {
      if (kMasks[direction][protocol] == mask) return {direction, protocol};
    }
  }
  return {2, 2};
}

std::uint8_t MaskFromPage(std::string_view direction, std::string_view protocol, std::uint8_t mask) {
  // Texts other than "0" and "2" fall to row 1, so direction "2" with protocol "1" gives
  // kMasks[2][1], which is 12.
  const int row = direction == "0" ? 0 : direction == "2" ? 2 : 1;
  if (protocol == "0") return kMasks[row][0];
  if (protocol == "1") return kMasks[row][1];
  if (protocol == "2") return kMasks[row][2];
  return mask;
}

std::string AppRuleInitialValues(const CAppRule& rule, bool new_rule) {
  const MaskPageIndices page = MaskToPage(rule.protocol.mask);
  const std::string fields[] = {rule.filename,
                                rule.parent_filename,
                                std::to_string(rule.num_conn),
                                rule.type == kRuleTrusted ? "1" : "0",
                                rule.address.GetText(),
                                rule.ports.GetText(),
                                std::to_string(rule.response),
                                std::to_string(page.direction),
                                std::to_string(page.protocol),
                                new_rule ? "1" : "0"};
  std::string text;
  for (const std::string& field : fields) {
    // Comparing addresses finds the first field, which gets no bar before it. A new rule with mask
    // 2 (Out, TCP) ends in "|1|0|1".
    if (&field != fields) text += '|';
    text += field;
  }
  return text;
}

std::optional<AppRuleOkFields> ParseAppRuleOk(std::string_view text) {
  text = TrimBlanks(text);
  AppRuleOkFields fields;
  for (std::string* field : {&fields.parent, &fields.limit, &fields.trusted, &fields.action, &fields.direction,
                             &fields.protocol}) {
    const auto bar = text.find('|');
    // Each field needs its own closing bar: "1|-1|0|0|2|2|" parses, while the same text without
    // the last bar gives nullopt. Anything after the sixth bar is ignored.
    if (bar == std::string_view::npos) return std::nullopt;
    *field = std::string(text.substr(0, bar));
    text.remove_prefix(bar + 1);
  }
  return fields;
}

AppRuleOkError CheckAppRuleOk(const AppRuleOkFields& fields) {
  const auto limit = StrictNumber(fields.limit);
  // The limit is tested first, so a bad limit is reported as kLimit even when other fields are bad
  // too. 9 fails, 10 passes.
  if (!limit || !(*limit == -1 || (*limit >= 10 && *limit <= 100000))) return AppRuleOkError::kLimit;
  if (!InRange(fields.trusted, 0, 1) || !InRange(fields.action, 0, 2) || !InRange(fields.direction, 0, 2) ||
      !InRange(fields.protocol, 0, 2)) {
    return AppRuleOkError::kOther;
  }
  return AppRuleOkError::kNone;
}

void ApplyAppRuleOk(const AppRuleOkFields& fields, CAppRule* rule) {
  // Any other parent text keeps the parent_filename already in the rule.
  if (fields.parent == "0") rule->parent_filename = "-";
  rule->num_conn = platform::Atoi(fields.limit);
  rule->limited = rule->num_conn != -1 ? 1 : 0;
  rule->type = fields.trusted == "1" ? kRuleTrusted : kRuleList;
  rule->response = platform::Atoi(fields.action);
  rule->protocol.mask = MaskFromPage(fields.direction, fields.protocol, rule->protocol.mask);
}

std::optional<bool> ParseAppNameOk(std::string_view text) {
  text = TrimBlanks(text);
  const std::size_t bar = text.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  // An empty part before the bar also counts as kept, because only "0" gives false.
  return text.substr(0, bar) != "0";
}

// The result points into the caller's characters, so it must not outlive them.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}
