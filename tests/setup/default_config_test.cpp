// The default configuration of an install and the learning-state reset.
#include "setup/default_config.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/config/config_keys.h"
#include "core/config/net_rules_store.h"
#include "core/config/zones.h"
#include "core/util/registry_values.h"
#include "platform/net/net_tables.h"
#include "tests/setup/registry_view.h"
#include "tests/support/temp_prefix.h"

namespace {

using setup_test::Dword;
using setup_test::KeyValues;
using setup_test::Sz;
using setup_test::ValuesOf;

// The tests put registry values or fake network adapters into a temporary prefix, call the setup
// functions, and compare what those stored with literal expectations. Whether defaults are written
// depends on the completion mark that MarkInstallComplete leaves, not on which configuration keys
// exist. The adapter tests swap in fake network tables and check how addresses and masks become
// zones. SetDword creates the key when it is missing, so a test can build a partial configuration
// before the call it checks.
void SetDword(const std::string& path, const char* name, std::uint32_t value) {
  platform::RegKey key;
  ASSERT_EQ(platform::kSuccess, platform::RegKey::Create(platform::RegRoot::kLocalMachine, path,
                                                          platform::kKeyWrite, nullptr, &key, nullptr));
  WriteRegDword(key, name, value);
}

class DefaultConfigTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so values that one test stores are not there
  // for the next.
  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(DefaultConfigTest, AFreshMachineGetsTheDefaults) {
  ASSERT_TRUE(WriteDefaultSettings());
  // The whole key is compared, so a default that is added, dropped or renamed fails here as well
  // as one with another number. Subkeys are not part of the result and are checked on their own
  // below.
  EXPECT_EQ((KeyValues{{"FailLowMem", Dword(1)},
                       {"MaxNum", Dword(20)},
                       {"MaxWait", Dword(60)},
                       {"MaxAppWait", Dword(120)},
                       {"LearnMode", Dword(1)},
                       {"LearnStep", Dword(6)},
                       {"Mode", Dword(1)},
                       {"TcpIn", Dword(1)},
                       {"TcpOut", Dword(1)},
                       {"UdpIn", Dword(1)},
                       {"UdpOut", Dword(1)}}),
            ValuesOf(kAppCtrlKey));
  for (const char* list : {"\\Addrs", "\\Ports"})
    EXPECT_EQ((KeyValues{{"Num", Dword(0)}, {"Limit", Dword(0)}}), ValuesOf(kAppCtrlKey + list)) << list;
  EXPECT_EQ((KeyValues{{"HisecPeriod", Dword(120)},
                       {"ZombiePeriod", Dword(5)},
                       {"Options", Dword(2)},
                       {"ThSyn", Dword(50)},
                       {"ThUdp", Dword(50)},
                       {"ThIcmp", Dword(50)},
                       {"SynDelta", Dword(20)},
                       {"UdpDelta", Dword(20)},
                       {"IcmpDelta", Dword(20)},
                       {"NumPorts", Dword(50)},
                       {"NumTcp", Dword(50)},
                       {"NumUdp", Dword(50)},
                       {"NumZombies", Dword(5)},
                       {"Mode", Dword(4)}}),
            ValuesOf(kNetCtrlKey));

  const std::string rules = kNetCtrlKey + "\\Rules";
  // Num has to agree with the numbered subkeys: 2 means that the rules lie under "0" and "1".
  EXPECT_EQ(Dword(2), ValuesOf(rules)["Num"]);
  // Indexed by rule number: rule 0 has action 1 and direction 1, rule 1 has action 2 and direction
  // 2. The remaining values are the same for both rules.
  const std::uint32_t actions[] = {1, 2};
  const std::uint32_t directions[] = {1, 2};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    KeyValues rule = ValuesOf(rules + "\\" + std::to_string(i));
    EXPECT_EQ(Dword(actions[i]), rule["Action"]);
    EXPECT_EQ(Dword(directions[i]), rule["Direction"]);
    EXPECT_EQ(Dword(1), rule["Protocol"]);
    EXPECT_EQ(Dword(0), rule["IpProto"]);
    EXPECT_EQ(Dword(127), rule["Days"]);
    for (const char* time : {"StartHour", "StartMinute", "StopHour", "StopMinute"}) EXPECT_EQ(Dword(0), rule[time]);
    KeyValues addr = ValuesOf(rules + "\\" + std::to_string(i) + "\\Addr");
    EXPECT_EQ(Dword(8), addr["SourceType"]);
    EXPECT_EQ(Dword(8), addr["DestinationType"]);
    EXPECT_EQ(Dword(0), addr["NegationSource"]);
    EXPECT_EQ(Dword(0), addr["NegationDestination"]);
    // Start and end together span the whole IPv4 range on both sides, so neither default rule is
    // narrowed by address.
    EXPECT_EQ(Sz("0.0.0.0"), addr["SourceStart"]);
    EXPECT_EQ(Sz("0.0.0.0"), addr["DestinationStart"]);
    EXPECT_EQ(Sz("255.255.255.255"), addr["SourceEnd"]);
    EXPECT_EQ(Sz("255.255.255.255"), addr["DestinationEnd"]);
  }
  // The defaults store no zones; those come later, from AddZone or CreateAdapterZones.
  EXPECT_FALSE(setup_test::KeyExists(kAppCtrlKey + "\\Zones"));
}

