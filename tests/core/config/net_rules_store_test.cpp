// The network-rule store: its registry layout (which the network engine
// reads), reading back, adding and replacing one rule, and rewrites.
#include "core/config/net_rules_store.h"
#include "core/config/list_keys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/config/zones.h"
#include "core/util/registry_values.h"
#include "platform/registry/rlxreg/reg_file.h"
#include "platform/registry/snapshot.h"
#include "tests/core/ip_test_util.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

// The root is not part of this path; calls pass it separately as RegRoot::kLocalMachine, and
// ExportRules puts its name in front again to find the section headers.
const std::string kRulesPath = std::string(kProductKey) + "\\NetCtrl\\Rules";

using rlx_test::Ip;

// The stored form of NetCtrl\Rules as .reg text, with the HKEY_LOCAL_MACHINE
// prefix of the section names cut to keep the fixtures short.
std::string ExportRules() {
  RegKey key;
  // A marker instead of a failure lets the caller's comparison fail with a readable text.
  if (RegKey::Open(RegRoot::kLocalMachine, kRulesPath, platform::kKeyRead, &key) != platform::kSuccess)
    return "<missing>";
  std::string text;
  // An ASSERT cannot be used in a function that returns a value, so a failed export is recorded
  // and the text so far is returned.
  EXPECT_EQ(platform::kSuccess, rlxreg::AppendRegSections(key, RegRoot::kLocalMachine, kRulesPath, &text));
  const std::string prefix = "[HKEY_LOCAL_MACHINE\\" + kRulesPath;
  // The search goes on from the place just replaced. That cannot loop forever, because the new
  // "[Rules" no longer matches the longer prefix.
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at))
    text.replace(at, prefix.size(), "[Rules");
  return text;
}

// A TCP rule with every port and address field set apart from its
// neighbours, an IP rule and an ICMP rule.
std::vector<CNetRule> SampleRules() {
  // The rules start from the defaults of a new rule, so fields not set below, such as the days of
  // the second and third rule, appear in the expected layout as those defaults.
  std::vector<CNetRule> rules(3);
  CNetRule& tcp = rules[0];
  tcp.protocol = kNetProtoTcp;
  tcp.action = kNetActionDeny | kNetActionAlert;
  tcp.direction = kNetDirIn;
  tcp.time = {62, 8, 30, 17, 45};
  tcp.addresses.source = {kNetAddrMaskRange, 1, Ip(10, 0, 0, 0), Ip(10, 0, 0, 255), "", ""};
  tcp.addresses.destination = {kNetAddrRange, 0, Ip(1, 2, 3, 4), Ip(1, 2, 3, 5), "", "example.org"};
  // Ports are laid out differently from addresses: number list, negation, start, end, type, set
  // text. The type comes after the range here, so an initializer copied from an address side would
  // put values in the wrong fields.
  tcp.ports.source = {{}, 0, 1024, 65535, kNetPortRange, "0"};
  tcp.ports.destination = {{}, 1, 0, 0, kNetPortSet, "21,80,"};
  CNetRule& ip = rules[1];
  ip.protocol = kNetProtoIp;
  ip.ip_proto = 47;
  // The any type does not fill in the range; the end address is set by hand so that the stored
  // range spans the whole address space.
  ip.addresses.destination.type = kNetAddrAny;
  ip.addresses.destination.end = Ip(255, 255, 255, 255);
  CNetRule& icmp = rules[2];
  icmp.protocol = kNetProtoIcmp;
  icmp.action = kNetActionAllow;
  icmp.direction = kNetDirOut;
  icmp.icmp_type = 8;
  icmp.icmp_code = 0;
  return rules;
}

// The engine reads these names, types and this order.
constexpr char kSampleLayout[] = R"(
[Rules]
"Num"=dword:00000003

[Rules\0]
"Protocol"=dword:00000002
"Action"=dword:00000006
"Direction"=dword:00000002
"Days"=dword:0000003e
"StartHour"=dword:00000008
"StartMinute"=dword:0000001e
"StopHour"=dword:00000011
"StopMinute"=dword:0000002d

[Rules\0\Addr]
"DestinationEnd"="1.2.3.5"
"DestinationStart"="1.2.3.4"
"DestinationType"=dword:00000002
"NegationDestination"=dword:00000000
"NegationSource"=dword:00000001
"SourceEnd"="10.0.0.255"
"SourceStart"="10.0.0.0"
"SourceType"=dword:00000004
"NameDestination"="example.org"
"ZoneDestination"=""
"NameSource"=""
"ZoneSource"=""

