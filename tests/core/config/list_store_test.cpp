// The list-store frame under the four stores: a damaged Num and a missing
// entry key in the middle, read and rewritten by each store; and a rewrite
// whose entry cannot be written, which must leave the old list whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "core/config/list_keys.h"
#include "core/config/net_rules_store.h"
#include "core/config/zones.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

const std::string kNetRulesKey = std::string(kProductKey) + "\\NetCtrl\\Rules";

RegKey CreateKey(const std::string& path) {
  RegKey key;
  EXPECT_EQ(RegKey::Create(RegRoot::kLocalMachine, path, platform::kKeyAllAccess, nullptr, &key, nullptr),
            platform::kSuccess)
      << path;
  return key;
}

std::uint32_t StoredNum(const std::string& list) { return ReadRegDword(CreateKey(list), "Num", 0); }

// A damaged list as another writer may leave it: `num` stored, entry keys
// at `indices`, each filled by `fill` with its index.
struct Damage {
  const char* what;
  std::uint32_t num;
  std::vector<std::uint32_t> indices;
  std::uint32_t read_count;  // what the reader reads: Num bounded by the highest key + 1
};
const Damage kDamages[] = {
    {"damaged Num", 0xFFFFFFFFu, {0, 1}, 2},
    {"gap at 1", 3, {0, 2}, 3},
    {"gap and damaged Num", 0xFFFFFFFFu, {0, 2}, 3},
    {"keys beyond Num", 1, {0, 1}, 1},
};

template <typename Fill>
void Lay(const std::string& list, const Damage& damage, Fill fill) {
  WriteRegDword(CreateKey(list), "Num", damage.num);
  for (std::uint32_t index : damage.indices) fill(CreateKey(list + "\\" + EntryKeyName(index)), index);
}

TEST(ListStoreTest, ZonesSurviveADamagedNumAndAGap) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    rlx_test::ScopedTempPrefix prefix;
    Lay(kZonesKey, damage, [](const RegKey& entry, std::uint32_t index) {
      WriteRegString(entry, "Name", "Zone" + std::to_string(index));
      WriteRegString(entry, "Start", "10.0.0." + std::to_string(index));
    });
    std::vector<CZone> zones;
    ASSERT_TRUE(ReadZones(&zones));
    ASSERT_EQ(zones.size(), damage.read_count);
    EXPECT_EQ(zones[0].name, "Zone0");
    if (damage.read_count == 3) {
      EXPECT_EQ(zones[1].name, "");  // the missing key reads as a new zone
      EXPECT_EQ(zones[2].name, "Zone2");
      EXPECT_EQ(zones[2].start, ParseIpAddress("10.0.0.2"));
    }
    // The rewrite of what was read keeps every zone that was read.
    ASSERT_TRUE(WriteZones(zones, static_cast<int>(zones.size())));
    std::vector<CZone> back;
    ASSERT_TRUE(ReadZones(&back));
    std::vector<std::string> names;
    for (const CZone& zone : back) names.push_back(zone.name);
    std::vector<std::string> expected;
    for (std::uint32_t index : damage.indices)
      if (index < damage.read_count) expected.push_back("Zone" + std::to_string(index));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(StoredNum(kZonesKey), expected.size());
  }
}

TEST(ListStoreTest, AddressListSurvivesADamagedNumAndAGap) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    rlx_test::ScopedTempPrefix prefix;
    Lay(kAddrsKey, damage, [](const RegKey& entry, std::uint32_t index) {
      WriteRegDword(entry, "Type", kAddrRange);
      WriteRegString(entry, "Start", "10.0.0." + std::to_string(index));
      WriteRegString(entry, "End", "10.0.1." + std::to_string(index));
    });
    std::vector<CAddrSpec> list;
    int keys = 0;
    ASSERT_TRUE(LoadAddrList(&list, &keys));
    ASSERT_EQ(list.size(), damage.read_count);
    EXPECT_EQ(keys, static_cast<int>(damage.read_count));
    if (damage.read_count == 3) {
      EXPECT_EQ(list[1].kind, kAddrSingle);  // the missing key reads as a new record
      EXPECT_EQ(list[1].start, 0u);
      EXPECT_EQ(list[2].end, ParseIpAddress("10.0.1.2"));
    }
    ASSERT_TRUE(SaveAddrList(list, keys));
    std::vector<CAddrSpec> back;
    ASSERT_TRUE(LoadAddrList(&back, &keys));
    ASSERT_EQ(back.size(), list.size());
    EXPECT_EQ(back.back().start, list.back().start);
    EXPECT_EQ(StoredNum(kAddrsKey), damage.read_count);
  }
}

