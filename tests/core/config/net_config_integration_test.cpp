// What the console stores for the network engine, read by the stand-in
// network engine on a reload.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/config/firewall_settings.h"
#include "core/config/net_rules_store.h"
#include "core/wire/network_engine_device.h"
#include "tests/support/stand_in_engines.h"

namespace {

TEST(NetConfigIntegrationTest, TheEngineReloadsWhatTheConsoleStored) {
  rlx_test::ScopedStandInEngines stand_in;
  CInspectDevice device(kInspectDeviceName);
  ASSERT_TRUE(device.IsOpen());

  CPromptQueueSettings prompt;
  ConfigNotify notify;
  // The lambda holds the device by reference, so the device must outlive the settings object;
  // declaring it first ensures that.
  notify.net_config_changed = [&device] { device.ReloadConfig(); };
  CFirewallSettings settings(prompt, notify);
  // The numbers are spread so that a swapped field shows: 30, 70, 40, 80, 90, 7 and 300 occur once
  // each in the text and come back below as SynDelta, ThUdp, UdpDelta, ThIcmp, NumPorts,
  // ZombiePeriod and HisecPeriod.
  ASSERT_TRUE(settings.FromPageText("1", "60|30|70|40|80|50|90|7|300|1|1|20|60|0|1|1"));

  // One rule of each protocol, with every part of the layout set away from
  // its default, so a value under a wrong name or of a wrong type shows.
  std::vector<CNetRule> rules(5);
  CNetRule& tcp = rules[0];
  tcp.protocol = kNetProtoTcp;
  tcp.action = kNetActionDeny | kNetActionAlert;
  tcp.direction = kNetDirIn;
  // The order is days, start hour, start minute, stop hour, stop minute: 0x1F sets the five low
  // day bits, and the span runs from 8:30 to 17:45.
  tcp.time = {0x1F, 8, 30, 17, 45};
  // The order is type, negation, start, end, zone name, host name. The addresses are plain numbers
  // with the first octet highest, so 0x0A000001 is 10.0.0.1.
  tcp.addresses.source = {kNetAddrRange, 1, 0x0A000001, 0x0A000009, "", ""};
  tcp.addresses.destination = {kNetAddrSingle, 0, 0xC0A80105, 0xC0A80105, "", "db.example"};
  tcp.ports.source.type = kNetPortRange;
  tcp.ports.source.start = 1024;
  tcp.ports.source.end = 65535;
  tcp.ports.destination.type = kNetPortSet;
  tcp.ports.destination.negation = 1;
  tcp.ports.destination.set = "80,443,";
  rules[1].protocol = kNetProtoIcmp;
  rules[1].icmp_type = 8;
  rules[1].icmp_code = 3;
  rules[2].protocol = kNetProtoIp;
  rules[2].ip_proto = 47;
  rules[2].direction = kNetDirOut;
  rules[3].protocol = kNetProtoUdp;
  rules[3].addresses.destination.zone_name = "Gone";  // no such zone: stored as its placeholder range
  // The second argument is the number of rules stored before the call, 0 on a fresh list.
  ASSERT_TRUE(RewriteNetRules(rules, 0));
  // RewriteNetRules is given no notify object, so the reload has to be asked for before LastConfig
  // can show these rules.
  ASSERT_TRUE(device.ReloadConfig());

  sim::NetConfig config = stand_in.engines().net().LastConfig();
  EXPECT_TRUE(config.key_found);
  EXPECT_EQ(5u, config.rule_count);
  const sim::NetRuleAddress any_single{1, 0, 0, 0, "", ""};
  const sim::NetRulePorts reset_ports{2, 0, 0, 0, "0"};
  std::vector<sim::NetRuleRecord> expected_rules(5);
  // Action 6 is deny (2) plus alert (4). The three zeros after the stop time are the IP protocol
  // number, the ICMP type and the ICMP code, which a TCP rule leaves at 0.
  expected_rules[0] = {2,
                       6,
                       2,
                       0x1F,
                       8,
                       30,
                       17,
                       45,
                       0,
                       0,
                       0,
                       {2, 1, 0x0A000001, 0x0A000009, "", ""},
                       {1, 0, 0xC0A80105, 0xC0A80105, "", "db.example"},
                       {2, 0, 1024, 65535, "0"},
                       {4, 1, 0, 0, "80,443,"},
                       {}};
  // The type 8 comes before the code 3 here. The port sides are empty, not reset ones, because an
  // ICMP or IP rule is stored without a "Port" key.
  expected_rules[1] = {8, 1, 3, 127, 0, 0, 0, 0, 0, 8, 3, any_single, any_single, {}, {}, {}};
  expected_rules[2] = {1, 1, 1, 127, 0, 0, 0, 0, 47, 0, 0, any_single, any_single, {}, {}, {}};
  // The destination was left a single address, but its unknown zone turns it into a range (type 2)
  // whose two ends are both 192.168.255.255.
  expected_rules[3] = {4,
                       1,
                       3,
                       127,
                       0,
                       0,
                       0,
                       0,
                       0,
                       0,
                       0,
                       any_single,
                       {2, 0, 0xC0A8FFFF, 0xC0A8FFFF, "Gone", ""},
                       reset_ports,
                       reset_ports,
                       {}};
  // The fifth rule was never touched, so this is a new rule as stored: TCP/UDP, allow, both
  // directions, and 127 for the seven days.
  expected_rules[4] = {6, 1, 3, 127,        0,          0,           0,           0,
                       0, 0, 0, any_single, any_single, reset_ports, reset_ports, {}};
  // A size mismatch has to stop the test here, since the loop indexes config.rules by the expected
  // count.
  ASSERT_EQ(expected_rules.size(), config.rules.size());
  for (std::size_t i = 0; i < expected_rules.size(); ++i)
    EXPECT_EQ(expected_rules[i], config.rules[i])
        << "rule " << i << ": " << sim::NetRuleText(config.rules[i]);
  // Turning the pairs into a map makes the order of the values irrelevant, while the comparison
  // still fails on a missing or an extra name.
  const std::map<std::string, std::uint32_t> values(config.values.begin(), config.values.end());
  const std::map<std::string, std::uint32_t> expected = {
      {"HisecPeriod", 300}, {"IcmpDelta", 50}, {"Mode", 4},      {"NumPorts", 90},   {"NumTcp", 50},
      {"NumUdp", 50},       {"NumZombies", 5}, {"Options", 6},   {"SynDelta", 30},   {"ThIcmp", 80},
      {"ThSyn", 60},        {"ThUdp", 70},     {"UdpDelta", 40}, {"ZombiePeriod", 7}};
  EXPECT_EQ(expected, values);

  // A rule removed from the list is gone for the engine too.
  rules.erase(rules.begin());
  // Five rules are stored and four remain, so the old count of 5 covers the key that has to go.
  ASSERT_TRUE(RewriteNetRules(rules, 5));
  ASSERT_TRUE(device.ReloadConfig());
  config = stand_in.engines().net().LastConfig();
  EXPECT_EQ(4u, config.rule_count);
  // The rules behind the erased one move down a place: the ICMP rule, index 1 before, is now index
  // 0.
  EXPECT_EQ(std::vector<sim::NetRuleRecord>(expected_rules.begin() + 1, expected_rules.end()), config.rules);
}

}  // namespace
