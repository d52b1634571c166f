// The zone store under AppCtrl\Zones and the zone sort order.
#include "core/config/zones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/config/config_keys.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "tests/core/ip_test_util.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

using rlx_test::Ip;

// The tests write zones with WriteZones and then check them two ways: by opening the registry keys
// directly, which pins the stored layout, and by reading them back with ReadZones.
class ZonesTest : public ::testing::Test {
 protected:
  // For tests that expect the list to exist. A failed read is recorded but does not stop the test,
  // so callers that index the result check its size or names first.
  std::vector<CZone> Read() {
    std::vector<CZone> zones;
    EXPECT_TRUE(ReadZones(&zones));
    return zones;
  }
  static std::vector<std::string> Names(const std::vector<CZone>& zones) {
    std::vector<std::string> names;
    for (const CZone& zone : zones) names.push_back(zone.name);
    return names;
  }

  // gtest builds a new fixture for each test, so each one gets its own prefix.
  // MissingKeyReadsAsNoZones depends on this: no key may be left over from another test.
  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(ZonesTest, MissingKeyReadsAsNoZones) {
  // Starts with one zone in the vector, so the check below shows that a failed read clears the
  // caller's old content.
  std::vector<CZone> zones = {CZone{}};
  EXPECT_FALSE(ReadZones(&zones));
  EXPECT_TRUE(zones.empty());
  // Reading must not create the key as a side effect.
  RegKey key;
  EXPECT_EQ(RegKey::Open(RegRoot::kLocalMachine, kZonesKey, platform::kKeyRead, &key),
            platform::kErrorFileNotFound);
}

TEST_F(ZonesTest, RoundTripWithStoredLayout) {
  std::vector<CZone> zones = {{"LAN", Ip("192.168.0.0"), Ip("192.168.0.255")},
                              {"VPN", Ip("200.1.0.0"), Ip("200.1.255.255")}};
  ASSERT_TRUE(WriteZones(zones, 0));

  RegKey list, entry;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, kZonesKey, platform::kKeyRead, &list), platform::kSuccess);
  // The fallback 99 differs from the expected 2, so a missing Num cannot pass as a stored one.
  EXPECT_EQ(ReadRegDword(list, "Num", 99), 2u);
  // Entry keys are named by zero-based index, so "1" holds the second zone. Addresses are stored
  // as dotted text.
  ASSERT_EQ(list.OpenSubKey("1", platform::kKeyRead, &entry), platform::kSuccess);
  EXPECT_EQ(ReadRegString(entry, "Name", ""), "VPN");
  EXPECT_EQ(ReadRegString(entry, "Start", ""), "200.1.0.0");
  EXPECT_EQ(ReadRegString(entry, "End", ""), "200.1.255.255");

  const std::vector<CZone> back = Read();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].name, "VPN");
  EXPECT_EQ(back[1].start, Ip("200.1.0.0"));
  EXPECT_EQ(back[1].end, Ip("200.1.255.255"));
}

TEST_F(ZonesTest, NamesMadeUniqueLastWinsWithCase) {
  // The first "LAN" gives way to the one at position 3, "lan" differs in case and stays, and the
  // unnamed zone is not stored. That leaves positions 1, 3 and 4, stored as entries 0, 1 and 2.
  std::vector<CZone> zones = {{"LAN", 1, 1}, {"lan", 2, 2}, {"", 3, 3}, {"LAN", 4, 4}, {"WAN", 5, 5}};
  ASSERT_TRUE(WriteZones(zones, 0));
  EXPECT_EQ(zones[0].name, "");  // emptied in the caller's array too
  const std::vector<CZone> back = Read();
  EXPECT_EQ(Names(back), (std::vector<std::string>{"lan", "LAN", "WAN"}));
  EXPECT_EQ(back[1].start, 4u);  // the later LAN, under the index of its position among the stored
}

TEST_F(ZonesTest, ShorterRewriteLeavesNoStaleKeys) {
  std::vector<CZone> three = {{"A", 1, 1}, {"B", 2, 2}, {"C", 3, 3}};
  ASSERT_TRUE(WriteZones(three, 0));
  std::vector<CZone> one = {{"Z", 9, 9}};
  // The second argument is the number of entries stored before. With 3 old entries and 1 new one,
  // keys "1" and "2" have to go.
  ASSERT_TRUE(WriteZones(one, 3));
  RegKey list, stale;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, kZonesKey, platform::kKeyRead, &list), platform::kSuccess);
  EXPECT_EQ(list.OpenSubKey("1", platform::kKeyRead, &stale), platform::kErrorFileNotFound);
  EXPECT_EQ(list.OpenSubKey("2", platform::kKeyRead, &stale), platform::kErrorFileNotFound);
  EXPECT_EQ(Names(Read()), std::vector<std::string>{"Z"});
}

