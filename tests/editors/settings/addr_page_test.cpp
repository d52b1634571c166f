// The IP Addresses page: OK writes the switch and both lists back as they
// were, the switch disables the address side only, zones that the zone
// dialog stored survive a cancelled sheet, and an edited zone's range
// reaches every rule and address that names it.
#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "core/config/net_rules_store.h"
#include "core/util/registry_values.h"
#include "tests/editors/settings/settings_fixture.h"

namespace rlx_test {
namespace {

// Seeds the registry with zones, addresses and a switch, runs the settings sheet at its address
// page, then reads the stores back to see what OK or Cancel left there. SetUp makes the seed, Open
// runs a test body while the sheet is up, and the Stored helpers read the registry afresh, so
// checks after Open see what was written and not what the page holds. Tests pick rows by number
// and so depend on the order of the seeded lists. The zone dialog is replaced by a callback that
// writes to the zone store itself, before the sheet is closed.
constexpr int kAddresses = 2;
constexpr std::uint32_t kOffice = 0x0A000000;    // 10.0.0.0
constexpr std::uint32_t kMoved = 0x0A010000;     // 10.1.0.0

std::vector<CZone> StoredZones() {
  std::vector<CZone> zones;
  ReadZones(&zones);
  return zones;
}

// Flattens each zone to text, so that two lists can be compared whole and a failure prints
// readable values. Addresses appear as plain decimals: the seeded office zone becomes "office
// 167772160-167772415".
std::vector<std::string> ZoneTexts(const std::vector<CZone>& zones) {
  std::vector<std::string> texts;
  for (const CZone& zone : zones) texts.push_back(zone.name + " " + std::to_string(zone.start) + "-" + std::to_string(zone.end));
  return texts;
}

std::vector<std::string> StoredZoneNames() {
  std::vector<std::string> names;
  for (const CZone& zone : StoredZones()) names.push_back(zone.name);
  return names;
}

std::vector<CAddrSpec> StoredAddresses() {
  std::vector<CAddrSpec> list;
  int count = 0;
  LoadAddrList(&list, &count);
  return list;
}

// 99 stands for a missing key as well as a missing value, so neither can pass for the 0 or 1 that
// the tests expect.
std::uint32_t StoredLimit() {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAddrsKey, platform::kKeyRead, &key) !=
      platform::kSuccess)
    return 99;
  return ReadRegDword(key, "Limit", 99);
}

class AddrPageTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    std::vector<CZone> zones = {{"home", 0xC0A80100, 0xC0A801FF}, {"office", kOffice, kOffice + 255}};
    ASSERT_TRUE(WriteZones(zones, 0));
    std::vector<CAddrSpec> addresses(3);
    addresses[0].SetSingle(0x0A000001);
    addresses[1].SetRange(0x0A000002, 0x0A000009);
    addresses[2].SetZone("office");
    ASSERT_TRUE(SaveAddrList(addresses, 0));
    platform::RegKey key;
    ASSERT_EQ(platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAddrsKey, platform::kKeyWrite, nullptr,
                                       &key, nullptr),
              platform::kSuccess);
    // With 1 the address list is in force and its controls can be used; choosing IDC_PERMIT_ALL
    // and OK turns the value into 0.
    WriteRegDword(key, "Limit", 1);
  }

  // The zone dialog as it behaves: `change` edits the zone, which is then
  // stored as a new entry of the zone store.
  ZoneEditor StoringZoneEditor(std::function<void(CZone&)> change) {
    // `change` is captured by value because the returned editor is called long after this function
    // has ended.
    return [change](CZone& zone, ui::Window*) {
      change(zone);
      std::vector<CZone> zones = StoredZones();
      // The count has to be taken before the push: WriteZones is told how many entries the store
      // held until now. With home and office stored it gets three zones and the count 2.
      const int count = static_cast<int>(zones.size());
      zones.push_back(zone);
      return WriteZones(zones, count);
    };
  }
  // The sheet lives only for this call, so whatever a test checks afterwards has to come from the
  // registry. Tests that never open the zone dialog pass an empty editor.
  void Open(ZoneEditor editor, const std::function<void(CSettingsSheet&)>& inside) {
    CSettingsSheet sheet(external_, RecordingNotify(), std::move(editor));
    RunSheet(sheet, kAddresses, [&] { inside(sheet); });
  }
};

