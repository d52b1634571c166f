// CAddrSpec, CPortRange and CProtocolMask: texts, parsing, containment and
// the sort comparators.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/config/config_strings.h"
#include "core/config/port_range.h"
#include "core/config/protocol_mask.h"
#include "core/config/rule_address.h"
#include "core/util/ipv4_text.h"
#include "platform/res/resource_bundle.h"
#include "tests/core/ip_test_util.h"

namespace {

using rlx_test::Ip;

// Pins down the value types that rules are built from: addresses, port ranges and protocol masks.
// The address and port tests work on plain values, with Range as a shortcut for address ranges.
// The protocol texts come from the installed string table, which is shared state, so their fixture
// installs it before each test and removes it afterwards. The comparators return a negative, zero
// or positive number, and sorting code has to turn that into "less than 0".
CAddrSpec Range(const char* first, const char* last) {
  CAddrSpec spec;
  spec.SetRange(Ip(first), Ip(last));
  return spec;
}

TEST(AddrSpecTest, TextForEachKind) {
  CAddrSpec single;
  single.SetSingle(Ip("10.0.0.1"));
  CAddrSpec zone;
  zone.kind = kAddrZone;
  zone.zone_name = "Office";
  zone.start = Ip("192.168.1.0");
  zone.end = Ip("192.168.1.255");
  CAddrSpec host;
  host.kind = kAddrHostName;
  host.host_name = "mail.example.net";
  host.start = host.end = kUnresolvedAddress;
  CAddrSpec odd;
  // A kind outside the known ones must still give a text, "error".
  odd.kind = 7;

  EXPECT_EQ(single.GetText(), "10.0.0.1");
  EXPECT_EQ(Range("10.0.0.1", "10.0.0.9").GetText(), "10.0.0.1 - 10.0.0.9");
  EXPECT_EQ(zone.GetText(), "{Office} - 192.168.1.0 - 192.168.1.255");
  EXPECT_EQ(host.GetText(), "[mail.example.net] - 192.168.255.255 - 192.168.255.255");
  EXPECT_EQ(odd.GetText(), "error");
}

TEST(AddrSpecTest, ClearKeepsNames) {
  CAddrSpec spec;
  spec.kind = kAddrZone;
  spec.zone_name = "Office";
  spec.start = spec.end = 5;
  // Clear resets the kind and both addresses only. A cleared spec can still carry an old zone
  // name, so code must look at the kind before it uses a name.
  spec.Clear();
  EXPECT_EQ(spec.kind, kAddrSingle);
  EXPECT_EQ(spec.start, 0u);
  EXPECT_EQ(spec.end, 0u);
  EXPECT_EQ(spec.zone_name, "Office");
}

TEST(AddrSpecTest, ContainmentIsUnsigned) {
  const CAddrSpec high = Range("128.0.0.0", "255.255.255.254");
  EXPECT_TRUE(high.Contains(Ip("200.0.0.1")));
  EXPECT_FALSE(high.Contains(Ip("10.0.0.1")));
  EXPECT_TRUE(high.ContainsRange(Range("130.0.0.0", "131.0.0.0")));
  // Overlap is not enough: this range ends inside but starts one network too early, at 127.0.0.0.
  EXPECT_FALSE(high.ContainsRange(Range("127.0.0.0", "131.0.0.0")));
  EXPECT_TRUE(high.IsSameRange(Range("128.0.0.0", "255.255.255.254")));
}

TEST(AddrSpecTest, SetZoneFromListOrUnresolved) {
  const std::vector<CZone> zones = {{"Office", Ip("10.1.0.0"), Ip("10.1.0.255")},
                                    {"office", Ip("10.2.0.0"), Ip("10.2.0.255")},
                                    {"Office", Ip("10.3.0.0"), Ip("10.3.0.255")}};
  CAddrSpec spec;
  spec.SetZone("office", zones);  // names compare with case; the first match counts
  EXPECT_EQ(spec.kind, kAddrZone);
  EXPECT_EQ(spec.zone_name, "office");
  EXPECT_EQ(spec.start, Ip("10.2.0.0"));
  spec.SetZone("Office", zones);
  EXPECT_EQ(spec.start, Ip("10.1.0.0"));
  // A name not in the list must not leave the addresses of the zone set before; both ends become
  // the unresolved address.
  spec.SetZone("Gone", zones);
  EXPECT_EQ(spec.start, kUnresolvedAddress);
  EXPECT_EQ(spec.end, kUnresolvedAddress);
}

// Sorting must be a strict order over the whole address space: addresses
// from 128.0.0.0 up are negative as signed numbers.
TEST(AddrSpecTest, CompareOrdersAddressesAsUnsigned) {
  CAddrSpec low, high;
  low.SetSingle(Ip("10.0.0.1"));
  high.SetSingle(Ip("200.0.0.1"));
  EXPECT_LT(CompareAddrSpecs(low, high), 0);
  EXPECT_GT(CompareAddrSpecs(high, low), 0);
  EXPECT_LT(CompareAddrSpecs(Range("10.0.0.1", "10.0.0.2"), Range("200.0.0.1", "200.0.0.2")), 0);
  EXPECT_LT(CompareAddrSpecs(Range("10.0.0.1", "10.0.0.2"), Range("10.0.0.1", "250.0.0.2")), 0);

  std::vector<CAddrSpec> specs;
  for (const char* text : {"200.0.0.1", "10.0.0.1", "255.255.255.255", "0.0.0.0", "128.0.0.0"}) {
    CAddrSpec spec;
    spec.SetSingle(Ip(text));
    specs.push_back(spec);
  }
  // std::sort requires a strict weak ordering; a comparator that breaks it makes the behaviour
  // undefined, not merely the order wrong.
  std::sort(specs.begin(), specs.end(),
            [](const CAddrSpec& a, const CAddrSpec& b) { return CompareAddrSpecs(a, b) < 0; });
  std::vector<std::string> order;
  for (const CAddrSpec& spec : specs) order.push_back(spec.GetText());
  EXPECT_EQ(order,
            (std::vector<std::string>{"0.0.0.0", "10.0.0.1", "128.0.0.0", "200.0.0.1", "255.255.255.255"}));
}

TEST(AddrSpecTest, CompareByKindThenNames) {
  CAddrSpec single, zone_a, zone_b, host;
  // A high address on purpose: the single address still sorts before the zones, whose addresses
  // are lower, because the kind is compared first.
  single.SetSingle(Ip("250.0.0.1"));
  zone_a.kind = zone_b.kind = kAddrZone;
  zone_a.zone_name = "Alpha";
  // 0xC4 is negative where char is signed, so the names have to be compared as unsigned bytes to
  // put it after "A".
  zone_b.zone_name = "\xC4lpha";  // bytes above 127 sort after ASCII
  host.kind = kAddrHostName;
  host.host_name = "a";
  EXPECT_LT(CompareAddrSpecs(single, zone_a), 0);
  EXPECT_LT(CompareAddrSpecs(zone_a, zone_b), 0);
  EXPECT_LT(CompareAddrSpecs(zone_b, host), 0);
  zone_b.zone_name = "Alpha";
  zone_b.start = 99;  // zones compare by name alone
  EXPECT_EQ(CompareAddrSpecs(zone_a, zone_b), 0);
}

TEST(PortRangeTest, Parse) {
  struct Case {
    const char* text;
    std::uint16_t first;
    std::uint16_t last;
  };
  const Case cases[] = {
      {"80", 80, 80},
      {"  1000-2000 ", 1000, 2000},
      {"1000 - 2000", 1000, 2000},
      {"2000-1000", 2000, 2000},
      {"-5", 65531, 65531},   // the leading "-" is the number's sign
      {"70000", 4464, 4464},  // kept in 16 bits
      {"http", 0, 0},
      {"", 0, 0},
      {"21-", 21, 21},
  };
  for (const Case& c : cases) {
    CPortRange range;
    range.Parse(c.text);
    EXPECT_EQ(range.first, c.first) << c.text;
    EXPECT_EQ(range.last, c.last) << c.text;
  }
}

TEST(PortRangeTest, TextContainmentAndOrder) {
  CPortRange one{}, span{};
  one.first = one.last = 80;
  span.first = 1;
  span.last = 1000;
  EXPECT_EQ(one.GetText(), "80");
  EXPECT_EQ(span.GetText(), "1 - 1000");
  // Both ends belong to the range: 1000 is inside, 1001 is not.
  EXPECT_TRUE(span.Contains(1000));
  EXPECT_FALSE(span.Contains(1001));
  EXPECT_TRUE(span.ContainsRange(one));
  EXPECT_FALSE(one.ContainsRange(span));
  // The start is compared first, so 1-1000 comes before 80 although it ends later. Only equal
  // starts let the end decide, as with the wider range below.
  EXPECT_LT(ComparePortRanges(span, one), 0);
  CPortRange wider = span;
  wider.last = 2000;
  EXPECT_LT(ComparePortRanges(span, wider), 0);
  EXPECT_EQ(ComparePortRanges(span, span), 0);
}

class ProtocolMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::res::ResourceBundle bundle;
    AddConfigStrings(&bundle.strings);
    platform::res::InstallResources(bundle);
  }
  void TearDown() override { platform::res::InstallResources({}); }
};