TEST_F(DefaultConfigTest, AConfigurationThatAnInstallCompletedKeepsItsValues) {
  // 7 and 99 differ from the defaults 20 and 50, so an overwrite would show.
  SetDword(kAppCtrlKey, "MaxNum", 7);
  SetDword(kNetCtrlKey, "ThSyn", 99);
  MarkInstallComplete();
  EXPECT_EQ((KeyValues{{kInstallCompleteValue, Dword(1)}}), ValuesOf(kProductKey));
  EXPECT_FALSE(WriteDefaultSettings());
  // Comparing the whole key shows that MaxNum survived and also that no missing default was filled
  // in beside it.
  EXPECT_EQ((KeyValues{{"MaxNum", Dword(7)}}), ValuesOf(kAppCtrlKey));
  EXPECT_EQ((KeyValues{{"ThSyn", Dword(99)}}), ValuesOf(kNetCtrlKey));
  EXPECT_FALSE(setup_test::KeyExists(kNetCtrlKey + "\\Rules"));
}

// Both keys, but no install completed them (one killed while it wrote the
// defaults, say): the defaults are written whole.
TEST_F(DefaultConfigTest, AConfigurationThatNoInstallCompletedGetsTheDefaults) {
  SetDword(kAppCtrlKey, "MaxNum", 7);
  SetDword(kNetCtrlKey, "ThSyn", 99);
  // The stored values are those of the test before; the absent mark is the only difference, and it
  // turns the result from false to true.
  EXPECT_FALSE(IsInstallComplete());
  EXPECT_TRUE(WriteDefaultSettings());
  EXPECT_EQ(Dword(20), ValuesOf(kAppCtrlKey)["MaxNum"]);
  EXPECT_EQ(Dword(50), ValuesOf(kNetCtrlKey)["ThSyn"]);
  std::vector<CNetRule> rules;
  // Reading through the rule store shows that the written rules can also be loaded, not just that
  // their keys exist.
  ASSERT_TRUE(ReadNetRules(&rules));
  EXPECT_EQ(2u, rules.size());
}

TEST_F(DefaultConfigTest, HalfAConfigurationIsCompleted) {
  // Only the network key exists before the call, so the application key has to be created from
  // nothing.
  SetDword(kNetCtrlKey, "ThSyn", 99);
  EXPECT_TRUE(WriteDefaultSettings());
  EXPECT_EQ(Dword(20), ValuesOf(kAppCtrlKey)["MaxNum"]);
  std::vector<CNetRule> rules;
  ASSERT_TRUE(ReadNetRules(&rules));
  EXPECT_EQ(2u, rules.size());
}

