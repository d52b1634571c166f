// The network-rule model: page codes both ways, display texts with their
// exact spacing, port sets, and the rows of the rule list.
#include "core/config/net_rule.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/config/zones.h"
#include "tests/core/ip_test_util.h"
#include "tests/support/temp_prefix.h"

namespace {

using rlx_test::Ip;

// The numbers are the stored codes, the texts what ToPageCodes makes of them. The list array has
// no alert entry because the alert reads the same in both forms.
struct CodesCase {
  std::int32_t action, direction, protocol;
  const char* page[4];  // action, direction, protocol, alert
  const char* list[3];  // action, direction, protocol
};

// Each rule is rendered twice; the last argument of ToPageCodes picks page codes (false) or list
// texts (true).
TEST(NetRuleCodesTest, ToPageCodesAndListTexts) {
  // Action is a set of bits: 1 allow, 2 deny, 4 alert. So 5 gives page action "0" with alert "1",
  // and 4 alone has an alert but no action, which shows as "3" or "Error: N/A". Direction 1 is OUT
  // and 2 is IN, but the page numbers them the other way round: "0" is IN and "1" is OUT.
  const CodesCase cases[] = {
      {1, 2, 2, {"0", "0", "0", "0"}, {"Allow", "IN", "TCP"}},
      {2, 1, 4, {"1", "1", "1", "0"}, {"Deny", "OUT", "UDP"}},
      {5, 3, 6, {"0", "2", "2", "1"}, {"Allow", "IN/OUT", "TCP/UDP"}},  // allow with alert
      {6, 3, 1, {"1", "2", "3", "1"}, {"Deny", "IN/OUT", "IP"}},
      {3, 7, 8, {"0", "3", "4", "0"}, {"Allow", "Error: N/A", "ICMP"}},  // allow wins over deny
      {4, 0, 8, {"3", "3", "4", "1"}, {"Error: N/A", "Error: N/A", "ICMP"}},
  };
  for (const CodesCase& c : cases) {
    CNetRule rule;
    rule.action = c.action;
    rule.direction = c.direction;
    rule.protocol = c.protocol;
    std::string action, direction, protocol, alert;
    rule.ToPageCodes(&action, &direction, &protocol, &alert, false);
    EXPECT_EQ(c.page[0], action) << c.action;
    EXPECT_EQ(c.page[1], direction) << c.direction;
    EXPECT_EQ(c.page[2], protocol) << c.protocol;
    EXPECT_EQ(c.page[3], alert) << c.action;
    // The same strings are passed again, so this call must overwrite the page codes left by the
    // first one.
    rule.ToPageCodes(&action, &direction, &protocol, &alert, true);
    EXPECT_EQ(c.list[0], action) << c.action;
    EXPECT_EQ(c.list[1], direction) << c.direction;
    EXPECT_EQ(c.list[2], protocol) << c.protocol;
    EXPECT_EQ(c.page[3], alert) << "the alert stays 1/0 in list texts";
  }
}

// Action and direction have an error code and an error text, but protocol has none: the caller's
// string keeps its old content. A caller that reuses a string across rules has to clear it first.
TEST(NetRuleCodesTest, UnknownProtocolLeavesTheTextAsItWas) {
  CNetRule rule;
  rule.protocol = 0;
  std::string action, direction, alert;
  std::string protocol = "kept";
  rule.ToPageCodes(&action, &direction, &protocol, &alert, false);
  EXPECT_EQ("kept", protocol);
}

// This is the way back from the page: the separate action and alert codes are merged into one
// action value, and a code that is not known leaves its field alone.
TEST(NetRuleCodesTest, FromPageCodes) {
  struct Case {
    const char* codes[4];  // action, direction, protocol, alert
    std::int32_t action, direction, protocol;
  };
  // In the third row action "0" is allow (1) and alert "1" adds 4, which makes 5. In the last row
  // the empty alert does not clear the alert bit: with no valid action code the whole action stays
  // 6.
  const Case cases[] = {
      {{"0", "0", "0", "0"}, 1, 2, 2},
      {{"1", "1", "1", "0"}, 2, 1, 4},
      {{"0", "2", "2", "1"}, 5, 3, 6},
      {{"1", "2", "3", "1"}, 6, 3, 1},
      {{"0", "1", "4", "0"}, 1, 1, 8},
      // Codes outside the table keep the rule's values (here: 6, 3, 1 from the start rule below).
      {{"3", "3", "9", "1"}, 6, 3, 1},
      {{"", "", "", ""}, 6, 3, 1},
  };
  for (const Case& c : cases) {
    // The start values differ from those of a new rule (1, 3, 6) in action and protocol, so a kept
    // value can be told from a reset one.
    CNetRule rule;
    rule.action = 6;
    rule.direction = 3;
    rule.protocol = 1;
    rule.FromPageCodes(c.codes[0], c.codes[1], c.codes[2], c.codes[3]);
    EXPECT_EQ(c.action, rule.action) << c.codes[0] << "/" << c.codes[3];
    EXPECT_EQ(c.direction, rule.direction) << c.codes[1];
    EXPECT_EQ(c.protocol, rule.protocol) << c.codes[2];
  }
}

// Actions 3 and 4 are left out because they cannot survive the trip: 3 is written as "0" and would
// come back as 1, and 4 has no page code of its own.
TEST(NetRuleCodesTest, PageCodesRoundTrip) {
  for (std::int32_t action : {1, 2, 5, 6})
    for (std::int32_t direction : {1, 2, 3})
      for (std::int32_t protocol : {1, 2, 4, 6, 8}) {
        CNetRule rule;
        rule.action = action;
        rule.direction = direction;
        rule.protocol = protocol;
        std::string a, d, p, alert;
        rule.ToPageCodes(&a, &d, &p, &alert, false);
        CNetRule back;
        back.FromPageCodes(a, d, p, alert);
        EXPECT_EQ(action, back.action);
        EXPECT_EQ(direction, back.direction);
        EXPECT_EQ(protocol, back.protocol);
      }
}

// The page passes the ICMP code before the type, while the display text puts the type first: code
// 13 of type 3 reads "3.13".
TEST(NetRuleCodesTest, IcmpAndIpProtocolPageValues) {
  CNetRule rule;
  EXPECT_TRUE(rule.IcmpFromPage("13", "3"));  // an unnamed code of a named type is taken too
  EXPECT_EQ(13, rule.icmp_code);
  EXPECT_EQ(3, rule.icmp_type);
  std::string name = "x", code, type;
  rule.IcmpToPage(&name, &code, &type);
  // The name starts as "x" to show that a code without a name clears the string, unlike an unknown
  // protocol in ToPageCodes.
  EXPECT_EQ("", name);
  EXPECT_EQ("13", code);
  EXPECT_EQ("3", type);
  EXPECT_EQ("3.13", rule.IcmpText());

  // The select box offers some protocols by number. The others, such as 17 and 4, select "0", and
  // the number field beside it still carries the real value.
  const std::pair<std::int32_t, const char*> selects[] = {{0, "0"}, {1, "1"},   {2, "2"},  {3, "3"},
                                                          {6, "6"}, {12, "12"}, {17, "0"}, {4, "0"}};
  for (const auto& [proto, select] : selects) {
    // The first argument, the select text, has no effect; the number field decides.
    rule.IpProtoFromPage("ignored", std::to_string(proto));
    std::string select_text, number;
    rule.IpProtoToPage(&select_text, &number);
    EXPECT_EQ(select, select_text) << proto;
    EXPECT_EQ(std::to_string(proto), number);
  }
  // The field is signed, but its 32 bits are printed as unsigned, so -1 becomes 2 to the power of
  // 32 minus 1.
  rule.ip_proto = -1;
  EXPECT_EQ("4294967295", rule.IpProtoText()) << "written unsigned";
}

// A set is kept twice, as text in `set` and as numbers in `port_set`. ParseSet goes from text to
// numbers, BuildSet from numbers to text, and GetSetText gives the text for display without its
// closing comma.
TEST(NetPortSpecTest, SetTextsParseAndBuild) {
  struct Case {
    const char* set;
    std::vector<std::uint32_t> parsed;
    const char* set_text;
  };
  // A port counts once its comma is reached. In "80,443" the 443 has none, so the numbers hold
  // just 80, while the display text still shows both because there is no closing comma to cut. A
  // lone "," closes one empty piece, which reads as port 0.
  const Case cases[] = {
      {"80,443,", {80, 443}, "80,443"},
      {"80,443", {80}, "80,443"},  // a last piece without "," is not part of the set
      {"21,80,", {21, 80}, "21,80"},
      {"0", {}, "0"},  // a reset side
      {"", {}, ""},
      {"80", {}, "80"},
      {",", {0}, ""},
  };
  for (const Case& c : cases) {
    CNetPortSpec spec;
    spec.set = c.set;
    // The 9999 proves that ParseSet replaces the old numbers, even when the text yields none.
    spec.port_set = {9999};
    spec.ParseSet();
    EXPECT_EQ(c.parsed, spec.port_set) << '"' << c.set << '"';
    EXPECT_EQ(c.set_text, spec.GetSetText()) << '"' << c.set << '"';
  }

  CNetPortSpec spec;
  spec.port_set = {21, 80, 8080};
  // BuildSet ends each port with a comma, the last one too; without it ParseSet would drop 8080 on
  // the way back.
  spec.BuildSet();
  EXPECT_EQ("21,80,8080,", spec.set);
  spec.port_set.clear();
  spec.BuildSet();
  EXPECT_EQ("", spec.set);
}

// The type decides which fields are shown: start, the range or the set. The other fields may hold
// old values without showing.
TEST(NetPortSpecTest, Texts) {
  CNetPortSpec spec;
  spec.start = 20;
  spec.end = 21;
  spec.set = "21,80,";
  // The any type prints a fixed "0-65535" and ignores the 20 and 21 in the record. The 3 stands
  // for a value that is no port type.
  const std::pair<std::int32_t, const char*> cases[] = {{kNetPortSingle, "20"},
                                                        {kNetPortRange, "20-21"},
                                                        {kNetPortSet, "21,80"},
                                                        {kNetPortAny, "0-65535"},
                                                        {3, "error"}};
  for (const auto& [type, text] : cases) {
    spec.type = type;
    EXPECT_EQ(text, spec.GetText()) << type;
  }

  CNetPortPair pair;
  // A reset side is a range from 0 to 0, not an any side, hence the "0-0" in the text.
  pair.source.Reset();
  pair.destination.type = kNetPortSingle;
  pair.destination.start = 80;
  // The space at the end belongs to the text, and the list rows further down expect it as well.
  EXPECT_EQ("Source: 0-0 - Destination: 80 ", pair.GetText());
  pair.source.negation = 1;
  pair.destination.negation = 1;
  EXPECT_EQ("Excluding - Source: 0-0 - Excluding - Destination: 80 ", pair.GetText());
}

// Ranges, mask ranges and any addresses are printed alike from their stored start and end; unlike
// an any port side, an any address has no fixed text.
TEST(NetAddrSpecTest, Texts) {
  CNetAddrSpec spec;
  spec.start = Ip(10, 0, 0, 1);
  spec.end = Ip(10, 0, 0, 9);
  const std::pair<std::int32_t, const char*> cases[] = {{kNetAddrSingle, "10.0.0.1"},
                                                        {kNetAddrRange, "10.0.0.1 - 10.0.0.9"},
                                                        {kNetAddrMaskRange, "10.0.0.1 - 10.0.0.9"},
                                                        {kNetAddrAny, "10.0.0.1 - 10.0.0.9"},
                                                        {3, "error nw type"}};
  for (const auto& [type, text] : cases) {
    spec.type = type;
    EXPECT_EQ(text, spec.GetText()) << type;
  }
  // The type is still 3 from the last turn of the loop, which printed an error there. With a host
  // name set, the name and both ends are shown regardless.
  spec.host_name = "example.org";
  EXPECT_EQ("[example.org] - 10.0.0.1 - 10.0.0.9", spec.GetText());

  CNetAddrPair pair;
  pair.destination.type = kNetAddrRange;
  pair.destination.end = Ip(255, 255, 255, 255);
  // The pair text has a colon after "Source" but none after "Destination".
  EXPECT_EQ("Source: 0.0.0.0 - Destination 0.0.0.0 - 255.255.255.255", pair.GetText());
  pair.source.negation = 1;
  EXPECT_EQ("Excluding - Source: 0.0.0.0 - Destination 0.0.0.0 - 255.255.255.255", pair.GetText());

  std::string source, destination, source_negation, destination_negation;
  // The page gets the bare address texts, with the negation as separate "0" and "1" strings
  // instead of the "Excluding" prefix.
  pair.ToPage(&source, &destination, &source_negation, &destination_negation);
  EXPECT_EQ("0.0.0.0", source);
  EXPECT_EQ("0.0.0.0 - 255.255.255.255", destination);
  EXPECT_EQ("1", source_negation);
  EXPECT_EQ("0", destination_negation);
  pair.NegationFromPage("0", "1");
  EXPECT_EQ(0, pair.source.negation);
  EXPECT_EQ(1, pair.destination.negation);
}

// A side remembers its zone by name and also holds a copy of the range. SetZone and ResolveZone
// refresh that copy; GetText looks the zone up anew and leaves the copy as it is.
TEST(NetAddrSpecTest, ZoneSidesShowTheZonesCurrentRange) {
  rlx_test::ScopedTempPrefix prefix;
  std::vector<CZone> zones = {{"Office", Ip(10, 1, 0, 0), Ip(10, 1, 255, 255)},
                              {"Home", Ip(192, 168, 1, 0), Ip(192, 168, 1, 255)}};
  ASSERT_TRUE(WriteZones(zones, 0));

  CNetAddrSpec spec;
  spec.SetZone("Home");
  EXPECT_EQ(kNetAddrRange, spec.type);
  EXPECT_EQ(Ip(192, 168, 1, 0), spec.start);
  EXPECT_EQ(Ip(192, 168, 1, 255), spec.end);

  // The zone changes after the rule was edited: the text follows the zone.
  zones[1].end = Ip(192, 168, 1, 127);
  ASSERT_TRUE(WriteZones(zones, 2));
  EXPECT_EQ("192.168.1.0 - 192.168.1.127", spec.GetText());
  EXPECT_EQ(Ip(192, 168, 1, 255), spec.end) << "the text does not change the record";
  // Until this call the record still ended at .255, the range from the time of the edit.
  spec.ResolveZone();
  EXPECT_EQ(Ip(192, 168, 1, 127), spec.end);

  spec.SetZone("home");  // names compare with case
  EXPECT_EQ(0xC0A8FFFFu, spec.start);
  EXPECT_EQ(0xC0A8FFFFu, spec.end);
  EXPECT_EQ("192.168.255.255 - 192.168.255.255", spec.GetText());
}

// A new rule allows TCP/UDP both ways on every day: 127 sets all seven day bits.
TEST(NetRuleTest, NewRuleAndCopy) {
  CNetRule rule;
  EXPECT_EQ(6, rule.protocol);
  EXPECT_EQ(1, rule.action);
  EXPECT_EQ(3, rule.direction);
  EXPECT_EQ(127, rule.time.days);
  EXPECT_EQ(kNetAddrSingle, rule.addresses.source.type);
  EXPECT_EQ(kNetPortRange, rule.ports.destination.type);
  EXPECT_EQ("0", rule.ports.destination.set);

  CNetRule other;
  other.protocol = 8;
  other.icmp_type = 8;
  other.time.stop_hour = 5;
  other.addresses.destination.zone_name = "Home";
  other.ports.source.set = "80,";
  other.ports.source.port_set = {80};
  rule.CopyFrom(other);
  EXPECT_EQ(8, rule.protocol);
  EXPECT_EQ(8, rule.icmp_type);
  EXPECT_EQ(5, rule.time.stop_hour);
  EXPECT_EQ("Home", rule.addresses.destination.zone_name);
  EXPECT_EQ("80,", rule.ports.source.set);
  // The numbers have to be rebuilt from the copied set text with ParseSet before code that works
  // on port_set can use the copy.
  EXPECT_TRUE(rule.ports.source.port_set.empty()) << "the port set is not copied";
}

// A list that keeps its cells as texts.
class FakeList : public ListRowSink {
 public:
  void DeleteAllRows() override { rows.clear(); }
  // Each new row gets seven empty cells, one for each column, and the rows from that index on move
  // down.
  void InsertRow(int row) override { rows.insert(rows.begin() + row, std::vector<std::string>(7)); }
  void SetCellText(int row, int column, std::string_view text) override {
    // at() throws on a row or column that does not exist, so a wrong index fails the test instead
    // of writing outside the list.
    rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column)) = std::string(text);
  }
  std::vector<std::vector<std::string>> rows;
};

