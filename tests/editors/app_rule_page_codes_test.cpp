// The texts the application-rule page and the program exchange.
#include "editors/rules/app_rule_page_codes.h"

#include <gtest/gtest.h>

namespace {

// One row pairs a rule's mask with the two list indices the page shows for it. MaskToPage gives
// the indices as numbers, while MaskFromPage takes them back as text.
struct MaskCase {
  std::uint8_t mask;
  int direction;
  int protocol;
};

TEST(AppRulePageCodes, MaskTableBothWays) {
  // The low two bits belong to protocol index 0 and the next two to index 1; in each pair the
  // lower bit is direction 0 and the higher is direction 1. Index 2 sets both, so 10 = 2 + 8 reads
  // as direction 1 with protocol 2.
  const MaskCase cases[] = {{1, 0, 0},  {2, 1, 0}, {3, 2, 0}, {4, 0, 1},  {5, 0, 2},
                            {8, 1, 1},  {10, 1, 2}, {12, 2, 1}, {15, 2, 2}};
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(int{c.mask});
    EXPECT_EQ(MaskToPage(c.mask), (MaskPageIndices{c.direction, c.protocol}));
    // The third argument is the mask to fall back on. No row has mask 0, so a conversion that fell
    // back would show up here.
    EXPECT_EQ(MaskFromPage(std::to_string(c.direction), std::to_string(c.protocol), 0), c.mask);
  }
  // Masks the page cannot make show as In/Out and TCP/UDP.
  for (const std::uint8_t mask : {0, 6, 7, 9, 255}) EXPECT_EQ(MaskToPage(mask), (MaskPageIndices{2, 2})) << int{mask};
  // Any direction text but "0" and "2" is Out; another protocol text keeps the mask.
  EXPECT_EQ(MaskFromPage("x", "1", 0), 8);
  EXPECT_EQ(MaskFromPage("0", "3", 7), 7);
  EXPECT_EQ(MaskFromPage("2", "", 0), 0);
}

TEST(AppRulePageCodes, TenFieldsOfARuleAndOfATrustedProgram) {
  CAppRule rule;
  rule.filename = "C:\\App\\mail.exe";
  rule.parent_filename = "C:\\Windows\\explorer.exe";
  rule.num_conn = 25;
  rule.address.SetRange(0x0A000001, 0x0A000009);
  rule.ports = {1000, 2000};
  rule.response = kResponsePrompt;
  rule.protocol.mask = 10;
  // Mask 10 gives the "1|2" near the end, as in the mask table, and the 2 before it is the Prompt
  // response.
  EXPECT_EQ(AppRuleInitialValues(rule, false),
            "C:\\App\\mail.exe|C:\\Windows\\explorer.exe|25|0|10.0.0.1 - 10.0.0.9|1000 - 2000|2|1|2|0");

  CAppRule trusted;
  trusted.type = kRuleTrusted;
  trusted.filename = "C:\\App\\chat.exe";
  trusted.protocol.mask = 0;
  // Mask 0 is none of the page's nine combinations, so it is sent as "2|2".
  EXPECT_EQ(AppRuleInitialValues(trusted, true), "C:\\App\\chat.exe|-|-1|1|0.0.0.0|0|0|2|2|1");
}

TEST(AppRulePageCodes, OkTextIsSplitIntoSixEndedFields) {
  // Spaces around the text are accepted, but each field needs its closing bar. The order is parent
  // box, limit, trusted, action, direction, protocol.
  const auto fields = ParseAppRuleOk("  1|25|0|2|1|0|  ");
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->parent, "1");
  EXPECT_EQ(fields->limit, "25");
  EXPECT_EQ(fields->protocol, "0");
  EXPECT_FALSE(ParseAppRuleOk("1|25|0|2|1|0"));  // the last field is not ended
  EXPECT_FALSE(ParseAppRuleOk(""));
}

TEST(AppRulePageCodes, EveryFieldIsCheckedBeforeAnythingChanges) {
  // The limit is -1 for none or 10 to 100000. The trusted field takes 0 or 1, and a 3, a negative
  // number or a letter in the index fields gives kOther.
  const std::pair<const char*, AppRuleOkError> cases[] = {
      {"0|-1|0|0|0|0|", AppRuleOkError::kNone},       {"1|10|1|2|2|2|", AppRuleOkError::kNone},
      {"0|100000|0|0|0|0|", AppRuleOkError::kNone},   {"0|abc|0|0|0|0|", AppRuleOkError::kLimit},
      {"0||0|0|0|0|", AppRuleOkError::kLimit},        {"0|9|0|0|0|0|", AppRuleOkError::kLimit},
      {"0|0|0|0|0|0|", AppRuleOkError::kLimit},       {"0|100001|0|0|0|0|", AppRuleOkError::kLimit},
      {"0|-2|0|0|0|0|", AppRuleOkError::kLimit},      {"0|12x|0|0|0|0|", AppRuleOkError::kLimit},
      {"0|-1|2|0|0|0|", AppRuleOkError::kOther},      {"0|-1|0|3|0|0|", AppRuleOkError::kOther},
      {"0|-1|0|0|-1|0|", AppRuleOkError::kOther},     {"0|-1|0|0|0|x|", AppRuleOkError::kOther},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    const auto fields = ParseAppRuleOk(text);
    // Bad values still parse; refusing them is left to CheckAppRuleOk.
    ASSERT_TRUE(fields);
    EXPECT_EQ(CheckAppRuleOk(*fields), error);
  }
}

TEST(AppRulePageCodes, CheckedFieldsBecomeTheRule) {
  CAppRule rule;
  rule.parent_filename = "C:\\Windows\\explorer.exe";
  rule.type = kRuleTrusted;
  // Direction 0 with protocol 1 makes mask 4, action 1 is Deny, and the 0 in the third field turns
  // the trusted rule back into a list rule.
  ApplyAppRuleOk(*ParseAppRuleOk("0|25|0|1|0|1|"), &rule);
  EXPECT_EQ(rule.parent_filename, "-");
  EXPECT_EQ(rule.num_conn, 25);
  EXPECT_EQ(rule.limited, 1);
  EXPECT_EQ(rule.type, kRuleList);
  EXPECT_EQ(rule.response, kResponseDeny);
  EXPECT_EQ(rule.protocol.mask, 4);

  rule.parent_filename = "C:\\App\\launcher.exe";
  ApplyAppRuleOk(*ParseAppRuleOk("1|-1|1|0|2|2|"), &rule);
  EXPECT_EQ(rule.parent_filename, "C:\\App\\launcher.exe");  // kept: chosen with Browse
  EXPECT_EQ(rule.num_conn, -1);
  EXPECT_EQ(rule.limited, 0);
  EXPECT_EQ(rule.type, kRuleTrusted);
  EXPECT_EQ(rule.protocol.mask, 15);
}

// The allowed or banned program page's OK: only a text with "|" does
// something; the parent goes only for a box field of exactly "0".
TEST(AppNameOkTest, ParentKeptUnlessTheBoxFieldIsZero) {
  // The field is compared as text after leading blanks are dropped, so "00" keeps the parent
  // although its number is zero.
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"1|", true}, {"0|", false}, {" \t0| ", false}, {"00|", true}, {"|", true}, {"0", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseAppNameOk(text), expected) << "[" << text << "]";
}

}  // namespace
