// The application prompt end to end against the stand-in engines: the
// queue as the user sees it, every kind of answer with the verdict the
// engine receives and the rule the store keeps, expiry and the queue limit.
#include "console/prompt/dlg_app_prompt.h"

#include "core/config/app_rules_store.h"
#include "core/config/zones.h"
#include "core/engine/answer_counters.h"
#include "core/util/file_sha1.h"
#include "tests/console/prompt/prompt_fixture.h"

namespace rlx_test {
namespace {

using platform::ui::kVkEscape;
using platform::ui::kVkReturn;

std::vector<CAppRule> StoredRules() {
  std::vector<CAppRule> rules;
  int keys = 0;
  EXPECT_TRUE(ReadAppRules(&rules, &keys));
  return rules;
}

TEST_F(AppPromptTest, ThreeProgramsAskAtOnceAndTheUserStepsThroughThem) {
  Connect();
  AddProgram(501, "browser.exe");
  AddProgram(502, "mail.exe");
  AddProgram(503, "chat.exe");
  Request(501, 443, kAddrA, 1);
  Request(502, 25, kAddrA, 2);
  Request(503, 5222, kAddrA, 3);
  ASSERT_TRUE(WaitShown("1 of 3"));

  // The window: in the corner of the work area (1 pixel from its right
  // edge, 26 above the bottom panel), above the others, with the sound and
  // the attention the default switches ask for, without taking the focus.
  EXPECT_EQ(prompt().rect().right, 1279);
  EXPECT_EQ(prompt().rect().bottom, 954);
  EXPECT_TRUE(prompt().topmost());
  EXPECT_GE(headless::Beeps(), 1);
  EXPECT_TRUE(prompt().attention());
  EXPECT_FALSE(prompt().active());

  const auto first = Shown();
  EXPECT_EQ(first[0], "5");  // a normal prompt
  EXPECT_EQ(first[1], "1");  // outgoing
  EXPECT_EQ(first[3], "browser.exe");
  EXPECT_EQ(first[4], "explorer.exe");
  EXPECT_EQ(first[5], "TCP outgoing");
  EXPECT_EQ(first[7], "Port: 443 (https)");
  EXPECT_EQ(first[9], ": 93.184.216.34");
  EXPECT_EQ(first[13], "1");  // the arrows
  EXPECT_EQ(ShownDetails(), (std::vector<std::string>{"C:\\App", kParent, "0", ""}));

  Page("5", "0");
  EXPECT_EQ(ShownPosition(), "2 of 3");
  EXPECT_EQ(Shown()[3], "mail.exe");
  Page("1", "0");  // this port only for the second program
  Page("3", "1");  // and trust it
  Page("5", "0");
  EXPECT_EQ(ShownPosition(), "3 of 3");
  Page("5", "0");  // past the last: nothing moves
  EXPECT_EQ(ShownPosition(), "3 of 3");
  Page("5", "1");
  EXPECT_EQ(ShownPosition(), "2 of 3");
  EXPECT_EQ(Shown()[6], "0");   // this port only, as left
  EXPECT_EQ(Shown()[10], "1");  // trust, as left
  Page("5", "1");
  EXPECT_EQ(Shown()[6], "2");  // untouched: a new request's port choice is any
  EXPECT_EQ(Shown()[10], "0");
  EXPECT_FALSE(prompt().attention());  // the user turned to it
}

// One answer of the table: the page's choices, the button (or key), and
// what reaches the engine and the store.
struct AnswerCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> page;  // choices, in order
  int key;                                                // 0: the page's button below
  const char* button;                                     // "0" allow, "1" deny
  const char* verdict;                                    // "code= proto= ports= addrs="
  int rule_type;                                          // -1: no rule stored
  int rule_response;
};

class AppPromptAnswerTest : public AppPromptTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AppPromptAnswerTest, AnswerReachesTheEngineAndTheStore) {
  const AnswerCase& c = GetParam();
  std::vector<CZone> zones = {{"Office", 0x0A000000, 0x0A0000FF}};
  ASSERT_TRUE(WriteZones(zones, 0));
  Connect();
  AddProgram(501, "browser.exe");
  Request(501, 443, kAddrB, 7);
  ASSERT_TRUE(WaitShown("1 of 1"));
  EXPECT_EQ(Shown()[8], "2");  // the address lies in a zone: the zone is offered first
  Page("2", "0");              // then the tests choose
  Page("1", "0");
  for (const auto& [type, sub_type] : c.page) Page(type, sub_type);
  if (c.key != 0) {
    EXPECT_TRUE(headless::PressKey(prompt(), c.key, true));
  } else {
    Page("4", c.button);
  }

