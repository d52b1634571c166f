// The address list under AppCtrl\Addrs.
#include "core/config/addr_list.h"

#include <gtest/gtest.h>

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

// Builds a new prefix for each test, since gtest makes a new fixture object every time. The first
// test depends on this: it expects the address key not to exist yet.
class AddrListTest : public ::testing::Test {
 protected:
  // Opens the subkey of one entry; entries are named by their index, counted from 0. EXPECT is
  // used because ASSERT returns without a value and so cannot stand in a function that returns a
  // key.
  static RegKey Entry(int index) {
    RegKey entry;
    EXPECT_EQ(RegKey::Open(RegRoot::kLocalMachine, kAddrsKey + "\\" + std::to_string(index),
                           platform::kKeyRead, &entry),
              platform::kSuccess);
    return entry;
  }
  // Asks for the size only, with no buffer, which is enough to tell a missing value from one that
  // is present but empty. Reading with a default could not show that difference.
  static bool HasValue(const RegKey& key, const char* name) {
    std::uint32_t size = 0;
    return key.QueryValue(name, nullptr, nullptr, &size) == platform::kSuccess;
  }

  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(AddrListTest, MissingKeyReadsAsNoList) {
  // List and count start out filled, so the test shows that a failed load resets both and does not
  // merely leave them alone.
  std::vector<CAddrSpec> list(1);
  int keys = 7;
  EXPECT_FALSE(LoadAddrList(&list, &keys));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(keys, 0);
}

TEST_F(AddrListTest, EachKindStoredAsLaidOut) {
  std::vector<CZone> zones = {{"LAN", Ip("192.168.0.0"), Ip("192.168.0.255")}};
  // The zone has to be stored before the address list is saved, because the save looks its range
  // up by name.
  ASSERT_TRUE(WriteZones(zones, 0));
  std::vector<CAddrSpec> list(5);
  list[0].kind = kAddrSingle;  // an end that differs from the start is not stored
  list[0].start = Ip("10.0.0.1");
  list[0].end = Ip("10.0.0.7");
  list[1].SetRange(Ip("10.0.0.1"), Ip("200.0.0.1"));
  list[2].kind = kAddrZone;  // the range comes from the zone, not from the record
  list[2].zone_name = "LAN";
  list[3].kind = kAddrHostName;
  list[3].host_name = "mail.example.net";
  list[3].start = Ip("1.2.3.4");
  list[3].end = Ip("1.2.3.9");
  // A kind outside the known four: its number is stored and read back, but no address or name goes
  // with it.
  list[4].kind = 9;
  ASSERT_TRUE(SaveAddrList(list, 0));
  // The save also writes the looked-up range into the caller's list, which had no range for this
  // entry.
  EXPECT_EQ(list[2].start, Ip("192.168.0.0"));

  struct Expected {
    std::uint32_t type;
    const char* start;
    const char* end;
    const char* zone;
    const char* name;
  };
  const Expected expected[] = {
      {0, "10.0.0.1", "10.0.0.1", nullptr, nullptr},
      {1, "10.0.0.1", "200.0.0.1", nullptr, nullptr},
      {2, "192.168.0.0", "192.168.0.255", "LAN", nullptr},
      {3, "1.2.3.4", "1.2.3.9", nullptr, "mail.example.net"},
      {9, nullptr, nullptr, nullptr, nullptr},
  };
  RegKey key;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, kAddrsKey, platform::kKeyRead, &key), platform::kSuccess);
  EXPECT_EQ(ReadRegDword(key, "Num", 0), 5u);
  for (int i = 0; i < 5; ++i) {
    const Expected& e = expected[i];
    RegKey entry = Entry(i);
    // The default 99 is none of the expected types, so a missing value fails the check.
    EXPECT_EQ(ReadRegDword(entry, "Type", 99), e.type) << i;
    EXPECT_EQ(HasValue(entry, "Start"), e.start != nullptr) << i;
    if (e.start) {
      EXPECT_EQ(ReadRegString(entry, "Start", ""), e.start) << i;
    }
    if (e.end) {
      EXPECT_EQ(ReadRegString(entry, "End", ""), e.end) << i;
    }
    EXPECT_EQ(HasValue(entry, "Zone"), e.zone != nullptr) << i;
    if (e.zone) {
      EXPECT_EQ(ReadRegString(entry, "Zone", ""), e.zone) << i;
    }
    EXPECT_EQ(HasValue(entry, "Name"), e.name != nullptr) << i;
    if (e.name) {
      EXPECT_EQ(ReadRegString(entry, "Name", ""), e.name) << i;
    }
  }

  std::vector<CAddrSpec> back;
  int keys = 0;
  ASSERT_TRUE(LoadAddrList(&back, &keys));
  ASSERT_EQ(back.size(), 5u);
  EXPECT_EQ(keys, 5);
  EXPECT_EQ(back[0].end, Ip("10.0.0.1"));
  EXPECT_EQ(back[1].end, Ip("200.0.0.1"));
  // A zone entry reads its name only; its range waits for the next save.
  EXPECT_EQ(back[2].zone_name, "LAN");
  EXPECT_EQ(back[2].start, 0u);
  EXPECT_EQ(back[2].end, 0u);
  EXPECT_EQ(back[3].host_name, "mail.example.net");
  EXPECT_EQ(back[3].end, Ip("1.2.3.9"));
  EXPECT_EQ(back[4].kind, 9);
}

TEST_F(AddrListTest, UnknownZoneStoredAsUnresolved) {
  std::vector<CAddrSpec> list(1);
  list[0].kind = kAddrZone;
  list[0].zone_name = "Nowhere";
  list[0].start = list[0].end = Ip("10.0.0.1");
  ASSERT_TRUE(SaveAddrList(list, 0));
  RegKey entry = Entry(0);
  EXPECT_EQ(ReadRegString(entry, "Start", ""), "192.168.255.255");
  EXPECT_EQ(ReadRegString(entry, "End", ""), "192.168.255.255");
}

// The second argument of SaveAddrList is the number of entry keys already there. Going from three
// entries to one, the save needs that 3 to know that keys 1 and 2 have to be deleted.
TEST_F(AddrListTest, ShorterSaveLeavesNoStaleKeysAndKeepsLimit) {
  RegKey key;
  ASSERT_EQ(
      RegKey::Create(RegRoot::kLocalMachine, kAddrsKey, platform::kKeyAllAccess, nullptr, &key, nullptr),
      platform::kSuccess);
  // Written before the first save, so the value has to survive both saves. A save that deleted the
  // whole key and made it anew would lose it.
  WriteRegDword(key, "Limit", 1);
  std::vector<CAddrSpec> list(3);
  ASSERT_TRUE(SaveAddrList(list, 0));
  list.resize(1);
  ASSERT_TRUE(SaveAddrList(list, 3));
  RegKey stale;
  EXPECT_EQ(key.OpenSubKey("1", platform::kKeyRead, &stale), platform::kErrorFileNotFound);
  EXPECT_EQ(key.OpenSubKey("2", platform::kKeyRead, &stale), platform::kErrorFileNotFound);
  EXPECT_EQ(ReadRegDword(key, "Num", 0), 1u);
  EXPECT_EQ(ReadRegDword(key, "Limit", 0), 1u);  // the Settings page's value is left alone
}

}  // namespace