[Rules\0\Port]
"DestinationEnd"=dword:00000000
"DestinationSet"="21,80,"
"DestinationStart"=dword:00000000
"DestinationType"=dword:00000004
"NegationDestination"=dword:00000001
"SourceEnd"=dword:0000ffff
"SourceSet"="0"
"SourceStart"=dword:00000400
"SourceType"=dword:00000002
"NegationSource"=dword:00000000

[Rules\1]
"Protocol"=dword:00000001
"Action"=dword:00000001
"Direction"=dword:00000003
"Days"=dword:0000007f
"StartHour"=dword:00000000
"StartMinute"=dword:00000000
"StopHour"=dword:00000000
"StopMinute"=dword:00000000
"IpProto"=dword:0000002f

[Rules\1\Addr]
"DestinationEnd"="255.255.255.255"
"DestinationStart"="0.0.0.0"
"DestinationType"=dword:00000008
"NegationDestination"=dword:00000000
"NegationSource"=dword:00000000
"SourceEnd"="0.0.0.0"
"SourceStart"="0.0.0.0"
"SourceType"=dword:00000001
"NameDestination"=""
"ZoneDestination"=""
"NameSource"=""
"ZoneSource"=""

[Rules\2]
"Protocol"=dword:00000008
"Action"=dword:00000001
"Direction"=dword:00000001
"Days"=dword:0000007f
"StartHour"=dword:00000000
"StartMinute"=dword:00000000
"StopHour"=dword:00000000
"StopMinute"=dword:00000000
"IcmpCode"=dword:00000000
"IcmpType"=dword:00000008

[Rules\2\Addr]
"DestinationEnd"="0.0.0.0"
"DestinationStart"="0.0.0.0"
"DestinationType"=dword:00000001
"NegationDestination"=dword:00000000
"NegationSource"=dword:00000000
"SourceEnd"="0.0.0.0"
"SourceStart"="0.0.0.0"
"SourceType"=dword:00000001
"NameDestination"=""
"ZoneDestination"=""
"NameSource"=""
"ZoneSource"=""
)";

// Comparing field by field names the field that differs in the failure message.
void ExpectSameAddr(const CNetAddrSpec& a, const CNetAddrSpec& b) {
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.negation, b.negation);
  EXPECT_EQ(a.start, b.start);
  EXPECT_EQ(a.end, b.end);
  EXPECT_EQ(a.zone_name, b.zone_name);
  EXPECT_EQ(a.host_name, b.host_name);
}

// The number list `port_set` is not compared, because the store keeps just the set text.
void ExpectSamePort(const CNetPortSpec& a, const CNetPortSpec& b) {
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.negation, b.negation);
  EXPECT_EQ(a.start, b.start);
  EXPECT_EQ(a.end, b.end);
  EXPECT_EQ(a.set, b.set);
}

// The members the store keeps for the rule's protocol.
void ExpectSameStoredRule(const CNetRule& a, const CNetRule& b) {
  EXPECT_EQ(a.protocol, b.protocol);
  EXPECT_EQ(a.action, b.action);
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.time.days, b.time.days);
  EXPECT_EQ(a.time.start_hour, b.time.start_hour);
  EXPECT_EQ(a.time.start_minute, b.time.start_minute);
  EXPECT_EQ(a.time.stop_hour, b.time.stop_hour);
  EXPECT_EQ(a.time.stop_minute, b.time.stop_minute);
  ExpectSameAddr(a.addresses.source, b.addresses.source);
  ExpectSameAddr(a.addresses.destination, b.addresses.destination);
  // Ports are stored for these three protocols. For the others the fields may differ without the
  // stored rule being different, so comparing them would give false failures.
  if (a.protocol == kNetProtoTcp || a.protocol == kNetProtoUdp || a.protocol == kNetProtoTcpUdp) {
    ExpectSamePort(a.ports.source, b.ports.source);
    ExpectSamePort(a.ports.destination, b.ports.destination);
  }
  if (a.protocol == kNetProtoIp) {
    EXPECT_EQ(a.ip_proto, b.ip_proto);
  }
  if (a.protocol == kNetProtoIcmp) {
    EXPECT_EQ(a.icmp_type, b.icmp_type);
    EXPECT_EQ(a.icmp_code, b.icmp_code);
  }
}

std::uint32_t StoredNum() {
  RegKey key;
  RegKey::Open(RegRoot::kLocalMachine, kRulesPath, platform::kKeyRead, &key);
  // The 12345 is returned when Num is missing; no test here stores that many rules, so it cannot
  // pass for a real count.
  return ReadRegDword(key, "Num", 12345);
}