  const auto verdicts = Verdicts(1);
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0], std::string("verdict tag1=7 tag2=1007 ") + c.verdict);
  EXPECT_EQ(QueueSize(), 0u);
  EXPECT_FALSE(prompt().visible());

  const auto rules = StoredRules();
  if (c.rule_type < 0) {
    EXPECT_TRUE(rules.empty());
    return;
  }
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].type, c.rule_type);
  EXPECT_EQ(rules[0].filename, "C:\\App\\browser.exe");
  EXPECT_EQ(rules[0].parent_filename, kParent);
  EXPECT_NE(rules[0].sha1, Sha1Digest{});  // the agent's digest of the file
  if (c.rule_type == kRuleList) {
    EXPECT_EQ(rules[0].response, c.rule_response);
    EXPECT_EQ(rules[0].protocol.mask, kProtoTcpOut);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AppPromptAnswerTest,
    ::testing::Values(
        AnswerCase{"AllowRule", {}, 0, "0", "code=1 proto=2 ports=443-443 addrs=10.0.0.5-10.0.0.5", kRuleList,
                   kResponseAllow},
        AnswerCase{"DenyRule", {}, 0, "1", "code=2 proto=2 ports=443-443 addrs=10.0.0.5-10.0.0.5", kRuleList,
                   kResponseDeny},
        AnswerCase{"Trust", {{"3", "1"}}, 0, "0", "code=1 proto=2 ports=443-443 addrs=10.0.0.5-10.0.0.5",
                   kRuleTrusted, 0},
        AnswerCase{"AllowOnce", {{"3", "2"}}, 0, "0", "code=33 proto=2 ports=443-443 addrs=10.0.0.5-10.0.0.5",
                   -1, 0},
        AnswerCase{"DenyOnce", {{"3", "2"}}, 0, "1", "code=34 proto=2 ports=443-443 addrs=10.0.0.5-10.0.0.5",
                   -1, 0},
        AnswerCase{"AnyPortAnyAddress", {{"1", "1"}, {"2", "1"}}, 0, "0",
                   "code=1 proto=2 ports=0-65535 addrs=0.0.0.0-255.255.255.255", kRuleList, kResponseAllow},
        AnswerCase{"Zone", {{"2", "2"}}, 0, "1", "code=2 proto=2 ports=443-443 addrs=10.0.0.0-10.0.0.255",
                   kRuleList, kResponseDeny},
        AnswerCase{"EnterAllows", {}, kVkReturn, "", "code=1 proto=2 ports=443-443 addrs=10.0.0.5-10.0.0.5",
                   kRuleList, kResponseAllow},
        AnswerCase{"EscDeniesOnce", {}, kVkEscape, "", "code=34 proto=2 ports=443-443 addrs=10.0.0.5-10.0.0.5",
                   -1, 0}),
    [](const ::testing::TestParamInfo<AnswerCase>& kind) { return std::string(kind.param.name); });

TEST_F(AppPromptTest, ZoneRuleNamesTheZone) {
  std::vector<CZone> zones = {{"Office", 0x0A000000, 0x0A0000FF}};
  ASSERT_TRUE(WriteZones(zones, 0));
  Connect();
  AddProgram(501, "browser.exe");
  Request(501, 443, kAddrB, 7);
  ASSERT_TRUE(WaitShown("1 of 1"));
  EXPECT_EQ(ShownDetails()[2], "1");
  EXPECT_TRUE(prompt().zone_combo()->visible());
  EXPECT_TRUE(prompt().zone_combo()->enabled());
  Page("4", "0");
  ASSERT_EQ(Verdicts(1).size(), 1u);
  const auto rules = StoredRules();
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].address.kind, kAddrZone);
  EXPECT_EQ(rules[0].address.zone_name, "Office");
}

TEST_F(AppPromptTest, RuleAnswersTheOtherWaitingRequestsItCovers) {
  Connect();
  AddProgram(501, "browser.exe");
  AddProgram(502, "mail.exe");
  Request(501, 443, kAddrA, 1);
  Request(501, 443, kAddrA, 2);    // covered
  Request(502, 443, kAddrA, 3);    // another program
  Request(501, 8443, kAddrA, 4);   // another port
  Request(501, 443, kAddrA, 5);    // covered
  ASSERT_TRUE(WaitShown("1 of 5"));
  Page("1", "0");  // this port
  Page("2", "0");  // this address
  Page("4", "0");  // remember
  const auto verdicts = Verdicts(3);
  ASSERT_EQ(verdicts.size(), 3u);
  EXPECT_TRUE(verdicts[0].starts_with("verdict tag1=2 ")) << verdicts[0];
  EXPECT_TRUE(verdicts[1].starts_with("verdict tag1=5 ")) << verdicts[1];
  EXPECT_TRUE(verdicts[2].starts_with("verdict tag1=1 ")) << verdicts[2];
  for (const auto& line : verdicts) EXPECT_NE(line.find("code=1 proto=2 ports=443-443"), std::string::npos);
  EXPECT_EQ(QueueSize(), 2u);
  EXPECT_EQ(ShownPosition(), "1 of 2");
  EXPECT_EQ(StoredRules().size(), 1u);

  // A trusted program's rule covers every port and address.
  Page("5", "0");
  ASSERT_EQ(Shown()[3], "browser.exe");
  Page("3", "1");
  Page("4", "0");
  ASSERT_EQ(Verdicts(4).size(), 4u);
  EXPECT_EQ(QueueSize(), 1u);
  EXPECT_EQ(Shown()[3], "mail.exe");
}