// A damaged Num must neither stall the rewrite nor remove keys that are no
// entries of the list.
TEST_F(ZonesTest, RewriteWithADamagedNumRemovesOnlyEntryKeys) {
  std::vector<CZone> two = {{"A", 1, 1}, {"B", 2, 2}};
  ASSERT_TRUE(WriteZones(two, 0));
  RegKey list, key;
  // Create is used here to get write access to the key that WriteZones already made.
  ASSERT_EQ(
      RegKey::Create(RegRoot::kLocalMachine, kZonesKey, platform::kKeyAllAccess, nullptr, &list, nullptr),
      platform::kSuccess);
  const std::uint32_t damaged = 0xFFFFFFFF;
  // Taken as a loop bound, this value would mean over four billion steps.
  ASSERT_EQ(list.SetValue("Num", platform::kRegDword, &damaged, sizeof damaged), platform::kSuccess);
  // "7" is a plain index and must go although it lies beyond the count of 2 passed below. "Extra"
  // is no number, and "007" is not how index 7 is written, so both must survive.
  for (const char* name : {"7", "Extra", "007"})
    ASSERT_EQ(list.CreateSubKey(name, platform::kKeyAllAccess, nullptr, &key, nullptr), platform::kSuccess);

  std::vector<CZone> one = {{"Z", 9, 9}};
  ASSERT_TRUE(WriteZones(one, 2));
  EXPECT_EQ(list.OpenSubKey("1", platform::kKeyRead, &key), platform::kErrorFileNotFound);
  EXPECT_EQ(list.OpenSubKey("7", platform::kKeyRead, &key), platform::kErrorFileNotFound);
  EXPECT_EQ(list.OpenSubKey("Extra", platform::kKeyRead, &key), platform::kSuccess);
  EXPECT_EQ(list.OpenSubKey("007", platform::kKeyRead, &key), platform::kSuccess);
  EXPECT_EQ(Names(Read()), std::vector<std::string>{"Z"});
}

// A caller that passes a stale count (its read predates another rewrite)
// still leaves no entry key behind.
TEST_F(ZonesTest, RewriteRemovesEntriesBeyondAStaleCount) {
  std::vector<CZone> three = {{"A", 1, 1}, {"B", 2, 2}, {"C", 3, 3}};
  ASSERT_TRUE(WriteZones(three, 0));
  std::vector<CZone> one = {{"Z", 9, 9}};
  // Three entries are stored but the caller claims one, so key "2" lies outside both the old count
  // passed in and the new list.
  ASSERT_TRUE(WriteZones(one, 1));
  RegKey list, stale;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, kZonesKey, platform::kKeyRead, &list), platform::kSuccess);
  EXPECT_EQ(list.OpenSubKey("2", platform::kKeyRead, &stale), platform::kErrorFileNotFound);
}

TEST_F(ZonesTest, MissingValuesAndKeysReadAsDefaults) {
  RegKey list, entry;
  ASSERT_EQ(
      RegKey::Create(RegRoot::kLocalMachine, kZonesKey, platform::kKeyAllAccess, nullptr, &list, nullptr),
      platform::kSuccess);
  // Num promises four zones, but only keys "0" and "2" are created, and neither has all its
  // values.
  WriteRegDword(list, "Num", 4);
  ASSERT_EQ(list.CreateSubKey("0", platform::kKeyAllAccess, nullptr, &entry, nullptr), platform::kSuccess);
  WriteRegString(entry, "Name", "Half");
  WriteRegString(entry, "End", "10.0.0.9");
  ASSERT_EQ(list.CreateSubKey("2", platform::kKeyAllAccess, nullptr, &entry, nullptr), platform::kSuccess);
  WriteRegString(entry, "Name", "Last");
  const std::vector<CZone> back = Read();
  ASSERT_EQ(back.size(), 4u);  // Num zones
  // Start was never written for this entry, so it reads as 0 while the stored End is kept.
  EXPECT_EQ(back[0].start, 0u);
  EXPECT_EQ(back[0].end, Ip("10.0.0.9"));
  EXPECT_EQ(back[1].name, "");  // key "1" is missing: a new zone
  EXPECT_EQ(back[2].name, "Last");
  EXPECT_EQ(back[3].name, "");  // and so is key "3"
}

TEST(CompareZonesTest, ByNameThenUnsignedAddresses) {
  const CZone a{"A", Ip("10.0.0.1"), Ip("10.0.0.1")};
  const CZone a_high{"A", Ip("200.0.0.1"), Ip("200.0.0.1")};
  const CZone a_wide{"A", Ip("10.0.0.1"), Ip("250.0.0.1")};
  const CZone b{"B", 0, 0};
  EXPECT_LT(CompareZones(a, a_high), 0);
  EXPECT_GT(CompareZones(a_high, a), 0);
  EXPECT_LT(CompareZones(a, a_wide), 0);
  // The name decides before the addresses: b has address 0 and still comes after a_high.
  EXPECT_LT(CompareZones(a_high, b), 0);
  EXPECT_EQ(CompareZones(a, a), 0);
  std::vector<CZone> zones = {a_high, b, a_wide, a};
  std::sort(zones.begin(), zones.end(),
            [](const CZone& x, const CZone& y) { return CompareZones(x, y) < 0; });
  // a and a_wide share name and start, so only the end tells them apart. The full order is a,
  // a_wide, a_high, b.
  EXPECT_EQ(zones[0].end, a.end);
  EXPECT_EQ(zones[1].end, a_wide.end);
  EXPECT_EQ(zones[2].start, a_high.start);
}

}  // namespace
