// The firewall settings: defaults, the page text both ways, the NetCtrl and
// AppCtrl values, and the prompt-queue settings of the application object.
#include "core/config/firewall_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/util/registry_values.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

// Tests expect both keys to be absent at the start, unless they lay values there themselves.
// AppCtrl's presence matters: WriteAll fills it when it exists and doesn't create it.
const std::string kNetCtrlPath = std::string(kProductKey) + "\\NetCtrl";
const std::string kAppCtrlPath = std::string(kProductKey) + "\\AppCtrl";

// Sixteen fields: the SYN, UDP and ICMP thresholds, each followed by its delta, then NumPorts,
// ZombiePeriod, HisecPeriod, two option switches, MaxNum, MaxWait, ShowWindow, FailLowMem and one
// switch for the four prompt directions.
constexpr char kDefaultPageText[] = "50|20|50|20|50|20|50|5|120|1|0|20|60|0|1|1";

// Every DWORD value of a key by name; empty when the key is missing.
std::map<std::string, std::uint32_t> Dwords(const std::string& path) {
  std::map<std::string, std::uint32_t> values;
  RegKey key;
  if (RegKey::Open(RegRoot::kLocalMachine, path, platform::kKeyRead, &key) != platform::kSuccess)
    return values;
  std::string name;
  platform::RegType type = 0;
  std::vector<std::uint8_t> data;
  // A value of another type or size fails the test but doesn't stop the walk, so the map still
  // lists its name. The loop ends at the first index that gives no value.
  for (std::uint32_t i = 0; key.EnumValue(i, &name, &type, &data) == platform::kSuccess; ++i) {
    EXPECT_EQ(platform::kRegDword, type) << name;
    EXPECT_EQ(4u, data.size()) << name;
    values[name] = ReadRegDword(key, name, 0);
  }
  return values;
}

// The assertions return from this helper and not from the calling test, which runs on after a
// failed write.
void WriteDword(const std::string& path, const char* name, std::uint32_t value) {
  RegKey key;
  ASSERT_EQ(platform::kSuccess,
            RegKey::Create(RegRoot::kLocalMachine, path, platform::kKeyAllAccess, nullptr, &key, nullptr));
  ASSERT_EQ(platform::kSuccess, WriteRegDword(key, name, value));
}

class FirewallSettingsTest : public ::testing::Test {
 protected:
  // Counts the announcements.
  ConfigNotify Counting() {
    ConfigNotify notify;
    // The callbacks hold the fixture's address, so the settings object given them must not outlive
    // the test; the tests keep it as a local.
    notify.net_config_changed = [this] { ++net_reloads_; };
    notify.settings_changed = [this](std::int32_t kind) { settings_kinds_.push_back(kind); };
    return notify;
  }

  rlx_test::ScopedTempPrefix prefix_;
  CPromptQueueSettings prompt_;
  int net_reloads_ = 0;
  std::vector<std::int32_t> settings_kinds_;
};

TEST_F(FirewallSettingsTest, DefaultsAndTheirPageText) {
  CFirewallSettings settings(prompt_);
  EXPECT_EQ(kDefaultPageText, settings.ToPageText());
  EXPECT_EQ(5, settings.num_zombies);
  EXPECT_EQ(kNetModeNormal, settings.mode);
}

// The constructor gets prompt_ but must not push its own defaults into it, or opening a settings
// object would reset limits the application is already using.
TEST_F(FirewallSettingsTest, ConstructionLeavesThePromptQueueSettingsAlone) {
  prompt_.set_max_num(100);
  prompt_.set_max_wait(300);
  prompt_.set_max_app_wait(200);
  prompt_.set_show_window(true);
  CFirewallSettings settings(prompt_);
  EXPECT_EQ(100, prompt_.max_num());
  EXPECT_EQ(300, prompt_.max_wait());
  EXPECT_EQ(200, prompt_.max_app_wait());
  EXPECT_TRUE(prompt_.show_window());
}