TEST_F(ProtocolMaskTest, TextsFromStringTable) {
  // The mask has one bit for each protocol and direction: 1 TCP in, 2 TCP out, 4 UDP in, 8 UDP
  // out. So 10 = 2 + 8 is both protocols outgoing, while 6 = 2 + 4 mixes protocol and direction,
  // has no text of its own and reads "various".
  const std::pair<std::uint8_t, const char*> cases[] = {
      {1, "TCP incoming"}, {2, "TCP outgoing"}, {3, "TCP in/out"},   {4, "UDP incoming"},
      {5, "TCP/UDP In"},   {8, "UDP outgoing"}, {10, "TCP/UDP Out"}, {12, "UDP in/out"},
      {15, "all"},         {6, "various"},      {0, "various"},      {9, "various"},
  };
  for (const auto& [mask, text] : cases) {
    EXPECT_EQ(ProtocolMaskText(mask), text) << int{mask};
    CProtocolMask value;
    value.mask = mask;
    EXPECT_EQ(value.GetText(), text) << int{mask};
  }
}

TEST_F(ProtocolMaskTest, ProgramStringTableWins) {
  platform::res::ResourceBundle bundle;
  // Set before AddConfigStrings, which must fill in the missing strings and leave this one alone.
  bundle.strings[kStrAllProtocols] = "alle";
  AddConfigStrings(&bundle.strings);
  platform::res::InstallResources(bundle);
  EXPECT_EQ(ProtocolMaskText(15), "alle");
  EXPECT_EQ(ProtocolMaskText(1), "TCP incoming");
}