std::vector<std::string> RuleKeyNames() {
  RegKey key;
  std::vector<std::string> names;
  if (RegKey::Open(RegRoot::kLocalMachine, kRulesPath, platform::kKeyRead, &key) != platform::kSuccess)
    return names;
  std::string name;
  // Enumeration has no count to go by: the index rises until a call fails, which marks the end of
  // the subkeys.
  for (std::uint32_t i = 0; key.EnumSubKey(i, &name) == platform::kSuccess; ++i) names.push_back(name);
  return names;
}

// The test framework builds a new fixture object for each test, so each one works under its own
// prefix, and that is why the first rewrite in a test can pass 0 as the old count.
class NetRulesStoreTest : public ::testing::Test {
 protected:
  rlx_test::ScopedTempPrefix prefix_;
};

// The layout is checked as text first, because a writer and a reader that share the same wrong
// name would still agree with each other. Reading back and writing again then shows that the
// reader loses nothing the writer needs.
TEST_F(NetRulesStoreTest, RewriteWritesTheEnginesLayoutAndReadsItBack) {
  std::vector<CNetRule> rules = SampleRules();
  ASSERT_TRUE(RewriteNetRules(rules, 0));
  // The whole text is compared, including value order and the blank line before each section,
  // which is why the expected text starts with a newline. Each protocol stores its own extras:
  // "Port" for TCP, IpProto for IP, IcmpCode and IcmpType for ICMP.
  EXPECT_EQ(kSampleLayout, ExportRules());

  std::vector<CNetRule> read;
  ASSERT_TRUE(ReadNetRules(&read));
  ASSERT_EQ(3u, read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    // The comparison helpers report their own lines on failure, so the trace adds which rule was
    // being compared.
    SCOPED_TRACE(i);
    ExpectSameStoredRule(rules[i], read[i]);
  }
  // Port sets stay for the port builder to rebuild.
  EXPECT_TRUE(read[0].ports.destination.port_set.empty());

  // Writing back what was read gives the same layout.
  ASSERT_TRUE(RewriteNetRules(read, 3));
  EXPECT_EQ(kSampleLayout, ExportRules());
}

TEST_F(NetRulesStoreTest, MissingKeysAndValuesReadAsDefaults) {
  std::vector<CNetRule> rules;
  ASSERT_TRUE(ReadNetRules(&rules));  // the empty list key is made on the way
  EXPECT_TRUE(rules.empty());

  RegKey key;
  // The key "0" is created without any values or subkeys, so each field read from it must come
  // from a default.
  ASSERT_EQ(platform::kSuccess, RegKey::Create(RegRoot::kLocalMachine, kRulesPath + "\\0",
                                               platform::kKeyAllAccess, nullptr, &key, nullptr));
  RegKey rules_key;
  ASSERT_EQ(platform::kSuccess,
            RegKey::Open(RegRoot::kLocalMachine, kRulesPath, platform::kKeyAllAccess, &rules_key));
  // Num counts more rules than there are keys: the key is a rule, and the
  // missing keys past it new rules, no more than the keys there are plus
  // the list frame's slack.
  ASSERT_EQ(platform::kSuccess, WriteRegDword(rules_key, "Num", 0xFFFFFFFF));

  ASSERT_TRUE(ReadNetRules(&rules));
  // One existing key, one more and the slack bound the result. Without that bound the stored count
  // would ask for more than four billion rules.
  ASSERT_EQ(1u + 1u + kStandInSlack, rules.size());
  const CNetRule& rule = rules[0];
  // A rule read from an empty key is not a new CNetRule: protocol, action and direction are 0
  // instead of 6, 1 and 3, and the address type is any instead of single. The days and the port
  // defaults are the same in both.
  EXPECT_EQ(0, rule.protocol);
  EXPECT_EQ(0, rule.action);
  EXPECT_EQ(0, rule.direction);
  EXPECT_EQ(127, rule.time.days);
  for (const CNetAddrSpec* side : {&rule.addresses.source, &rule.addresses.destination}) {
    EXPECT_EQ(kNetAddrAny, side->type);
    EXPECT_EQ(0u, side->start);
    EXPECT_EQ(0u, side->end);
  }
  EXPECT_EQ(kNetPortRange, rule.ports.source.type);
  EXPECT_EQ("0", rule.ports.source.set);
}

