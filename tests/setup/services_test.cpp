// Service registration, the PNP_TDI load order and the start-up entry, on a
// fresh prefix with the machine's base registry.
#include "setup/services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "core/util/registry_values.h"
#include "core/config/load_order.h"
#include "tests/setup/registry_view.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::RegKey;
using platform::RegRoot;
using setup_test::Dword;
using setup_test::KeyValues;
using setup_test::MultiSz;
using setup_test::Sz;
using setup_test::ValuesOf;

// These tests register and unregister the services in a temporary registry and compare the stored
// keys byte for byte. Most of them turn on the load-order list, where the application engine's
// driver needs a tag of its own placed right after Tcpip's. CreateKey opens a key or creates it,
// leaving present values alone, and together with StoreLoadOrder sets up the state before a
// registration; StoredLoadOrder and OwnTag read it afterwards. The expected tags depend on what
// the seeded registry holds, which the first test pins down.
RegKey CreateKey(const std::string& path) {
  RegKey key;
  EXPECT_EQ(platform::kSuccess,
            RegKey::Create(RegRoot::kLocalMachine, path, platform::kKeyAllAccess, nullptr, &key, nullptr));
  return key;
}

// Takes raw bytes rather than tags, so a test can store a list whose count does not fit its
// length.
void StoreLoadOrder(const std::vector<std::uint8_t>& bytes) {
  CreateKey(kGroupOrderListKey)
      .SetValue(kLoadOrderGroup, platform::kRegBinary, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Empty when the key or the value is missing, so a lost list cannot match an expected one.
std::vector<std::uint8_t> StoredLoadOrder() {
  return ValuesOf(kGroupOrderListKey)[kLoadOrderGroup].data;
}

// Gives 0 both without the key and without a Tag value. No test expects 0, so either case shows up
// as a failure.
std::uint32_t OwnTag() {
  RegKey key;
  if (RegKey::Open(RegRoot::kLocalMachine, kAppEngineServiceKey, platform::kKeyRead, &key) != platform::kSuccess)
    return 0;
  return ReadRegDword(key, "Tag", 0);
}

// Each test gets its own prefix, so registrations never carry over from one test to the next.
class ServicesTest : public ::testing::Test {
 protected:
  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(ServicesTest, AFreshPrefixHoldsTheMachinesOwnKeys) {
  // The later tests build on these numbers: Tcpip has tag 4 and the list runs from 1 to 5. A
  // change to the seeded registry should fail here first.
  KeyValues tcpip = ValuesOf(kTcpipServiceKey);
  EXPECT_EQ(Sz("PNP_TDI"), tcpip["Group"]);
  EXPECT_EQ(Dword(4), tcpip["Tag"]);
  EXPECT_EQ(Dword(1), tcpip["Start"]);
  EXPECT_EQ(Sz("NDIS Wrapper"), ValuesOf("SYSTEM\\CurrentControlSet\\Services\\NDIS")["Group"]);
  EXPECT_EQ(FormatLoadOrder(std::vector<std::uint32_t>{1, 2, 3, 4, 5}), StoredLoadOrder());
  EXPECT_TRUE(setup_test::KeyExists(kRunKey));
}

TEST_F(ServicesTest, EachServiceKeyHoldsExactlyItsValues) {
  // The folder has to exist for the agent's lower-case path to be turned into its long form,
  // spelled as on disk.
  std::filesystem::create_directories(prefix_.drive_c() / "Program Files" / "Norvane");
  ASSERT_TRUE(RegisterAppEngineDriver());
  ASSERT_TRUE(RegisterNetworkEngine());
  ASSERT_TRUE(RegisterAgentService("C:\\program files\\norvane\\"));
  SetStartupEntry(true, "C:\\Program Files\\Norvane\\");

  // The whole map is compared, so a value too many fails just like a missing or a wrong one. Tag 7
  // follows from the seeded group tags, as worked out in the seeded-machine test below.
  EXPECT_EQ((KeyValues{{"Description", Sz("Norvane Vudizevi Zadozazo Application Engine")},
                       {"DisplayName", Sz("Norvane Application Engine")},
                       {"ErrorControl", Dword(1)},
                       {"Group", Sz("PNP_TDI")},
                       {"DependOnService", MultiSz("Tcpip")},
                       {"ImagePath", Sz("System32\\DRIVERS\\ostmon.sys")},
                       {"Start", Dword(1)},
                       {"Tag", Dword(7)},
                       {"Type", Dword(1)}}),
            ValuesOf(kAppEngineServiceKey));
  // There is no Tag here: this driver is in another group and takes no part in the PNP_TDI
  // numbering.
  EXPECT_EQ((KeyValues{{"Description", Sz("Norvane Vudizevi Zadozazo Network Engine")},
                       {"DisplayName", Sz("Norvane Network Engine")},
                       {"ErrorControl", Dword(1)},
                       {"Group", Sz("Extended Base")},
                       {"DependOnService", MultiSz("NDIS")},
                       {"DependOnGroup", MultiSz("NDIS Wrapper")},
                       {"ImagePath", Sz("System32\\DRIVERS\\rezudaz.sys")},
                       {"Start", Dword(0)},
                       {"Type", Dword(1)}}),
            ValuesOf(kNetworkEngineServiceKey));
  // The agent's path is in long form and, since it holds a blank, quoted.
  EXPECT_EQ((KeyValues{{"DisplayName", Sz("Norvane Application Agent")},
                       {"Description", Sz("Norvane Vudizevi Zadozazo Application Agent")},
                       {"ObjectName", Sz("LocalSystem")},
                       {"ImagePath", Sz("\"C:\\Program Files\\Norvane\\ostagent.exe\"")},
                       {"ErrorControl", Dword(1)},
                       {"Start", Dword(2)},
                       {"Type", Dword(16)}}),
            ValuesOf(kAgentServiceKey));
  // The entry must be the only value under Run, which holds none on a fresh prefix.
  EXPECT_EQ((KeyValues{{kStartupValueName, Sz("\"C:\\Program Files\\Norvane\\RLX.exe\" sysrestart")}}),
            ValuesOf(kRunKey));
}

TEST_F(ServicesTest, PathsWithoutBlanksStayUnquoted) {
  ASSERT_TRUE(RegisterAgentService("C:\\Norvane\\"));
  SetStartupEntry(true, "C:\\Norvane\\");
  EXPECT_EQ(Sz("C:\\Norvane\\ostagent.exe"), ValuesOf(kAgentServiceKey)["ImagePath"]);
  EXPECT_EQ(Sz("C:\\Norvane\\RLX.exe sysrestart"), ValuesOf(kRunKey)[kStartupValueName]);
  // With false the entry is removed, and the key is left without values.
  SetStartupEntry(false, "C:\\Norvane\\");
  EXPECT_TRUE(ValuesOf(kRunKey).empty());
}

// The load-order list before and after registering the driver, and the tag
// it gets. Tcpip's tag is 5 and, unless a case says so, no service but
// those the case names is in the PNP_TDI group.
struct LoadOrderCase {
  const char* name;
  // Given as bytes so that damaged lists can be written out. The sound ones come from List.
  std::vector<std::uint8_t> list_before;
  // When empty, the driver's service key does not exist before the registration, as on a first
  // install.
  std::optional<std::uint32_t> own_tag_before;      // OstMon's Tag from an earlier install
  std::optional<std::uint32_t> other_service_tag;   // a PNP_TDI service's Tag
  std::uint32_t own_tag;
  std::vector<std::uint8_t> list_after;
};

// The stored form is a 32-bit count followed by the tags, each with its low byte first: List({1,
// 5}) is 12 bytes holding 2, 1, 5.
std::vector<std::uint8_t> List(std::initializer_list<std::uint32_t> tags) {
  return FormatLoadOrder(std::vector<std::uint32_t>(tags));
}

TEST_F(ServicesTest, TheDriverLoadsRightAfterTcpip) {
  // A new tag is one more than the larger of the highest group tag plus 1 and the highest listed
  // tag. With a service tag of 9 and the list 1, 5, 2 that is 1 + max(10, 5) = 11, placed right
  // after Tcpip's 5. An earlier tag is kept only while no other service in the group has it. A
  // list that cannot be read adds nothing to the reckoning and is written back to by no one, yet
  // the driver still gets a tag.
  const std::vector<LoadOrderCase> cases = {
      {"middle", List({1, 5, 2}), {}, {}, 6, List({1, 5, 6, 2})},
      {"last", List({1, 2, 5}), {}, {}, 6, List({1, 2, 5, 6})},
      // Not listed: appended, so the list stays whole.
      {"tcpip missing", List({1, 2, 3}), {}, {}, 4, List({1, 2, 3, 4})},
      {"tags of services count", List({1, 5, 2}), {}, 9, 11, List({1, 5, 11, 2})},
      {"own tag kept", List({1, 5, 9, 2}), 9, {}, 9, List({1, 5, 9, 2})},
      {"own tag taken by another service", List({1, 5, 2}), 3, 3, 6, List({1, 5, 6, 2})},
      // A count of 9 with three tags: reading it would run past the value.
      {"damaged count", {9, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0}, {}, {}, 3,
       {9, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0}},
      // More than 28 tags is more than is read: left alone.
      {"too long", std::vector<std::uint8_t>(4 + 4 * 29, 1), {}, {}, 3, std::vector<std::uint8_t>(4 + 4 * 29, 1)},
  };
  for (const LoadOrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one prefix, so what the previous case left of the driver and of NetBT has to
    // go first.
    RegKey services = CreateKey(kServicesKey);
    services.DeleteTree("OstMon");
    services.DeleteTree("NetBT");
    RegKey tcpip = CreateKey(kTcpipServiceKey);
    // Outside the group, Tcpip's own tag no longer counts towards the new one. Otherwise the
    // "tcpip missing" case would get 1 + max(6, 3) = 7 instead of 4.
    tcpip.DeleteValue("Group");
    WriteRegDword(tcpip, "Tag", 5);
    // Only the Tag is written, which is enough to stand for an earlier install.
    if (c.own_tag_before) WriteRegDword(CreateKey(kAppEngineServiceKey), "Tag", *c.own_tag_before);
    if (c.other_service_tag) {
      RegKey other = CreateKey(std::string(kServicesKey) + "\\NetBT");
      WriteRegString(other, "Group", "PNP_TDI");
      WriteRegDword(other, "Tag", *c.other_service_tag);
    }
    // Stored last, just before the registration, and replaces the list the previous case ended
    // with.
    StoreLoadOrder(c.list_before);

    ASSERT_TRUE(RegisterAppEngineDriver());
    EXPECT_EQ(c.own_tag, OwnTag());
    EXPECT_EQ(c.list_after, StoredLoadOrder());
  }
}

TEST_F(ServicesTest, OnTheSeededMachineTheTagFollowsEveryGroupTag) {
  // Tcpip (4) and NetBT (5) are PNP_TDI services: 1 + max(5 + 1, 5).
  ASSERT_TRUE(RegisterAppEngineDriver());
  EXPECT_EQ(7u, OwnTag());
  // The 7 goes right behind Tcpip's 4 and ahead of NetBT's 5: the position in the list sets the
  // load order, not the size of the tag.
  EXPECT_EQ(List({1, 2, 3, 4, 7, 5}), StoredLoadOrder());
}

TEST_F(ServicesTest, WithoutTcpipNothingIsWritten) {
  // Only the service key goes; the list still holds tag 4. The registration must fail before it
  // writes either the driver's key or the list.
  CreateKey(kServicesKey).DeleteTree("Tcpip");
  EXPECT_FALSE(RegisterAppEngineDriver());
  EXPECT_FALSE(setup_test::KeyExists(kAppEngineServiceKey));
  EXPECT_EQ(List({1, 2, 3, 4, 5}), StoredLoadOrder());
}

TEST_F(ServicesTest, UnregisteringTakesTheTagOutOfTheList) {
  ASSERT_TRUE(RegisterAppEngineDriver());
  UnregisterAppEngineDriver();
  EXPECT_FALSE(setup_test::KeyExists(kAppEngineServiceKey));
  // The list was 1, 2, 3, 4, 7, 5 after registering. Taking out the 7 must restore the seeded list
  // with its count back at 5.
  EXPECT_EQ(List({1, 2, 3, 4, 5}), StoredLoadOrder());

  // A tag the list does not hold leaves the list as it is.
  WriteRegDword(CreateKey(kAppEngineServiceKey), "Tag", 42);
  UnregisterAppEngineDriver();
  EXPECT_FALSE(setup_test::KeyExists(kAppEngineServiceKey));
  EXPECT_EQ(List({1, 2, 3, 4, 5}), StoredLoadOrder());
}

}  // namespace
