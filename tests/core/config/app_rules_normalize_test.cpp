// The normalisation that WriteAppRules applies before it stores a rule
// array: one fixture per step.
#include "core/config/app_rules_normalize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/util/ipv4_text.h"
#include "tests/core/ip_test_util.h"
#include "tests/support/temp_prefix.h"

namespace {

constexpr char kProgram[] = "C:\\Apps\\tool.exe";

using rlx_test::Ip;

// A type-0 rule of kProgram with any parent, allowing `mask` to ports
// first..last of 10.0.0.0 - 10.0.0.255.
CAppRule Rule(std::uint8_t mask, std::uint16_t first, std::uint16_t last) {
  // The parent is left at its default "-", which stands for any parent.
  CAppRule rule;
  rule.filename = kProgram;
  rule.protocol.mask = mask;
  rule.ports.first = first;
  rule.ports.last = last;
  rule.address.SetRange(Ip("10.0.0.0"), Ip("10.0.0.255"));
  return rule;
}

// An entry that stands for the program as a whole, such as kRuleTrusted or kRuleUntil; ports and
// address keep their defaults.
CAppRule Entry(std::uint8_t type) {
  CAppRule rule;
  rule.type = type;
  rule.filename = kProgram;
  return rule;
}

// Dropping a rule only sets its type to kRuleDropped and leaves it in the array, so positions stay
// the same and can be compared one by one.
std::vector<bool> Kept(const std::vector<CAppRule>& rules) {
  std::vector<bool> kept;
  for (const CAppRule& rule : rules) kept.push_back(rule.type != kRuleDropped);
  return kept;
}

TEST(RefreshAppRulePathsTest, ZoneRangesAndLongPaths) {
  rlx_test::ScopedTempPrefix prefix;
  // The file has to exist on disk, since the proper spelling of a path is taken from there. Its
  // mixed letter case is what the differently spelled paths below must turn into.
  std::filesystem::create_directories(prefix.drive_c() / "Program Files" / "Mail");
  std::ofstream(prefix.drive_c() / "Program Files" / "Mail" / "Mail.exe") << "x";

  // The last three repeat paths of the ones before, as a program's rules
  // do (rules 3 and 4 their neighbours', once spelled as before and once
  // in its long form).
  std::vector<CAppRule> rules(6);
  rules[0].filename = "c:\\PROGRAM FILES\\mail\\mail.EXE";
  rules[0].address.kind = kAddrZone;
  rules[0].address.zone_name = "LAN";
  rules[1].filename = "C:\\Missing\\app.exe";
  rules[1].parent_filename = "c:\\program files\\mail\\mail.exe";
  rules[1].address.kind = kAddrZone;
  rules[1].address.zone_name = "Gone";
  rules[2].filename = "relative\\app.exe";
  rules[3].filename = "C:\\Missing\\app.exe";
  rules[3].parent_filename = "c:\\program files\\mail\\mail.exe";
  rules[4].filename = "C:\\Missing\\app.exe";
  rules[4].parent_filename = "C:\\Program Files\\Mail\\Mail.exe";
  rules[5].filename = "c:\\PROGRAM FILES\\mail\\mail.EXE";
  // Has no zone named Gone, so rule 1 cannot be resolved.
  const std::vector<CZone> zones = {{"LAN", Ip("192.168.0.0"), Ip("192.168.0.255")}};

  RefreshAppRulePaths(rules, zones);

  EXPECT_EQ(rules[0].filename, "C:\\Program Files\\Mail\\Mail.exe");
  // The "-" for any parent is no path and must pass through untouched.
  EXPECT_EQ(rules[0].parent_filename, "-");
  EXPECT_EQ(rules[0].address.start, Ip("192.168.0.0"));
  EXPECT_EQ(rules[0].address.end, Ip("192.168.0.255"));
  EXPECT_EQ(rules[1].filename, "C:\\Missing\\app.exe");  // not on disk: unchanged
  EXPECT_EQ(rules[1].parent_filename, "C:\\Program Files\\Mail\\Mail.exe");
  // An unknown zone gets the unresolved address at both ends and not the range it had before.
  EXPECT_EQ(rules[1].address.start, kUnresolvedAddress);
  EXPECT_EQ(rules[1].address.end, kUnresolvedAddress);
  EXPECT_EQ(rules[2].filename, "relative\\app.exe");
  // Repeated paths must come out the same as the first time, whether they repeat the old spelling
  // or already have the long form.
  for (int i : {3, 4}) {
    EXPECT_EQ(rules[i].filename, "C:\\Missing\\app.exe") << i;
    EXPECT_EQ(rules[i].parent_filename, "C:\\Program Files\\Mail\\Mail.exe") << i;
  }
  EXPECT_EQ(rules[5].filename, "C:\\Program Files\\Mail\\Mail.exe");
}

// An empty program or an empty parent drops a rule. Any parent is written "-", so an empty parent
// does not mean the same.
TEST(MarkDroppedAppRulesTest, EmptyNamesAreDropped) {
  std::vector<CAppRule> rules = {Rule(2, 80, 80), Rule(2, 81, 81), Rule(2, 82, 82)};
  rules[0].filename.clear();
  rules[1].parent_filename.clear();
  MarkDroppedAppRules(rules);
  EXPECT_EQ(Kept(rules), (std::vector<bool>{false, false, true}));
}

// When one rule of a program names its parent, the program's rules with "-" take over that parent
// and its hash, whatever their order. Here the program name is compared without regard to letter
// case, unlike in the duplicate check. The ports differ, so no rule is dropped along the way.
TEST(MarkDroppedAppRulesTest, AnyParentTakesTheConcreteParent) {
  std::vector<CAppRule> rules = {Rule(2, 80, 80), Rule(2, 81, 81), Rule(2, 82, 82), Rule(2, 83, 83)};
  // "-" first, concrete later: the first takes the later parent.
  rules[1].parent_filename = "C:\\Windows\\explorer.exe";
  rules[1].sha1_parent.fill(7);
  // Concrete first, "-" later, program in other letter case: the later one
  // takes it.
  rules[2].filename = "c:\\apps\\TOOL.exe";
  // Another program: it has no rule with a concrete parent and keeps "-".
  rules[3].filename = "C:\\Other\\other.exe";
  MarkDroppedAppRules(rules);
  EXPECT_EQ(rules[0].parent_filename, "C:\\Windows\\explorer.exe");
  EXPECT_EQ(rules[0].sha1_parent, rules[1].sha1_parent);
  EXPECT_EQ(rules[2].parent_filename, "C:\\Windows\\explorer.exe");
  EXPECT_EQ(rules[2].sha1_parent, rules[1].sha1_parent);
  EXPECT_EQ(rules[3].parent_filename, "-");
  EXPECT_EQ(Kept(rules), (std::vector<bool>{true, true, true, true}));
}

TEST(MarkDroppedAppRulesTest, WholeEntriesReplaceRules) {
  // A trusted entry removes the rules before it and the rules after it.
  std::vector<CAppRule> rules = {Rule(2, 80, 80), Entry(kRuleTrusted), Rule(2, 81, 81), Entry(kRuleUntil)};
  MarkDroppedAppRules(rules);
  EXPECT_EQ(Kept(rules), (std::vector<bool>{false, false, false, true}));

  // Only the same program and parent, compared with case.
  std::vector<CAppRule> others = {Rule(2, 80, 80), Rule(2, 81, 81), Entry(kRuleTrusted)};
  // This rule first takes the explorer parent, since that step ignores letter case. Afterwards
  // only the spelling of the program sets it apart from the whole entry, and that is enough to
  // keep it.
  others[0].filename = "C:\\APPS\\tool.exe";
  others[1].parent_filename = "C:\\Windows\\explorer.exe";
  others[2].parent_filename = "C:\\Windows\\explorer.exe";
  MarkDroppedAppRules(others);
  EXPECT_EQ(Kept(others), (std::vector<bool>{true, false, true}));
}

// A rule array and, position by position, whether each rule must remain.
struct DuplicateCase {
  const char* name;
  std::vector<CAppRule> rules;
  std::vector<bool> kept;
};

// Changes a copy of the rule and returns it, so a case can state its one difference inline. The
// parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
CAppRule With(CAppRule rule, void (*change)(CAppRule*)) {
  change(&rule);
  return rule;
}

TEST(MarkDroppedAppRulesTest, DuplicateAndContainedRules) {
  // Masks are compared as sets of bits, not as numbers. 10 is 8 + 2 and holds 2, so Rule(2) goes.
  // 5 is 4 + 1 and 12 is 8 + 4: they share a bit, but neither holds the other, and both remain
  // although 5 is smaller. A rule goes only if its ports and addresses also lie within the other's
  // and response and limit agree; of two equal rules the later one stays. A dropped rule still
  // takes part: in the case with 1-1000 first, rule 1 goes to its later equal and rule 2 to rule
  // 0.
  const DuplicateCase cases[] = {
      {"smaller mask at the same place goes", {Rule(2, 80, 80), Rule(10, 80, 80)}, {false, true}},
      {"smaller mask goes, whichever comes first", {Rule(10, 80, 80), Rule(2, 80, 80)}, {true, false}},
      {"equal masks: the later remains", {Rule(10, 80, 80), Rule(10, 80, 80)}, {false, true}},
      {"narrower ports, mask not larger, go", {Rule(10, 1, 1000), Rule(2, 80, 80)}, {true, false}},
      {"wider later rule replaces the earlier", {Rule(2, 80, 80), Rule(10, 1, 1000)}, {false, true}},
      {"masks without a common bit are both kept", {Rule(2, 80, 80), Rule(4, 80, 80)}, {true, true}},
      {"other address ranges are both kept",
       {Rule(2, 80, 80), With(Rule(2, 80, 80), [](CAppRule* r) { r->address.SetSingle(Ip("10.0.1.1")); })},
       {true, true}},
      {"contained address goes",
       {With(Rule(2, 80, 80), [](CAppRule* r) { r->address.SetSingle(Ip("10.0.0.9")); }), Rule(2, 80, 80)},
       {false, true}},
      {"other parent is never compared",
       {With(Rule(2, 80, 80), [](CAppRule* r) { r->parent_filename = "C:\\q.exe"; }),
        With(Rule(2, 80, 80), [](CAppRule* r) { r->parent_filename = "C:\\p.exe"; })},
       {true, true}},
      {"program in other letter case is never compared",
       {Rule(2, 80, 80), With(Rule(2, 80, 80), [](CAppRule* r) { r->filename = "c:\\apps\\tool.exe"; })},
       {true, true}},
      {"contained rule with another response is kept",
       {Rule(2, 80, 80), With(Rule(2, 1, 1000), [](CAppRule* r) { r->response = kResponseDeny; })},
       {true, true}},
      {"contained rule with another limit is kept",
       {With(Rule(2, 80, 80),
             [](CAppRule* r) {
               // Without this limit the rule would be dropped, since port 80 lies within 1-1000
               // and the masks are equal. Dropping it would lose the limit of 5 connections.
               r->limited = 1;
               r->num_conn = 5;
             }),
        Rule(2, 1, 1000)},
       {true, true}},
      {"a dropped rule is still compared with earlier ones",
       {Rule(10, 1, 1000), Rule(2, 80, 80), Rule(2, 80, 80)},
       {true, false, false}},
      {"a rule that drops its equal is dropped by a wider one",
       {Rule(2, 80, 80), Rule(10, 1, 1000), Rule(2, 80, 80)},
       {false, true, false}},
      // A rule is dropped only for one whose mask holds all its bits.
      {"TCP incoming beside UDP at the same place is kept",
       {Rule(5, 80, 80), Rule(12, 80, 80)},
       {true, true}},
      {"TCP incoming beside wider UDP rule is kept", {Rule(5, 80, 80), Rule(12, 1, 1000)}, {true, true}},
      {"UDP outgoing beside TCP and UDP outgoing goes", {Rule(8, 80, 80), Rule(10, 80, 80)}, {false, true}},
      {"an allow rule never erases a deny rule at the same place",
       {With(Rule(2, 80, 80), [](CAppRule* r) { r->response = kResponseDeny; }), Rule(10, 80, 80)},
       {true, true}},
      {"a deny rule never erases an allow rule at the same place",
       {Rule(2, 80, 80), With(Rule(10, 80, 80), [](CAppRule* r) { r->response = kResponseDeny; })},
       {true, true}},
  };
  for (const DuplicateCase& c : cases) {
    // Works on a copy because the function marks rules in place and the table is const.
    std::vector<CAppRule> rules = c.rules;
    MarkDroppedAppRules(rules);
    EXPECT_EQ(Kept(rules), c.kept) << c.name;
  }
}

// Zone and host-name addresses stand for their names; unresolved names all
// carry 192.168.255.255.
TEST(MarkDroppedAppRulesTest, NamedAddressesCountOnlyWithTheSameName) {
  // Each unresolved host name carries the same address, so by range alone a.example and b.example
  // would look equal and one of the two rules would be lost. The name has to decide.
  auto host = [](const char* name) {
    CAppRule rule = Rule(10, 80, 80);
    rule.address.kind = kAddrHostName;
    rule.address.host_name = name;
    rule.address.start = rule.address.end = kUnresolvedAddress;
    return rule;
  };
  // The range is given explicitly, so that two zones can have different names but the same
  // addresses.
  auto zone = [](const char* name, const char* first, const char* last) {
    CAppRule rule = Rule(10, 80, 80);
    rule.address.kind = kAddrZone;
    rule.address.zone_name = name;
    rule.address.start = Ip(first);
    rule.address.end = Ip(last);
    return rule;
  };
  // Wider than the LAN zone in both ports and addresses. A plain range rule in the zone's place
  // would be dropped, but the zone is kept, as its name may later stand for other addresses.
  auto wide_range = [] {
    CAppRule rule = Rule(10, 1, 1000);
    rule.address.SetRange(Ip("10.0.0.0"), Ip("10.255.255.255"));
    return rule;
  };
  // A named address is matched only with the same kind and the same name. The last case shows this
  // between kinds: the range rule and the zone cover the same addresses and ports, and both
  // remain.
  const DuplicateCase cases[] = {
      {"two unresolved host names", {host("a.example"), host("b.example")}, {true, true}},
      {"the same host name twice", {host("a.example"), host("a.example")}, {false, true}},
      {"two zones of equal range",
       {zone("LAN", "10.0.0.0", "10.0.0.255"), zone("Office", "10.0.0.0", "10.0.0.255")},
       {true, true}},
      {"the same zone twice",
       {zone("LAN", "10.0.0.0", "10.0.0.255"), zone("LAN", "10.0.0.0", "10.0.0.255")},
       {false, true}},
      {"a zone inside a wider range", {zone("LAN", "10.0.0.0", "10.0.0.255"), wide_range()}, {true, true}},
      {"a host name inside a wider range", {host("a.example"), wide_range()}, {true, true}},
      {"a range rule beside a zone of the same range",
       {Rule(10, 80, 80), zone("LAN", "10.0.0.0", "10.0.0.255")},
       {true, true}},
  };
  for (const DuplicateCase& c : cases) {
    std::vector<CAppRule> rules = c.rules;
    MarkDroppedAppRules(rules);
    EXPECT_EQ(Kept(rules), c.kept) << c.name;
  }
}

}  // namespace