// The second argument of WriteNetRule tells an added rule (true), which raises Num, from a
// replaced one (false), which leaves it. The third is the index of the rule's key.
TEST_F(NetRulesStoreTest, WriteNetRuleAddsAndReplaces) {
  std::vector<CNetRule> rules = SampleRules();
  ASSERT_TRUE(RewriteNetRules(rules, 0));

  CNetRule added;
  added.protocol = kNetProtoUdp;
  added.ports.destination.start = 53;
  added.ports.destination.end = 53;
  // Keys 0 to 2 are taken, so 3 is the next free index, and Num goes from 3 to 4.
  ASSERT_TRUE(WriteNetRule(added, true, 3));
  EXPECT_EQ(4u, StoredNum());

  // Replacing rule 0 (TCP) with an ICMP rule keeps Num; the old "Port"
  // stays in the key and is ignored on reading.
  CNetRule replaced;
  replaced.protocol = kNetProtoIcmp;
  replaced.icmp_type = 3;
  replaced.icmp_code = 1;
  ASSERT_TRUE(WriteNetRule(replaced, false, 0));
  EXPECT_EQ(4u, StoredNum());
  EXPECT_NE(std::string::npos, ExportRules().find("[Rules\\0\\Port]"));

  std::vector<CNetRule> read;
  ASSERT_TRUE(ReadNetRules(&read));
  ASSERT_EQ(4u, read.size());
  // Rule 0 is an ICMP rule now, so the helper skips the ports, and the leftover "Port" key does
  // not matter.
  ExpectSameStoredRule(replaced, read[0]);
  ExpectSameStoredRule(rules[1], read[1]);
  ExpectSameStoredRule(added, read[3]);

  // A negative index names no key and is refused, although the rule itself is valid.
  EXPECT_FALSE(WriteNetRule(added, false, -1));
}

TEST_F(NetRulesStoreTest, RewriteWithFewerRulesLeavesNoStaleKeys) {
  std::vector<CNetRule> rules = SampleRules();
  ASSERT_TRUE(RewriteNetRules(rules, 0));
  // This range holds just the second sample, the IP rule, which moves from key 1 to key 0.
  std::vector<CNetRule> one(rules.begin() + 1, rules.begin() + 2);
  // The old count of 3 is what tells the store about keys 1 and 2, which the shorter list no
  // longer covers.
  ASSERT_TRUE(RewriteNetRules(one, 3));
  EXPECT_EQ(std::vector<std::string>{"0"}, RuleKeyNames());
  EXPECT_EQ(1u, StoredNum());
  const std::string layout = ExportRules();
  // Key 0 held a TCP rule with ports before. Unlike WriteNetRule, a rewrite leaves none of its old
  // subkeys behind, so no "Port" section may be left under the IP rule.
  EXPECT_EQ(std::string::npos, layout.find("Port]")) << layout;
  EXPECT_NE(std::string::npos, layout.find("\"IpProto\"=dword:0000002f"));
}

TEST_F(NetRulesStoreTest, ADamagedRuleDoesNotCutTheRulesBehindIt) {
  std::vector<CNetRule> rules = SampleRules();
  rules[1].protocol = 99;  // damaged
  // False here does not mean that nothing was stored: it reports the damaged rule, while the other
  // rules and Num are written as usual. Stopping at rule 1 would lose rule 2 behind it.
  EXPECT_FALSE(RewriteNetRules(rules, 0));

  EXPECT_EQ(3u, StoredNum());
  EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), RuleKeyNames());
  std::vector<CNetRule> read;
  ASSERT_TRUE(ReadNetRules(&read));
  ASSERT_EQ(3u, read.size());
  // The unknown protocol value is stored and read back as it is, so the rule keeps its place and
  // the indexes of the rules behind it do not shift.
  EXPECT_EQ(99, read[1].protocol);
  ExpectSameStoredRule(rules[2], read[2]);

  CNetRule damaged;
  damaged.protocol = 0;
  // Writing one rule reports an unknown protocol in the same way, here 0.
  EXPECT_FALSE(WriteNetRule(damaged, false, 0));
}

