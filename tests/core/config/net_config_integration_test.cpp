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
  notify.net_config_changed = [&device] { device.ReloadConfig(); };
  CFirewallSettings settings(prompt, notify);
  ASSERT_TRUE(settings.FromPageText("1", "60|30|70|40|80|50|90|7|300|1|1|20|60|0|1|1"));

  std::vector<CNetRule> rules(3);
  rules[1].protocol = kNetProtoIcmp;
  rules[2].protocol = kNetProtoIp;
  ASSERT_TRUE(RewriteNetRules(rules, 0));
  ASSERT_TRUE(device.ReloadConfig());

  sim::NetConfig config = stand_in.engines().net().LastConfig();
  EXPECT_TRUE(config.key_found);
  EXPECT_EQ(3u, config.rule_count);
  const std::map<std::string, std::uint32_t> values(config.values.begin(), config.values.end());
  const std::map<std::string, std::uint32_t> expected = {
      {"HisecPeriod", 300}, {"IcmpDelta", 50}, {"Mode", 4},      {"NumPorts", 90},   {"NumTcp", 50},
      {"NumUdp", 50},       {"NumZombies", 5}, {"Options", 6},   {"SynDelta", 30},   {"ThIcmp", 80},
      {"ThSyn", 60},        {"ThUdp", 70},     {"UdpDelta", 40}, {"ZombiePeriod", 7}};
  EXPECT_EQ(expected, values);

  // A rule removed from the list is gone for the engine too.
  rules.pop_back();
  ASSERT_TRUE(RewriteNetRules(rules, 3));
  ASSERT_TRUE(device.ReloadConfig());
  EXPECT_EQ(2u, stand_in.engines().net().LastConfig().rule_count);
}

}  // namespace