TEST_F(AddrPageTest, OkWritesTheSwitchAndBothListsBackUnchanged) {
  // Both snapshots are taken through the readers before the sheet opens, so the later comparison
  // is between two reads of the store and not between a read and the values SetUp built.
  const std::vector<CAddrSpec> addresses = StoredAddresses();
  const std::vector<std::string> zones = ZoneTexts(StoredZones());
  Open({}, [&](CSettingsSheet& sheet) {
    CPropAddr& page = sheet.addresses();
    EXPECT_EQ(Rows(page, CPropAddr::IDC_ADDR_LIST), 3);
    EXPECT_EQ(Cell(page, CPropAddr::IDC_ADDR_LIST, 1, 0), "range");
    EXPECT_EQ(Cell(page, CPropAddr::IDC_ADDR_LIST, 1, 2), "10.0.0.9");
    EXPECT_EQ(Cell(page, CPropAddr::IDC_ADDR_LIST, 2, 1), "office");
    EXPECT_EQ(Cell(page, CPropAddr::IDC_ZONE_LIST, 1, 2), "10.0.0.255");
    // Apply is expected to be enabled although nothing was edited here, so OK really writes this
    // page and the test covers a full round trip.
    EXPECT_TRUE(sheet.sheet().apply_enabled());
    Click(sheet.sheet(), ui::kIdOk);
  });
  EXPECT_EQ(StoredLimit(), 1u);
  EXPECT_EQ(StoredAddresses(), addresses);
  EXPECT_EQ(ZoneTexts(StoredZones()), zones);
  EXPECT_EQ(announced_, (std::vector<std::string>{"settings 1", "wake"}));
}

TEST_F(AddrPageTest, PermitAllDisablesTheAddressesOnlyAndDeleteRemovesTheSelectedOnes) {
  Open({}, [&](CSettingsSheet& sheet) {
    CPropAddr& page = sheet.addresses();
    Click(page, CPropAddr::IDC_PERMIT_ALL);
    for (int id : {CPropAddr::IDC_ADDR_LIST, CPropAddr::IDC_ADD_IP, CPropAddr::IDC_EDIT_IP, CPropAddr::IDC_DELETE_IP})
      EXPECT_FALSE(Enabled(page, id)) << id;
    SelectRows(page, CPropAddr::IDC_ZONE_LIST, {1});
    EXPECT_TRUE(Enabled(page, CPropAddr::IDC_EDIT_ZONE));
    EXPECT_TRUE(Enabled(page, CPropAddr::IDC_DELETE_ZONE));
    Click(page, CPropAddr::IDC_PERMIT_ONLY);
    EXPECT_TRUE(Enabled(page, CPropAddr::IDC_ADD_IP));
    // Editing needs a single row, while deleting takes the whole selection: rows 0 and 2 go, and
    // the range in row 1 stays.
    SelectRows(page, CPropAddr::IDC_ADDR_LIST, {0, 2});
    EXPECT_FALSE(Enabled(page, CPropAddr::IDC_EDIT_IP));
    Click(page, CPropAddr::IDC_DELETE_IP);
    // The switch is turned back before OK to show that a disabled list is still stored with its
    // deletions, not emptied or skipped.
    Click(page, CPropAddr::IDC_PERMIT_ALL);
    Click(sheet.sheet(), ui::kIdOk);
  });
  EXPECT_EQ(StoredLimit(), 0u);
  const std::vector<CAddrSpec> left = StoredAddresses();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].kind, kAddrRange);
}