TEST_F(AppPromptTest, AllowOnceCountsForAProgramWithoutParent) {
  Connect();
  const std::string path = AddProgram(501, "tool.exe", "");
  Request(501, 80, kAddrA, 1);
  ASSERT_TRUE(WaitShown("1 of 1"));
  EXPECT_EQ(Shown()[0], "6");  // parentless: once only
  EXPECT_EQ(Shown()[2], "Parent application has gone!");
  EXPECT_EQ(Shown()[10], "2");
  Page("4", "0");
  ASSERT_EQ(Verdicts(1).size(), 1u);
  EXPECT_NE(Verdicts(1)[0].find("code=33"), std::string::npos);
  CAppRequest counted(EngineEvent{});
  CFileSha1 sha1;
  ASSERT_TRUE(sha1.DigestFile(path));
  sha1.Finish();
  sha1.CopyDigest(counted.program_digest.data());
  EXPECT_EQ(ReadCacheCounter(counted, kNumAllowed), 1);
  EXPECT_EQ(ReadCacheCounter(counted, kNumBlocked), 0);
}

TEST_F(AppPromptTest, RequestsOlderThanMaxWaitAreDroppedWithoutAnAnswer) {
  StoreDword(kAppCtrlKey, "MaxWait", 60);
  StoreDword(kAppCtrlKey, "MaxAppWait", 120);
  Connect();
  AddProgram(501, "browser.exe");
  Request(501, 443, kAddrA, 1);
  ASSERT_TRUE(WaitShown("1 of 1"));
  EXPECT_EQ(prompt().expiry_period_s(), 60u);
  clock_.Advance(50'000);
  prompt().PurgeExpired(false, false);
  EXPECT_EQ(prompt().expiry_period_s(), 10u);  // re-armed for what is left
  clock_.Advance(11'000);
  ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return QueueSize() == 0; }, 200000));  // the timer
  EXPECT_FALSE(prompt().visible());
  EXPECT_TRUE(VerdictsAfterMarker(0).empty());  // nothing went to the engine
}

TEST_F(AppPromptTest, AnswerAfterMaxAppWaitStoresTheRuleButSendsNoVerdict) {
  StoreDword(kAppCtrlKey, "MaxWait", 600);
  StoreDword(kAppCtrlKey, "MaxAppWait", 30);
  Connect();
  AddProgram(501, "browser.exe");
  Request(501, 443, kAddrA, 1);
  ASSERT_TRUE(WaitShown("1 of 1"));
  clock_.Advance(31'000);
  prompt().ShowCurrentRequest(true);
  EXPECT_EQ(Shown()[2], "The connection has timed out - rule can still be set.");
  Page("4", "0");
  EXPECT_EQ(StoredRules().size(), 1u);
  EXPECT_TRUE(VerdictsAfterMarker(0).empty());
}

TEST_F(AppPromptTest, QueueIsHeldToMaxNumKeepingTheNewest) {
  StoreDword(kAppCtrlKey, "MaxNum", 2);
  Connect();
  AddProgram(501, "browser.exe");
  for (std::uint32_t tag = 1; tag <= 4; ++tag) Request(501, static_cast<std::uint16_t>(440 + tag), kAddrA, tag);
  auto ports = [] {
    std::vector<int> queued;
    for (const CAppRequest& request : PendingRequests.Snapshot()) queued.push_back(request.port);
    return queued;
  };
  // The oldest go, but never the one shown.
  ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return ports() == std::vector<int>{441, 444}; }, 200000))
      << ports().size();
  EXPECT_EQ(ShownPosition(), "1 of 2");
}

// The 64-bit tick: a request queued just before the 32-bit millisecond tick
// wraps stays its full MaxWait, and goes then.
TEST_F(AppPromptTest, ExpiryCountsAcrossTheThirtyTwoBitTickWrap) {
  clock_.Advance((std::uint64_t{1} << 32) * 2 - 5'000 - clock_.TickMs());
  StoreDword(kAppCtrlKey, "MaxWait", 60);
  Connect();
  AddProgram(501, "browser.exe");
  Request(501, 443, kAddrA, 1);
  ASSERT_TRUE(WaitShown("1 of 1"));
  clock_.Advance(30'000);  // past the wrap
  prompt().PurgeExpired(false, false);
  EXPECT_EQ(QueueSize(), 1u);
  EXPECT_EQ(prompt().expiry_period_s(), 30u);
  clock_.Advance(31'000);
  prompt().PurgeExpired(false, false);
  EXPECT_EQ(QueueSize(), 0u);
}

}  // namespace
}  // namespace rlx_test