TEST(ListStoreTest, AppRulesSurviveADamagedNumAndAGap) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    rlx_test::ScopedTempPrefix prefix;
    // Rule-list entries whose own Num is damaged too: one rule key each.
    Lay(kAppsKey, damage, [](const RegKey& entry, std::uint32_t index) {
      WriteRegDword(entry, "Type", kRuleList);
      WriteRegString(entry, "Filename", "C:\\app" + std::to_string(index) + ".exe");
      WriteRegString(entry, "ParentFilename", "-");
      WriteRegDword(entry, "Num", 0xFFFFFFFFu);
      RegKey rule;
      ASSERT_EQ(entry.CreateSubKey("0", platform::kKeyAllAccess, nullptr, &rule, nullptr), platform::kSuccess);
      WriteRegDword(rule, "PortStart", 80 + index);
      WriteRegDword(rule, "PortEnd", 80 + index);
    });
    std::vector<CAppRule> rules;
    int keys = 0;
    ASSERT_TRUE(ReadAppRules(&rules, &keys));
    EXPECT_EQ(keys, static_cast<int>(damage.read_count));
    // A missing entry key adds no record.
    std::vector<std::string> programs;
    for (const CAppRule& rule : rules) programs.push_back(rule.filename);
    std::vector<std::string> expected;
    for (std::uint32_t index : damage.indices)
      if (index < damage.read_count) expected.push_back("C:\\app" + std::to_string(index) + ".exe");
    EXPECT_EQ(programs, expected);

    ASSERT_TRUE(WriteAppRules(rules, keys));
    std::vector<CAppRule> back;
    ASSERT_TRUE(ReadAppRules(&back, &keys));
    ASSERT_EQ(back.size(), rules.size());
    for (std::size_t i = 0; i < back.size(); ++i) EXPECT_TRUE(back[i].IsEqual(rules[i])) << i;
    EXPECT_EQ(StoredNum(kAppsKey), expected.size());
  }
}

TEST(ListStoreTest, NetRulesSurviveADamagedNumAndAGap) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    rlx_test::ScopedTempPrefix prefix;
    Lay(kNetRulesKey, damage, [](const RegKey& entry, std::uint32_t index) {
      WriteRegDword(entry, "Protocol", kNetProtoIp);
      WriteRegDword(entry, "IpProto", 40 + index);
    });
    std::vector<CNetRule> rules;
    ASSERT_TRUE(ReadNetRules(&rules));
    ASSERT_EQ(rules.size(), damage.read_count);
    EXPECT_EQ(rules[0].ip_proto, 40);
    if (damage.read_count == 3) {
      EXPECT_EQ(rules[1].protocol, CNetRule().protocol);  // the missing key reads as a new rule
      EXPECT_EQ(rules[2].ip_proto, 42);
    }
    ASSERT_TRUE(RewriteNetRules(rules, static_cast<int>(rules.size())));
    std::vector<CNetRule> back;
    ASSERT_TRUE(ReadNetRules(&back));
    ASSERT_EQ(back.size(), rules.size());
    EXPECT_EQ(back.back().ip_proto, rules.back().ip_proto);
    EXPECT_EQ(StoredNum(kNetRulesKey), damage.read_count);
  }
}

// An entry the registry refuses (a sub-key name longer than a key name may
// be) fails the rewrite, and the old list stays as it was: Num, entries,
// and their values.
TEST(ListStoreTest, AnEntryThatCannotBeWrittenLeavesTheOldListWhole) {
  rlx_test::ScopedTempPrefix prefix;
  const std::string list = std::string(kProductKey) + "\\Test\\List";
  platform::NamedCriticalSection lock("ListStoreTestLock");
  auto write_names = [](std::vector<std::string> names) {
    return [names](ListRewrite& rewrite) {
      for (const std::string& name : names) {
        RegKey entry;
        if (!rewrite.AddEntry(&entry) || WriteRegString(entry, "Name", name) != platform::kSuccess) return false;
      }
      return true;
    };
  };
  ASSERT_TRUE(RewriteList(lock, list, 0, write_names({"a", "b", "c"})));

  const bool rewritten = RewriteList(lock, list, 3, [](ListRewrite& rewrite) {
    RegKey entry;
    if (!rewrite.AddEntry(&entry) || WriteRegString(entry, "Name", "new") != platform::kSuccess) return false;
    RegKey refused;
    return entry.CreateSubKey(std::string(300, 'x'), platform::kKeyWrite, rewrite.security(), &refused,
                              nullptr) == platform::kSuccess;
  });
  EXPECT_FALSE(rewritten);
  EXPECT_EQ(StoredNum(list), 3u);
  const char* names[] = {"a", "b", "c"};
  for (std::uint32_t i = 0; i < 3; ++i)
    EXPECT_EQ(ReadRegString(CreateKey(list + "\\" + EntryKeyName(i)), "Name", ""), names[i]) << i;
}

}  // namespace