TEST_F(AddrPageTest, ZonesTheDialogStoredOutliveACancelledSheet) {
  struct Case {
    const char* what;
    int button;
    int ending;
    std::vector<std::string> stored;
  };
  // The dialog has already stored home, office and lab when the sheet ends. Cancel leaves that as
  // it is. After a rename, OK writes the page's own two rows, home and lab, and the office entry
  // goes; without OK both names remain.
  const Case cases[] = {
      {"added, cancelled", CPropAddr::IDC_ADD_ZONE, ui::kIdCancel, {"home", "office", "lab"}},
      {"renamed, applied", CPropAddr::IDC_EDIT_ZONE, ui::kIdOk, {"home", "lab"}},
      {"renamed, cancelled", CPropAddr::IDC_EDIT_ZONE, ui::kIdCancel, {"home", "office", "lab"}},
  };
  for (const Case& c : cases) {
    {
      std::vector<CZone> zones = {{"home", 0xC0A80100, 0xC0A801FF}, {"office", kOffice, kOffice + 255}};
      // The cases share one registry. The count 3 covers the most entries a case can leave behind,
      // so a leftover lab does not show up as an extra row in the next case.
      ASSERT_TRUE(WriteZones(zones, 3));
    }
    Open(StoringZoneEditor([](CZone& zone) { zone.name = "lab"; }), [&](CSettingsSheet& sheet) {
      CPropAddr& page = sheet.addresses();
      SelectRows(page, CPropAddr::IDC_ZONE_LIST, {1});
      Click(page, c.button);
      EXPECT_EQ(Rows(page, CPropAddr::IDC_ZONE_LIST), c.button == CPropAddr::IDC_ADD_ZONE ? 3 : 2) << c.what;
      // Adding a zone is expected to mark the Applications page modified at once, before any
      // Apply; renaming one is not.
      EXPECT_EQ(sheet.apps().is_modified(), c.button == CPropAddr::IDC_ADD_ZONE) << c.what;
      Click(sheet.sheet(), c.ending);
    });
    EXPECT_EQ(StoredZoneNames(), c.stored) << c.what;
  }
}

// Mend: an edited zone's range reaches the application rules, the address
// list and the network rules that name it, once the page applies.
TEST_F(AddrPageTest, AnEditedZoneRangeReachesEverythingThatNamesIt) {
  {
    // Together with address row 2 from SetUp, these two records give the office zone three users
    // in three separate stores.
    std::vector<CAppRule> rules(1);
    rules[0].filename = "C:\\Office\\client.exe";
    rules[0].address.SetZone("office");
    ASSERT_TRUE(WriteAppRules(rules, 0));
    std::vector<CNetRule> net(1);
    net[0].protocol = kNetProtoTcp;
    net[0].addresses.destination.SetZone("office");
    ASSERT_TRUE(RewriteNetRules(net, 0));
  }
  Open(StoringZoneEditor([](CZone& zone) {
         zone.start = kMoved;
         zone.end = kMoved + 255;
       }),
       [&](CSettingsSheet& sheet) {
         CPropAddr& page = sheet.addresses();
         SelectRows(page, CPropAddr::IDC_ZONE_LIST, {1});
         Click(page, CPropAddr::IDC_EDIT_ZONE);
         Click(sheet.sheet(), ui::kIdOk);
       });
  std::vector<CAppRule> rules;
  int key_count = 0;
  ASSERT_TRUE(ReadAppRules(&rules, &key_count));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].address.start, kMoved);
  EXPECT_EQ(rules[0].address.end, kMoved + 255);
  const std::vector<CAddrSpec> addresses = StoredAddresses();
  ASSERT_EQ(addresses.size(), 3u);
  EXPECT_EQ(addresses[2].zone_name, "office");
  {
    // The reader leaves a zone entry's range to the resolver: look at it.
    platform::RegKey entry;
    // Entries are subkeys named by their index, so "2" is the third address, the one that names
    // office.
    ASSERT_EQ(platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAddrsKey + "\\2", platform::kKeyRead, &entry),
              platform::kSuccess);
    EXPECT_EQ(ReadRegString(entry, "Start", ""), "10.1.0.0");
    EXPECT_EQ(ReadRegString(entry, "End", ""), "10.1.0.255");
  }
  std::vector<CNetRule> net;
  ASSERT_TRUE(ReadNetRules(&net));
  ASSERT_EQ(net.size(), 1u);
  EXPECT_EQ(net[0].addresses.destination.start, kMoved);
  EXPECT_EQ(net[0].addresses.destination.end, kMoved + 255);
  // Only the presence of the "net" notice matters here, not its place among the other
  // announcements.
  EXPECT_NE(std::find(announced_.begin(), announced_.end(), "net"), announced_.end());
  // The dialog left three entries, home and office with its old and its new range; the page's OK
  // brings the store back to its two rows.
  EXPECT_EQ(StoredZones().size(), 2u);
}

}  // namespace
}  // namespace rlx_test
