// The network-rule editor: the eighteen values its page receives, the
// thirteen-field OK, the builders run from the page, and what it refuses.
#include <ostream>

#include "tests/editors/netrules/net_rule_fixture.h"

namespace rlx_test {
namespace {

struct InitialCase {
  const char* name;
  friend void PrintTo(const InitialCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(CNetRule&)> change;
  bool adding;
  std::vector<std::string> values;
};

class NetRuleInitialValuesTest : public NetRulesTest, public ::testing::WithParamInterface<InitialCase> {};

TEST_P(NetRuleInitialValuesTest, PageReceivesTheRulesCodes) {
  const InitialCase& c = GetParam();
  CNetRule rule;
  c.change(rule);
  editor().rule().CopyFrom(rule);
  editor().SetNewRule(c.adding ? 1 : 0);
  EXPECT_EQ(editor().InitialValues(), c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NetRuleInitialValuesTest,
    ::testing::Values(
        InitialCase{"NewRule", [](CNetRule&) {}, true,
                    {"1", "0", "2", "2", "", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0.0.0.0", "0.0.0.0",
                     "0-0", "0-0"}},
        // Action 5: allow with an alert; Direction 0 is none of the three.
        InitialCase{"AllowWithAlertAndNoDirection",
                    [](CNetRule& r) {
                      r.action = 5;
                      r.direction = 0;
                      r.protocol = kNetProtoUdp;
                    },
                    false,
                    {"0", "0", "3", "1", "", "0", "0", "0", "0", "0", "0", "0", "0", "1", "0.0.0.0", "0.0.0.0",
                     "0-0", "0-0"}},
        InitialCase{"DenyInIcmpPortUnreachable",
                    [](CNetRule& r) {
                      r.action = kNetActionDeny;
                      r.direction = kNetDirIn;
                      r.protocol = kNetProtoIcmp;
                      r.icmp_code = 3;
                      r.icmp_type = 3;
                    },
                    false,
                    {"0", "1", "0", "4", "", "3", "3", "0", "0", "0", "0", "0", "0", "0", "0.0.0.0", "0.0.0.0",
                     "0-0", "0-0"}},
        // IP protocol 17 is no entry of the page's list: "Custom..." with 17.
        InitialCase{"IpProtocolOutsideTheList",
                    [](CNetRule& r) {
                      r.protocol = kNetProtoIp;
                      r.direction = kNetDirOut;
                      r.ip_proto = 17;
                    },
                    false,
                    {"0", "0", "1", "3", "", "0", "0", "0", "17", "0", "0", "0", "0", "0", "0.0.0.0", "0.0.0.0",
                     "0-0", "0-0"}},
        InitialCase{"TcpWithNegatedSidesAndNames",
                    [](CNetRule& r) {
                      r.protocol = kNetProtoTcp;
                      r.ip_proto = 6;
                      r.addresses.source = {kNetAddrRange, 1, Ip(10, 0, 0, 1), Ip(10, 0, 0, 9), "", ""};
                      r.addresses.destination = {kNetAddrRange, 0, Ip(10, 0, 0, 7), Ip(10, 0, 0, 7), "",
                                                 "<b>db</b>.example"};
                      r.ports.source.negation = 1;
                      r.ports.destination.type = kNetPortSet;
                      r.ports.destination.set = "21,80,";
                    },
                    false,
                    {"0", "0", "2", "0", "", "0", "0", "6", "6", "1", "0", "1", "0", "0", "10.0.0.1 - 10.0.0.9",
                     "[<b>db</b>.example] - 10.0.0.7 - 10.0.0.7", "0-0", "21,80"}}),
    [](const auto& test) { return std::string(test.param.name); });

struct OkCase {
  const char* name;
  friend void PrintTo(const OkCase& c, std::ostream* os) { *os << c.name; }
  std::function<void(CNetRule&)> before;
  const char* text;
  std::function<void(CNetRule&)> expected;  // applied to the rule before
};

class NetRuleOkTest : public NetRulesTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(NetRuleOkTest, OkTextGivesTheRule) {
  const OkCase& c = GetParam();
  CNetRule before;
  c.before(before);
  editor().rule().CopyFrom(before);
  EXPECT_TRUE(editor().fnCfgNWRuleApplyOK(c.text));
  CNetRule expected;
  expected.CopyFrom(before);
  c.expected(expected);
  EXPECT_EQ(editor().rule(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NetRuleOkTest,
    ::testing::Values(
        // A TCP rule opens with the ICMP row at "Icmp Echo Reply" (0, 0),
        // which the page sends back; it is taken.
        OkCase{"TcpWithEchoReplyPair", [](CNetRule& r) { r.protocol = kNetProtoTcp; },
               "0|2|0|Icmp Echo Reply(Ping Reply)|0|0|1|0|0|0|0|0|1",
               [](CNetRule& r) {
                 r.action = kNetActionAllow | kNetActionAlert;
                 r.direction = kNetDirBoth;
               }},
        // Direction 0 is shown as In/Out; the page sends index 2 back.
        OkCase{"NoDirectionStoredAsBoth", [](CNetRule& r) { r.direction = 0; }, "0|2|2|Custom...|0|0|1|0|0|0|0|0|0",
               [](CNetRule& r) { r.direction = kNetDirBoth; }},
        // "Custom..." emptied, then TCP: thirteen fields, the pair reads 0, 0.
        OkCase{"EmptiedCustomIcmpThenTcp",
               [](CNetRule& r) {
                 r.icmp_code = 3;
                 r.icmp_type = 3;
               },
               "1|0|0|Custom...|||1|0|0|0|0|0|0",
               [](CNetRule& r) {
                 r.action = kNetActionDeny;
                 r.direction = kNetDirIn;
                 r.protocol = kNetProtoTcp;
                 r.icmp_code = 0;
                 r.icmp_type = 0;
               }},
        OkCase{"OnlyTheSourcePortNegated", [](CNetRule&) {}, "0|1|1|Icmp Echo(Ping)|0|8|1|0|0|0|1|0|0",
               [](CNetRule& r) {
                 r.direction = kNetDirOut;
                 r.protocol = kNetProtoUdp;
                 r.icmp_type = 8;
                 r.ports.source.negation = 1;
                 r.ports.destination.negation = 0;
               }},
        OkCase{"IpProtocolAndAddressNegations", [](CNetRule&) {}, "1|1|3|Custom...|0|0|0|47|1|1|0|0|1",
               [](CNetRule& r) {
                 r.action = kNetActionDeny | kNetActionAlert;
                 r.direction = kNetDirOut;
                 r.protocol = kNetProtoIp;
                 r.ip_proto = 47;
                 r.addresses.source.negation = 1;
                 r.addresses.destination.negation = 1;
               }},
        // Fields past the thirteenth are not read.
        OkCase{"IcmpHostUnreachableWithExtraField", [](CNetRule&) {}, "0|0|4|Icmp Host Unreachable|1|3|1|0|0|0|0|0|0|x",
               [](CNetRule& r) {
                 r.direction = kNetDirIn;
                 r.protocol = kNetProtoIcmp;
                 r.icmp_code = 1;
                 r.icmp_type = 3;
               }}),
    [](const auto& test) { return std::string(test.param.name); });

// The page's own checks are no trust boundary: a short text or a value the
// engine cannot read as a byte changes nothing and keeps the editor open.
TEST_F(NetRulesTest, OkRefusesShortTextsAndValuesOutsideAByte) {
  const char* refused[] = {"0|2|2|Custom...|0|0|1|0|0|0|0|0",       // twelve fields
                           "",
                           "0|2|4|Custom...|256|0|0|0|0|0|0|0|0",   // ICMP code
                           "0|2|4|Custom...|0|-1|0|0|0|0|0|0|0",    // ICMP type
                           "0|2|3|Custom...|0|0|0|300|0|0|0|0|0",   // IP protocol
                           "0|2|3|Custom...|0|0|0|4294967302|0|0|0|0|0"};
  CNetRule original;
  original.action = kNetActionDeny;
  bool still_open = true;
  OnceBound(editor(), [&] {
    for (const char* text : refused) {
      EXPECT_FALSE(editor().fnCfgNWRuleApplyOK(text)) << text;
      platform::ui::PumpPendingMessages();
      still_open = still_open && editor().exists() && editor().visible();
    }
    EXPECT_EQ(editor().rule(), original);
    Page(editor(), "fnCfgNWRuleApplyCancel");
  });
  CNetRule rule = original;
  EXPECT_FALSE(editor().Edit(rule, false, &host_));
  EXPECT_TRUE(still_open);
  EXPECT_EQ(rule, original);
}

// The page gets the eighteen values once, at its first DocumentComplete;
// OK through window.external ends the editor with the page's fields.
TEST_F(NetRulesTest, EditorBindsItsPageAndTakesTheOkOfThePage) {
  CNetRule rule;
  rule.protocol = kNetProtoIcmp;
  std::vector<headless::PageCall> calls;
  OnceBound(editor(), [&] {
    calls = headless::PageCalls(*editor().browser().view());
    Page(editor(), "fnCfgNWRuleApplyOK", {"1|0|4|Icmp Echo(Ping)|0|8|1|0|0|0|0|0|0"});
  });
  ASSERT_TRUE(editor().Edit(rule, true, &host_));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, "RLX_fnSetInitialValues");
  ASSERT_EQ(calls[0].args.size(), 18u);
  EXPECT_EQ(calls[0].args[0], "1");
  EXPECT_EQ(calls[0].args[3], "4");
  EXPECT_EQ(rule.action, kNetActionDeny);
  EXPECT_EQ(rule.direction, kNetDirIn);
  EXPECT_EQ(rule.icmp_type, 8);
  EXPECT_FALSE(editor().exists());
}

// Mend: a rule added from the list's first template (both sides the
// single address 0.0.0.0, both port sides 0-0) could never match a packet.
// A new rule starts with any address and any port on such a side; a side
// the user built, and every rule that is edited, keeps its own.
TEST_F(NetRulesTest, ANewRuleThatCouldNeverMatchStartsWithAnyAddressAndPort) {
  CNetRule built;
  built.addresses.source.type = kNetAddrRange;
  built.addresses.source.start = 0xC0A80164;
  built.addresses.source.end = 0xC0A801C8;
  built.ports.destination.type = kNetPortSingle;
  built.ports.destination.start = built.ports.destination.end = 80;
  struct Case {
    CNetRule rule;
    bool adding;
    std::vector<std::string> texts;  // source, destination addresses; source, destination ports
  };
  const Case cases[] = {
      {CNetRule{}, true, {"0.0.0.0 - 255.255.255.255", "0.0.0.0 - 255.255.255.255", "0-65535", "0-65535"}},
      {built, true, {"192.168.1.100 - 192.168.1.200", "0.0.0.0 - 255.255.255.255", "0-65535", "80"}},
      {CNetRule{}, false, {"0.0.0.0", "0.0.0.0", "0-0", "0-0"}},
  };
  for (const Case& c : cases) {
    CNetRule rule;
    rule.CopyFrom(c.rule);
    std::vector<std::string> args;
    OnceBound(editor(), [&] {
      args = headless::PageCalls(*editor().browser().view()).at(0).args;
      Page(editor(), "fnCfgNWRuleApplyOK", {"0|2|0|Icmp Echo Reply(Ping Reply)|0|0|1|0|0|0|0|0|1"});
    });
    ASSERT_TRUE(editor().Edit(rule, c.adding, &host_));
    ASSERT_EQ(args.size(), 18u);
    EXPECT_EQ((std::vector<std::string>{args[14], args[15], args[16], args[17]}), c.texts) << c.adding;
    EXPECT_EQ((std::vector<std::string>{rule.addresses.source.GetText(), rule.addresses.destination.GetText(),
                                        rule.ports.source.GetText(), rule.ports.destination.GetText()}),
              c.texts);
  }
}

// Each "Build..." runs its builder on the side (the page's call comes
// first: what the user does in the builder runs inside its modal loop); OK gives the page the
// side's new text with the side's code, Cancel changes nothing and calls
// no page function.
TEST_F(NetRulesTest, BuildersChangeTheirSideAndCancelLeavesThePageAlone) {
  CNetRule rule;
  rule.protocol = kNetProtoTcp;
  std::vector<std::string> after_source, after_ports;
  std::size_t calls_before_cancel = 0, calls_after_cancel = 0;
  OnceBound(editor(), [&] {
    // Source address: a range.
    Page(editor(), "fnCfgNWRuleBuildSourceIP");
    OnceBound(editor().address_builder(), [&] {
      auto& ip = editor().address_builder();
      Page(ip, "fnSetNWIPType", {"2"});
      platform::ui::PumpPendingMessages();
      ip.start_control()->SetAddress(Ip(10, 1, 0, 0));
      ip.end_control()->SetAddress(Ip(10, 1, 0, 255));
      Page(ip, "fnIPDlgApplyOK", {""});
    });
    platform::ui::PumpPendingMessages();
    after_source = LastCall(editor(), "RLX_fnSetIPPortValues");

    // Destination ports: a set of two.
    Page(editor(), "fnCfgNWRuleBuildDestinationPort");
    OnceBound(editor().port_builder(), [&] {
      auto& port = editor().port_builder();
      Page(port, "fnCfgSetPortType", {"2"});
      platform::ui::PumpPendingMessages();
      for (const char* entry : {"443", "80(TCP-http)"}) {
        port.set_entry_combo()->UserSetText(entry);
        port.fnCfgSetTypePortValue("1");
      }
      Page(port, "fnCfgUpdatethePorttoNW", {"", "80,443"});
    });
    platform::ui::PumpPendingMessages();
    after_ports = LastCall(editor(), "RLX_fnSetIPPortValues");

    // Destination address: changed in the builder, then Cancel.
    calls_before_cancel = headless::PageCalls(*editor().browser().view()).size();
    Page(editor(), "fnCfgNWRuleBuildDestinationIP");
    OnceBound(editor().address_builder(), [&] {
      auto& ip = editor().address_builder();
      Page(ip, "fnSetNWIPType", {"6"});
      platform::ui::PumpPendingMessages();
      Page(ip, "fnIPDlgApplyCancel");
    });
    platform::ui::PumpPendingMessages();
    calls_after_cancel = headless::PageCalls(*editor().browser().view()).size();
    Page(editor(), "fnCfgNWRuleApplyOK", {"0|2|0|Icmp Echo Reply(Ping Reply)|0|0|1|0|0|0|0|0|1"});
  });
  ASSERT_TRUE(editor().Edit(rule, false, &host_));
  EXPECT_EQ(after_source, (std::vector<std::string>{"1", "10.1.0.0 - 10.1.0.255"}));
  EXPECT_EQ(after_ports, (std::vector<std::string>{"4", "80,443"}));
  EXPECT_EQ(calls_after_cancel, calls_before_cancel);
  EXPECT_EQ(rule.addresses.source.type, kNetAddrRange);
  EXPECT_EQ(rule.addresses.source.end, Ip(10, 1, 0, 255));
  EXPECT_EQ(rule.ports.destination.type, kNetPortSet);
  EXPECT_EQ(rule.ports.destination.set, "80,443,");
  EXPECT_EQ(rule.addresses.destination, CNetRule().addresses.destination);
}

}  // namespace
}  // namespace rlx_test