// The sixth column depends on the protocol: the ports for TCP/UDP, the protocol number for IP. The
// last column tells whether the alert bit is set.
TEST(NetRuleListTest, RowsOfEveryProtocol) {
  std::vector<CNetRule> rules(4);
  rules[0].action = 5;  // TCP/UDP, allow with alert
  rules[0].ports.destination.type = kNetPortSingle;
  rules[0].ports.destination.start = 80;
  rules[1].protocol = kNetProtoIp;
  rules[1].action = 2;
  rules[1].direction = 2;
  rules[1].ip_proto = 47;
  rules[2].protocol = kNetProtoIcmp;
  // Alert alone is neither allow nor deny, so the row shows the error text and still says "YES"
  // for the alert.
  rules[2].action = 4;
  rules[2].direction = 1;
  // An unknown protocol leaves both its name and its detail cell empty, but the rule keeps its
  // row.
  rules[3].protocol = 0;

  FakeList list;
  // Nine stale rows against four rules show that the list is emptied first and not just
  // overwritten from the top.
  list.rows.assign(9, std::vector<std::string>(7, "stale"));
  ShowNetRulesInList(&list, rules);
  const std::vector<std::vector<std::string>> expected = {
      {"1", "Allow", "IN/OUT", "TCP/UDP", "Source: 0.0.0.0 - Destination 0.0.0.0",
       "Source: 0-0 - Destination: 80 ", "YES"},
      {"2", "Deny", "IN", "IP", "Source: 0.0.0.0 - Destination 0.0.0.0", "47", "NO"},
      {"3", "Error: N/A", "OUT", "ICMP", "Source: 0.0.0.0 - Destination 0.0.0.0", "", "YES"},
      {"4", "Allow", "IN/OUT", "", "Source: 0.0.0.0 - Destination 0.0.0.0", "", "NO"},
  };
  EXPECT_EQ(expected, list.rows);

  // Updating a row in place keeps the others.
  rules[1].action = 1;
  // With false as the first argument the existing row is written again and none is inserted. The
  // index counts from 0, so row 1 is the rule numbered 2.
  rules[1].ShowInList(false, list, 1);
  EXPECT_EQ(4u, list.rows.size());
  EXPECT_EQ("Allow", list.rows[1][1]);

  ShowNetRulesInList(nullptr, rules);  // no list: nothing to do
}

}  // namespace