TEST_F(FirewallSettingsTest, ApplyTakesEveryFieldAndWritesBothKeys) {
  // This also plants a value the settings don't own: Operating must still be 0 in the AppCtrl map
  // below, which shows that the write merges into the key instead of replacing its contents.
  WriteDword(kAppCtrlPath, "Operating", 0);  // AppCtrl exists after installation
  CFirewallSettings settings(prompt_, Counting());
  // The numbers differ from the defaults and mostly from each other, so two swapped fields would
  // show. The first argument selects the action: "1" applies the text.
  ASSERT_TRUE(settings.FromPageText("1", "51|21|52|22|53|23|54|6|121|1|1|30|90|1|0|1"));
  EXPECT_EQ(6, settings.options);
  EXPECT_EQ(30, prompt_.max_num());
  EXPECT_EQ(90, prompt_.max_wait());
  // The page has no field for this wait. It is derived as twice MaxWait, here 2 * 90 = 180.
  EXPECT_EQ(180, prompt_.max_app_wait());
  EXPECT_TRUE(prompt_.show_window());
  EXPECT_FALSE(settings.fail_low_mem);
  EXPECT_TRUE(settings.tcp_in && settings.tcp_out && settings.udp_in && settings.udp_out);
  EXPECT_EQ("51|21|52|22|53|23|54|6|121|1|1|30|90|1|0|1", settings.ToPageText());

  // NumTcp, NumUdp, NumZombies and Mode have no field in the page text, so they go out with the
  // object's current values, here the defaults. The whole map is compared, so an extra value fails
  // as well.
  const std::map<std::string, std::uint32_t> net = {
      {"HisecPeriod", 121}, {"IcmpDelta", 23}, {"Mode", 4},      {"NumPorts", 54},   {"NumTcp", 50},
      {"NumUdp", 50},       {"NumZombies", 5}, {"Options", 6},   {"SynDelta", 21},   {"ThIcmp", 53},
      {"ThSyn", 51},        {"ThUdp", 52},     {"UdpDelta", 22}, {"ZombiePeriod", 6}};
  EXPECT_EQ(net, Dwords(kNetCtrlPath));
  const std::map<std::string, std::uint32_t> app = {
      {"Operating", 0},  {"MaxNum", 30}, {"MaxWait", 90}, {"MaxAppWait", 180}, {"ShowWindow", 1},
      {"FailLowMem", 0}, {"TcpIn", 1},   {"TcpOut", 1},   {"UdpIn", 1},        {"UdpOut", 1}};
  EXPECT_EQ(app, Dwords(kAppCtrlPath));
  // One apply gives one announcement per key written, not one per value.
  EXPECT_EQ(1, net_reloads_);
  EXPECT_EQ(std::vector<std::int32_t>{0}, settings_kinds_);

  // What was written reads back into a fresh object and application object.
  CPromptQueueSettings other_prompt;
  CFirewallSettings other(other_prompt);
  other.ReadAll();
  EXPECT_EQ("51|21|52|22|53|23|54|6|121|1|1|30|90|1|0|1", other.ToPageText());
  EXPECT_EQ(180, other_prompt.max_app_wait());
}

TEST_F(FirewallSettingsTest, PromptSwitchesGoTogether) {
  CFirewallSettings settings(prompt_);
  ASSERT_TRUE(settings.FromPageText("1", "50|20|50|20|50|20|50|5|120|1|1|20|60|0|1|0"));
  EXPECT_FALSE(settings.tcp_in || settings.tcp_out || settings.udp_in || settings.udp_out);

  // The page text has a single field for the four switches, and it is 1 only if all four are on.
  // With tcp_in alone on, the last field stays 0.
  settings.tcp_in = true;  // as the Prompts page may leave them
  EXPECT_EQ("50|20|50|20|50|20|50|5|120|1|1|20|60|0|1|0", settings.ToPageText());
  EXPECT_FALSE(settings.all_four);
}

TEST_F(FirewallSettingsTest, PromptQueueValuesFromThePageAreHeldToTheirLimits) {
  struct Case {
    const char* max_num;
    const char* max_wait;
    std::int32_t num, wait, app_wait;
  };
  // MaxNum is held to 1..500 and MaxWait to 1..86400. The application wait is twice the held
  // MaxWait, itself capped at 600: 300 gives 600, while 86400 would give 172800 and ends at 600.
  // The last row doesn't fit in 32 bits and must land on the upper limits, not wrap around.
  const Case cases[] = {
      {"0", "0", 1, 1, 2},
      {"-5", "-5", 1, 1, 2},
      {"500", "300", 500, 300, 600},
      {"501", "86401", 500, 86400, 600},
      {"99999999999", "99999999999", 500, 86400, 600},
  };
  for (const Case& c : cases) {
    CFirewallSettings settings(prompt_);
    const std::string text =
        std::string("50|20|50|20|50|20|50|5|120|1|1|") + c.max_num + "|" + c.max_wait + "|0|1|1";
    ASSERT_TRUE(settings.FromPageText("1", text));
    EXPECT_EQ(c.num, prompt_.max_num()) << text;
    EXPECT_EQ(c.wait, prompt_.max_wait()) << text;
    EXPECT_EQ(c.app_wait, prompt_.max_app_wait()) << text;
  }
}

TEST_F(FirewallSettingsTest, AShortPageTextChangesAndWritesNothing) {
  WriteDword(kAppCtrlPath, "MaxNum", 77);
  prompt_.set_max_num(77);
  CFirewallSettings settings(prompt_, Counting());
  // The last text has fifteen fields, one short of the sixteen needed. Its 9s would show in the
  // page text or the keys if fields were applied before the count was checked.
  for (const char* text : {"", "1|2|3", "9|9|9|9|9|9|9|9|9|1|1|9|9|1|1"}) {
    EXPECT_FALSE(settings.FromPageText("1", text)) << text;
  }
  // The 77 comes from prompt_: the page text takes the queue values from the application object,
  // not from a copy in the settings.
  EXPECT_EQ("50|20|50|20|50|20|50|5|120|1|0|77|60|0|1|1", settings.ToPageText());
  EXPECT_TRUE(Dwords(kNetCtrlPath).empty());
  EXPECT_EQ((std::map<std::string, std::uint32_t>{{"MaxNum", 77}}), Dwords(kAppCtrlPath));
  EXPECT_EQ(0, net_reloads_);
  EXPECT_TRUE(settings_kinds_.empty());
}

