// The Settings sheet against the stand-in engines running in this process:
// Apply tells the application engine through the engine link, and the
// network engine's reload reads the rules with an edited zone's new range.
#include <algorithm>
#include <sstream>

#include "core/config/net_rules_store.h"
#include "core/engine/engine_link.h"
#include "core/monitor/connection_table.h"
#include "core/wire/network_engine_device.h"
#include "tests/editors/settings/settings_fixture.h"
#include "tests/support/stand_in_engines.h"

namespace rlx_test {
namespace {

constexpr int kAddresses = 2;
constexpr std::uint32_t kOffice = 0x0A000000;  // 10.0.0.0
constexpr std::uint32_t kMoved = 0x0A010000;   // 10.1.0.0

class SettingsEnginesTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ASSERT_TRUE(device_.IsOpen());
    EngineLinkSetup setup;
    setup.main_window = owner_.hwnd();
    setup.connections = &connections_;
    ASSERT_EQ(ConnectEngine(setup), kEngineConnected);
  }
  void TearDown() override {
    ShutdownEngineLink();
    SettingsTest::TearDown();
  }

  // What the console's Settings command hands the sheet, with this test's
  // own device for the network engine.
  ConfigNotify EngineNotify() {
    ConfigNotify notify;
    notify.settings_changed = [](std::int32_t kind) { NotifySettingsChanged(kind); };
    notify.net_config_changed = [this] { device_.ReloadConfig(); };
    return notify;
  }

  // Waits (bounded by dispatches) until the application engine has
  // received the command line `line`.
  bool Received(const std::string& line) {
    return ui::RunLoopForTest(
        [&] {
          std::istringstream answer(stand_in_.engines().Execute("commands"));
          for (std::string got; std::getline(answer, got);)
            if (got == line) return true;
          return false;
        },
        20000);
  }

  ScopedStandInEngines stand_in_;
  CConnectionTable connections_;
  CInspectDevice device_{kInspectDeviceName};
};

TEST_F(SettingsEnginesTest, ApplyTellsBothEnginesAndTheNetworkEngineReadsTheEditedZone) {
  std::vector<CZone> office = {{"office", kOffice, kOffice + 255}};
  ASSERT_TRUE(WriteZones(office, 0));
  std::vector<CNetRule> net(1);
  net[0].protocol = kNetProtoTcp;
  net[0].addresses.destination.SetZone("office");
  ASSERT_TRUE(RewriteNetRules(net, 0));
  stand_in_.engines().Execute("clear");
  const std::uint32_t reloads = stand_in_.engines().net().Reloads();

  // The zone dialog as it behaves: it stores the edited zone itself.
  ZoneEditor editor = [](CZone& zone, ui::Window*) {
    zone.start = kMoved;
    zone.end = kMoved + 255;
    std::vector<CZone> zones;
    ReadZones(&zones);
    const int count = static_cast<int>(zones.size());
    zones.push_back(zone);
    return WriteZones(zones, count);
  };
  CSettingsSheet sheet(external_, EngineNotify(), editor);
  RunSheet(sheet, kAddresses, [&] {
    CPropAddr& page = sheet.addresses();
    SelectRows(page, CPropAddr::IDC_ZONE_LIST, {0});
    Click(page, CPropAddr::IDC_EDIT_ZONE);
    Click(sheet.sheet(), ui::kIdApplyNow);
    EXPECT_TRUE(Received("settings lists=1"));
    EXPECT_GT(stand_in_.engines().net().Reloads(), reloads);
    const sim::NetConfig config = stand_in_.engines().net().LastConfig();
    ASSERT_EQ(config.rules.size(), 1u);
    EXPECT_EQ(config.rules[0].destination.zone, "office");
    EXPECT_EQ(config.rules[0].destination.start, kMoved);
    EXPECT_EQ(config.rules[0].destination.end, kMoved + 255);
    Click(sheet.sheet(), ui::kIdCancel);
  });
}

}  // namespace
}  // namespace rlx_test