TEST_F(DefaultConfigTest, TheLearningStateIsReset) {
  // The defaults set Mode and LearnMode to 1 and LearnStep to 6, so the zeros below can only come
  // from the reset. MaxNum keeps its 20, which shows that the rest of the key is left alone.
  ASSERT_TRUE(WriteDefaultSettings());
  ResetLearnMode();
  KeyValues app_ctrl = ValuesOf(kAppCtrlKey);
  EXPECT_EQ(Dword(0), app_ctrl["Mode"]);
  EXPECT_EQ(Dword(0), app_ctrl["LearnMode"]);
  EXPECT_EQ(Dword(0), app_ctrl["LearnStep"]);
  EXPECT_EQ(Dword(20), app_ctrl["MaxNum"]);
}

TEST_F(DefaultConfigTest, ZonesAreAppendedAfterTheStoredOnes) {
  std::vector<CZone> zones = {{"Office", 0x0A000000, 0x0AFFFFFF}};
  ASSERT_TRUE(WriteZones(zones, 0));
  ASSERT_TRUE(AddZone(0xC0A80100, 0xC0A801FF, "Local Area Network "));
  // The vector still holds Office when it is passed in. A size of 2, not 3, shows that ReadZones
  // replaces the contents instead of adding to them.
  ASSERT_TRUE(ReadZones(&zones));
  ASSERT_EQ(2u, zones.size());
  EXPECT_EQ("Local Area Network ", zones[1].name);
  EXPECT_EQ(0xC0A80100u, zones[1].start);
  EXPECT_EQ(0xC0A801FFu, zones[1].end);
}

class AdapterZonesTest : public DefaultConfigTest {
 protected:
  // Tests add adapters in rising index order, so the expected zone order is the same by index and
  // by insertion. The name, such as "if1", never appears in an expected zone: zone names follow
  // the adapter type.
  void AddAdapter(std::uint32_t index, std::uint32_t type, std::uint32_t address, std::uint32_t mask) {
    platform::NetAdapter adapter;
    adapter.index = index;
    adapter.name = adapter.description = "if" + std::to_string(index);
    adapter.type = type;
    adapter.address = address;
    adapter.mask = mask;
    net_.AddAdapter(adapter);
  }
  std::vector<CZone> Zones() {
    std::vector<CZone> zones;
    ReadZones(&zones);
    return zones;
  }
  // The default zone is stored by name, not by position. The result is empty when no default was
  // stored.
  std::string DefaultZone() {
    return ReadHklmString("DefaultZone", kAppCtrlKey);
  }

  // Must be declared before scoped_net_, which refers to it: members are destroyed in reverse
  // order, so the scope ends while the fake tables still exist.
  platform::FakeNetTables net_;
  platform::ScopedNetTables scoped_net_{net_};
};

// Both bounds belong to the zone. The name is added to the messages because a failure is reported
// at these lines, not at the caller's.
void ExpectZone(const CZone& zone, const std::string& name, std::uint32_t start, std::uint32_t end) {
  EXPECT_EQ(name, zone.name);
  EXPECT_EQ(start, zone.start) << name;
  EXPECT_EQ(end, zone.end) << name;
}