TEST(ProtocolMaskValueTest, IndexSubsetAndOrder) {
  // A single bit gives its position, so 8 gives 3. Combined masks give 0, the same as mask 1, so
  // an index of 0 does not by itself mean TCP incoming.
  const std::pair<std::uint8_t, int> indexes[] = {{2, 1}, {4, 2}, {8, 3}, {1, 0}, {10, 0}, {15, 0}};
  for (const auto& [mask, index] : indexes) {
    CProtocolMask value;
    value.mask = mask;
    EXPECT_EQ(value.GetIndex(), index) << int{mask};
  }
  CProtocolMask tcp_in, udp_out, both_out;
  tcp_in.mask = 1;
  udp_out.mask = 8;
  both_out.mask = 10;
  EXPECT_EQ(CProtocolMask().mask, 10);
  // Mask 8 lies within 10 = 8 + 2, but 10 has the extra bit 2 and so is no subset of 8. Mask 1
  // shares no bit with 10.
  EXPECT_TRUE(udp_out.IsSubsetOf(both_out));
  EXPECT_FALSE(both_out.IsSubsetOf(udp_out));
  EXPECT_FALSE(tcp_in.Intersects(both_out));
  EXPECT_TRUE(udp_out.Intersects(both_out));
  EXPECT_LT(CompareProtocolMasks(tcp_in, udp_out), 0);
}

}  // namespace