// The range held in a rule is a copy that can be out of date, so the store looks each zone name up
// again when it writes.
TEST_F(NetRulesStoreTest, ZoneSidesAreResolvedAgainWhenStored) {
  std::vector<CZone> zones = {{"LAN", Ip(192, 168, 0, 0), Ip(192, 168, 0, 255)}};
  ASSERT_TRUE(WriteZones(zones, 0));
  std::vector<CNetRule> rules(1);
  rules[0].addresses.source.SetZone("LAN");
  rules[0].addresses.destination.SetZone("LAN");

  zones[0].start = Ip(192, 168, 0, 128);  // the zone moved since the edit
  ASSERT_TRUE(WriteZones(zones, 1));
  // Only the name changes; the source still holds the old LAN range. The result below shows that
  // this range is not stored when the name is unknown.
  rules[0].addresses.source.zone_name = "Gone";
  ASSERT_TRUE(RewriteNetRules(rules, 0));

  std::vector<CNetRule> read;
  ASSERT_TRUE(ReadNetRules(&read));
  ASSERT_EQ(1u, read.size());
  const CNetAddrSpec& source = read[0].addresses.source;
  EXPECT_EQ("Gone", source.zone_name);
  EXPECT_EQ(kNetAddrRange, source.type);
  EXPECT_EQ(0xC0A8FFFFu, source.start);
  EXPECT_EQ(0xC0A8FFFFu, source.end);
  // The start follows the moved zone, .128 instead of the .0 copied at the edit.
  EXPECT_EQ(Ip(192, 168, 0, 128), read[0].addresses.destination.start);
  EXPECT_EQ(Ip(192, 168, 0, 255), read[0].addresses.destination.end);
}

// Another thread (as the engine would, from its own process) never sees a
// rule list half written: Num always counts exactly the rule keys, and
// every rule key is whole.
TEST_F(NetRulesStoreTest, ReadersSeeTheOldListOrTheNewOne) {
  const std::vector<CNetRule> sample = SampleRules();
  std::vector<CNetRule> longer;
  // Four copies of the three samples make 12 rules, so each shrinking rewrite has many keys to
  // remove and each growing one many to add.
  for (int i = 0; i < 4; ++i) longer.insert(longer.end(), sample.begin(), sample.end());
  ASSERT_TRUE(RewriteNetRules(longer, 0));

  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> looks{0};
  // The reader just counts what it sees in atomics; the verdict comes after the join, in the
  // test's own thread.
  std::thread reader([&] {
    while (!done.load()) {
      platform::ReadSnapshot snapshot(RegRoot::kLocalMachine);  // one committed state for the whole look
      const std::uint32_t num = StoredNum();
      const std::vector<std::string> names = RuleKeyNames();
      // The names and Num were read under the same snapshot, so a difference between them means a
      // state that was committed half done.
      bool whole = names.size() == num;
      for (const std::string& name : names) {
        RegKey rule_key;
        RegKey addr;
        // The && stops at the first failure, so once a look has found a gap, no further keys are
        // opened for it.
        whole = whole && RegKey::Open(RegRoot::kLocalMachine, kRulesPath + "\\" + name, platform::kKeyRead,
                                      &rule_key) == platform::kSuccess;
        RegKey port;
        // The stored zone name is normally empty, so the default has to be something else: "-"
        // comes back only when the value is missing.
        whole = whole && rule_key.OpenSubKey("Addr", platform::kKeyRead, &addr) == platform::kSuccess &&
                ReadRegString(addr, "ZoneSource", "-") != "-";  // the last value written
        // Ports are checked for TCP rules, the one sample with a "Port" key. NegationSource is its
        // last value in the layout, and 7 is a default that the samples do not store.
        if (ReadRegDword(rule_key, "Protocol", 0) == kNetProtoTcp)
          whole = whole && rule_key.OpenSubKey("Port", platform::kKeyRead, &port) == platform::kSuccess &&
                  ReadRegDword(port, "NegationSource", 7) != 7;
      }
      if (!whole) ++torn;
      ++looks;
    }
  });

  // The short list is the TCP rule alone, the one with the most to write.
  std::vector<CNetRule> shorter(sample.begin(), sample.begin() + 1);
  int old_count = static_cast<int>(longer.size());
  for (int round = 0; round < 10; ++round) {
    // Each round takes the list from 12 rules to 1, then to 2, then back to 12, so the reader can
    // meet a removal, an added rule and a growing rewrite.
    ASSERT_TRUE(RewriteNetRules(shorter, old_count));
    CNetRule added = sample[2];
    ASSERT_TRUE(WriteNetRule(added, true, 1));
    // The old count is 2 here: the one rule of the short list and the one added after it.
    ASSERT_TRUE(RewriteNetRules(longer, 2));
    old_count = static_cast<int>(longer.size());
  }
  // The flag has to be set before the join, or the reader would keep looping and the join would
  // never return.
  done = true;
  reader.join();
  // The number of looks is printed on failure to show how often the reader got to run against the
  // ten rounds.
  EXPECT_EQ(0, torn.load()) << "of " << looks.load() << " looks";
}

}  // namespace
