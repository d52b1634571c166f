// The port list store: what a damaged or odd key reads as, and that a
// rewrite removes the entry keys a longer list left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/config_keys.h"
#include "core/config/list_keys.h"
#include "core/config/port_list.h"
#include "core/util/registry_values.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

using rlx_test::CreateKey;

void StoreEntry(int index, const char* start, const char* end) {
  RegKey entry = CreateKey(kPortsKey + "\\" + std::to_string(index));
  if (start != nullptr) WriteRegString(entry, "Start", start);
  if (end != nullptr) WriteRegString(entry, "End", end);
}

std::vector<CPortPair> Join(std::vector<CPortPair> ranges, std::size_t new_ranges) {
  ranges.resize(ranges.size() + new_ranges);
  return ranges;
}

TEST(PortList, ReadsWhatTheKeyHolds) {
  struct Case {
    const char* what;
    std::uint32_t num;
    std::vector<CPortPair> expected;
  };
  // Entries "0" (text that is no number), "1" (8080-8080) and "3" (a value
  // missing, one over 16 bits).
  const Case cases[] = {
      {"num as stored", 2, {{0, 25}, {8080, 8080}}},
      // Key "2" and the indices past "3" are missing: new ranges, as many as
      // the keys there are (3) plus the frame's slack (16).
      {"damaged num", 0xFFFFFFFF, Join({{0, 25}, {8080, 8080}, {0, 0}, {0, 4464}}, 18)},
      {"no num", 0, {}},
  };
  for (const Case& c : cases) {
    rlx_test::ScopedTempPrefix prefix;
    {
      RegKey ports = CreateKey(kPortsKey);
      WriteRegDword(ports, "Limit", 1);
      if (c.num != 0) WriteRegDword(ports, "Num", c.num);
    }
    StoreEntry(0, "http", "25");
    StoreEntry(1, "8080", "8080");
    StoreEntry(3, nullptr, "70000");
    CPortList list;
    ASSERT_TRUE(ReadPortList(&list)) << c.what;
    EXPECT_EQ(list.limit, 1u) << c.what;
    EXPECT_EQ(list.ranges, c.expected) << c.what;
    EXPECT_EQ(list.key_count, static_cast<int>(c.expected.size())) << c.what;
  }
}

TEST(PortList, MissingKeyReadsAsPermitAllAndIsNotCreated) {
  rlx_test::ScopedTempPrefix prefix;
  CPortList list;
  list.limit = 1;
  EXPECT_FALSE(ReadPortList(&list));
  EXPECT_EQ(list.limit, 0u);
  EXPECT_TRUE(list.ranges.empty());
  RegKey key;
  EXPECT_NE(RegKey::Open(RegRoot::kLocalMachine, kPortsKey, platform::kKeyRead, &key), platform::kSuccess);
}

TEST(PortList, ShrinkingRemovesTheEntriesLeftOver) {
  rlx_test::ScopedTempPrefix prefix;
  const std::vector<CPortPair> five = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
  ASSERT_TRUE(WritePortList(1, five, 0));
  const std::vector<CPortPair> two = {{80, 85}, {80, 90}};
  ASSERT_TRUE(WritePortList(0, two, 5));
  RegKey ports = CreateKey(kPortsKey);
  EXPECT_EQ(ReadRegDword(ports, "Num", 99), 2u);
  EXPECT_EQ(ReadRegDword(ports, "Limit", 99), 0u);
  for (const char* gone : {"2", "3", "4"}) {
    RegKey entry;
    EXPECT_NE(ports.OpenSubKey(gone, platform::kKeyRead, &entry), platform::kSuccess) << gone;
  }
  RegKey second;
  ASSERT_EQ(ports.OpenSubKey("1", platform::kKeyRead, &second), platform::kSuccess);
  EXPECT_EQ(ReadRegString(second, "Start", ""), "80");
  EXPECT_EQ(ReadRegString(second, "End", ""), "90");
}

}  // namespace