TEST_F(AdapterZonesTest, OneZonePerAdapterAndTheFirstLocalOneIsTheDefault) {
  ASSERT_TRUE(WriteDefaultSettings());
  AddAdapter(1, platform::kAdapterTypeEthernet, 0xC0A8010A, 0xFFFFFF00);  // 192.168.1.10/24
  AddAdapter(2, platform::kAdapterTypePpp, 0x52010203, 0xFFFFFFFF);      // 82.1.2.3
  AddAdapter(3, platform::kAdapterTypeEthernet, 0x0A000005, 0xFF000000);  // 10.0.0.5/8
  CreateAdapterZones();

  std::vector<CZone> zones = Zones();
  ASSERT_EQ(3u, zones.size());
  ExpectZone(zones[0], "Local Area Network ", 0xC0A80100, 0xC0A801FF);
  ExpectZone(zones[1], "Internet ", 0x52000000, 0x52FFFFFF);
  ExpectZone(zones[2], "Local Area Network 2", 0x0A000000, 0x0AFFFFFF);
  EXPECT_EQ("Local Area Network ", DefaultZone());
}

// Adapters that are not connected (no address), and one whose mask would
// open its range to every address, come first: none of them gives a zone
// that trusts everything, none becomes the default, none takes a number.
TEST_F(AdapterZonesTest, AnAdapterWithoutAnAddressGivesNoZoneAndTakesNoNumber) {
  ASSERT_TRUE(WriteDefaultSettings());
  AddAdapter(1, platform::kAdapterTypeEthernet, 0, 0);                    // down, no address
  AddAdapter(2, platform::kAdapterTypePpp, 0, 0);                         // dial-up, not connected
  AddAdapter(3, platform::kAdapterTypeEthernet, 0x0A000009, 0);           // 10.0.0.9/0
  AddAdapter(4, platform::kAdapterTypeEthernet, 0xC0A8010A, 0xFFFFFF00);  // 192.168.1.10/24
  AddAdapter(5, platform::kAdapterTypeSlip, 0x52010203, 0xFFFFFFFF);      // 82.1.2.3
  AddAdapter(6, platform::kAdapterTypeEthernet, 0x0A000005, 0xFF000000);  // 10.0.0.5/8
  CreateAdapterZones();

  std::vector<CZone> zones = Zones();
  ASSERT_EQ(3u, zones.size());
  // The same three zones as in the test before, now from adapters 4, 5 and 6.
  ExpectZone(zones[0], "Local Area Network ", 0xC0A80100, 0xC0A801FF);
  ExpectZone(zones[1], "Internet ", 0x52000000, 0x52FFFFFF);
  ExpectZone(zones[2], "Local Area Network 2", 0x0A000000, 0x0AFFFFFF);
  EXPECT_EQ("Local Area Network ", DefaultZone());
}

TEST_F(AdapterZonesTest, WithoutAConnectedAdapterThereIsNoZoneAndNoDefault) {
  ASSERT_TRUE(WriteDefaultSettings());
  AddAdapter(1, platform::kAdapterTypeEthernet, 0, 0);
  CreateAdapterZones();
  EXPECT_TRUE(Zones().empty());
  EXPECT_EQ("", DefaultZone());
}

TEST_F(AdapterZonesTest, ASecondInstallAddsNoZoneTwice) {
  ASSERT_TRUE(WriteDefaultSettings());
  // Same range as the first adapter's but another name, so a match has to be made by range.
  std::vector<CZone> own = {{"Home", 0xC0A80100, 0xC0A801FF}};
  ASSERT_TRUE(WriteZones(own, 0));
  AddAdapter(1, platform::kAdapterTypeEthernet, 0xC0A8010A, 0xFFFFFF00);
  AddAdapter(2, platform::kAdapterTypeSlip, 0x52010203, 0xFFFFFFFF);
  CreateAdapterZones();
  CreateAdapterZones();

  std::vector<CZone> zones = Zones();
  // Without the check for stored ranges there would be five zones: the user's own and two from
  // each call.
  ASSERT_EQ(2u, zones.size());
  ExpectZone(zones[0], "Home", 0xC0A80100, 0xC0A801FF);
  ExpectZone(zones[1], "Internet ", 0x52000000, 0x52FFFFFF);
  // The adapter's zone is the stored one, so the default zone names it.
  EXPECT_EQ("Home", DefaultZone());
}

}  // namespace