TEST_F(FirewallSettingsTest, SetToDefaultIsTheWayDefaultsReachTheApplicationObject) {
  WriteDword(kAppCtrlPath, "MaxNum", 77);
  prompt_.set_max_num(77);
  prompt_.set_max_wait(500);
  prompt_.set_max_app_wait(500);
  prompt_.set_show_window(true);
  CFirewallSettings settings(prompt_);
  settings.th_syn = 999;
  settings.mode = kNetModeClosed;
  settings.udp_in = false;
  // Action "2" needs no text: the same empty string is refused under "1". It resets the members,
  // pushes the queue defaults into prompt_ and writes both keys.
  ASSERT_TRUE(settings.FromPageText("2", ""));

  EXPECT_EQ(20, prompt_.max_num());
  EXPECT_EQ(60, prompt_.max_wait());
  EXPECT_EQ(120, prompt_.max_app_wait());
  EXPECT_FALSE(prompt_.show_window());
  EXPECT_EQ(kDefaultPageText, settings.ToPageText());
  const std::map<std::string, std::uint32_t> net = Dwords(kNetCtrlPath);
  EXPECT_EQ(50u, net.at("ThSyn"));
  EXPECT_EQ(4u, net.at("Mode"));
  EXPECT_EQ(50u, net.at("NumTcp"));
  EXPECT_EQ(50u, net.at("NumUdp"));
  EXPECT_EQ(5u, net.at("NumZombies"));
  const std::map<std::string, std::uint32_t> app = Dwords(kAppCtrlPath);
  EXPECT_EQ(20u, app.at("MaxNum"));
  EXPECT_EQ(120u, app.at("MaxAppWait"));
  EXPECT_EQ(1u, app.at("UdpIn"));
}

TEST_F(FirewallSettingsTest, ReadingKeepsCurrentValuesForMissingOnes) {
  WriteDword(kNetCtrlPath, "ThSyn", 77);
  // NumTcp is written out but not read back, so the member keeps 50 whatever the key holds.
  WriteDword(kNetCtrlPath, "NumTcp", 9);  // not read
  WriteDword(kAppCtrlPath, "MaxNum", 600);
  WriteDword(kAppCtrlPath, "TcpIn", 0);
  CFirewallSettings settings(prompt_);
  // Set to 9, not the default 5, to tell a kept member from one reset to its default.
  settings.zombie_period = 9;
  settings.ReadAll();
  EXPECT_EQ(77, settings.th_syn);
  EXPECT_EQ(50, settings.num_tcp);
  EXPECT_EQ(9, settings.zombie_period);
  EXPECT_EQ(500, prompt_.max_num()) << "held to the limit";
  EXPECT_EQ(120, prompt_.max_wait()) << "MaxWait missing";
  EXPECT_EQ(60, prompt_.max_app_wait()) << "MaxAppWait missing";
  // One stored 0 among the four direction values is enough to clear all_four; the other three are
  // missing here.
  EXPECT_FALSE(settings.tcp_in);
  EXPECT_FALSE(settings.all_four);
}

TEST_F(FirewallSettingsTest, WithoutAppCtrlOnlyNetCtrlIsWritten) {
  CFirewallSettings settings(prompt_, Counting());
  // A missing AppCtrl is not a failure: the call returns true, writes the fourteen NetCtrl values
  // and leaves out the settings announcement, since nothing of that kind was written.
  EXPECT_TRUE(settings.WriteAll());
  EXPECT_EQ(14u, Dwords(kNetCtrlPath).size());
  RegKey key;
  EXPECT_EQ(platform::kErrorFileNotFound,
            RegKey::Open(RegRoot::kLocalMachine, kAppCtrlPath, platform::kKeyRead, &key));
  EXPECT_EQ(1, net_reloads_);
  EXPECT_TRUE(settings_kinds_.empty());
}

TEST_F(FirewallSettingsTest, WriteModeWritesModeAlone) {
  CFirewallSettings settings(prompt_, Counting());
  // The flag decides whether the change is announced. NetCtrl doesn't exist yet, so this also
  // shows that the call creates the key and puts no other value in it.
  ASSERT_TRUE(settings.WriteMode(kNetModeOpen, false));
  EXPECT_EQ((std::map<std::string, std::uint32_t>{{"Mode", 2}}), Dwords(kNetCtrlPath));
  EXPECT_EQ(0, net_reloads_);
  ASSERT_TRUE(settings.WriteMode(kNetModeClosed, true));
  EXPECT_EQ(1u, Dwords(kNetCtrlPath).at("Mode"));
  EXPECT_EQ(1, net_reloads_);
}

}  // namespace
