// The list-store frame under every store that keeps a list of entry keys:
// damaged shapes (a damaged Num, missing keys, one lone key far past the
// others) read by each store's own reader, with the records it gives and
// the registry calls it makes; the next write leaves the list dense. And a
// rewrite whose entry cannot be written, which must leave the old list
// whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "core/config/list_keys.h"
#include "core/config/net_rules_store.h"
#include "core/config/port_list.h"
#include "core/config/zones.h"
#include "core/engine/answer_counters.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/temp_prefix.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

const std::string kNetRulesKey = std::string(kProductKey) + "\\NetCtrl\\Rules";

using rlx_test::CreateKey;

std::uint32_t StoredNum(const std::string& list) { return ReadRegDword(CreateKey(list), "Num", 0); }

// A damaged list as another writer may leave it: `num` stored and entry
// keys at `indices`. `read` is what a reader gives, position by position:
// the entry key's index, or kStandIn for a record made for a missing key.
constexpr std::int64_t kStandIn = -1;
struct Damage {
  const char* what;
  std::uint32_t num;
  std::vector<std::uint32_t> indices;
  std::vector<std::int64_t> read;
  bool budget_spent = false;  // more indices missing than the stand-ins allowed
};

std::vector<std::int64_t> StandIns(std::size_t count) { return std::vector<std::int64_t>(count, kStandIn); }
std::vector<std::int64_t> Join(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Stand-ins stay within the keys there are plus kStandInSlack (16).
const Damage kDamages[] = {
    {"intact", 3, {0, 1, 2}, {0, 1, 2}},
    {"gap at 1", 3, {0, 2}, {0, kStandIn, 2}},
    {"Num past the last key", 5, {0, 1, 2}, {0, 1, 2, kStandIn, kStandIn}},
    {"keys beyond Num", 1, {0, 1}, {0}},
    {"damaged Num", 0xFFFFFFFFu, {0, 1}, Join({0, 1}, StandIns(18)), true},
    {"gap and damaged Num", 0xFFFFFFFFu, {0, 2}, Join({0, kStandIn, 2}, StandIns(17)), true},
    {"one lone key far out", 777777778u, {777777777u}, Join(StandIns(17), {777777777}), true},
};

// Registry calls a reader may make for a list of `keys` entry keys: a
// bounded number per key, none per stand-in or per index.
std::uint64_t CallBound(std::size_t keys) { return 32 + 40 * keys; }

// Lays the damage under `list`, each entry key filled by `fill` with its
// marker (1, 2, ... in the order of `indices`).
template <typename Fill>
void Lay(const std::string& list, const Damage& damage, Fill fill) {
  WriteRegDword(CreateKey(list), "Num", damage.num);
  std::uint32_t marker = 0;
  for (std::uint32_t index : damage.indices) fill(CreateKey(list + "\\" + EntryKeyName(index)), ++marker);
}

// The markers the reader should give: the entry key's marker, 0 for a
// stand-in.
std::vector<std::uint32_t> Markers(const Damage& damage) {
  std::vector<std::uint32_t> markers;
  for (std::int64_t index : damage.read) {
    std::uint32_t marker = 0;
    for (std::size_t i = 0; i < damage.indices.size(); ++i)
      if (damage.indices[i] == index) marker = static_cast<std::uint32_t>(i) + 1;
    markers.push_back(marker);
  }
  return markers;
}

std::vector<std::uint32_t> WithoutStandIns(std::vector<std::uint32_t> markers) {
  std::erase(markers, 0u);
  return markers;
}

// The list under `list` holds the entry keys "0" .. Num - 1 and no other.
void ExpectDense(const std::string& list, std::size_t count) {
  RegKey key = CreateKey(list);
  EXPECT_EQ(ReadRegDword(key, "Num", 0), count);
  EXPECT_TRUE(IsDenseList(key));
  platform::RegKeyInfo info;
  ASSERT_EQ(key.QueryInfo(&info), platform::kSuccess);
  EXPECT_EQ(info.sub_keys, count);
}

// One store under the frame: lays a marked entry, reads the list into
// markers (0 for a new record), rewrites what it read; `kept` tells
// whether the store's writer keeps a new record (zones and application
// rules leave out records without a name).
struct Store {
  const char* name;
  std::string list;
  void (*fill)(const RegKey& entry, std::uint32_t marker);
  std::vector<std::uint32_t> (*read)();
  bool (*rewrite)();
  bool kept;
  // Keys the read finds outside the list (the entry that holds the rule
  // keys): each allows one more stand-in.
  std::size_t keys_outside = 0;
};

// What `store` reads of `damage`.
std::vector<std::uint32_t> ExpectedRead(const Store& store, const Damage& damage) {
  std::vector<std::uint32_t> markers = Markers(damage);
  if (!damage.budget_spent) return markers;
  // The stand-ins the outside keys allow go at the end of the last run.
  const auto last = std::find(markers.rbegin(), markers.rend(), 0u);
  markers.insert(last.base(), store.keys_outside, 0u);
  return markers;
}

const Store kStores[] = {
    {"ports", kPortsKey,
     [](const RegKey& entry, std::uint32_t marker) {
       WriteRegString(entry, "Start", std::to_string(marker));
     },
     [] {
       CPortList list;
       EXPECT_TRUE(ReadPortList(&list));
       std::vector<std::uint32_t> markers;
       for (const CPortPair& range : list.ranges) markers.push_back(range.first);
       return markers;
     },
     [] {
       CPortList list;
       return ReadPortList(&list) && WritePortList(list.limit, list.ranges, list.key_count);
     },
     true},
    {"addresses", kAddrsKey,
     [](const RegKey& entry, std::uint32_t marker) {
       WriteRegDword(entry, "Type", kAddrRange);
       WriteRegString(entry, "Start", FormatIpAddress(marker));
     },
     [] {
       std::vector<CAddrSpec> list;
       int keys = 0;
       EXPECT_TRUE(LoadAddrList(&list, &keys));
       EXPECT_EQ(keys, static_cast<int>(list.size()));
       std::vector<std::uint32_t> markers;
       for (const CAddrSpec& address : list) markers.push_back(address.start);
       return markers;
     },
     [] {
       std::vector<CAddrSpec> list;
       int keys = 0;
       return LoadAddrList(&list, &keys) && SaveAddrList(list, keys);
     },
     true},
    {"zones", kZonesKey,
     [](const RegKey& entry, std::uint32_t marker) { WriteRegString(entry, "Name", std::to_string(marker)); },
     [] {
       std::vector<CZone> zones;
       EXPECT_TRUE(ReadZones(&zones));
       std::vector<std::uint32_t> markers;
       for (const CZone& zone : zones) markers.push_back(zone.name.empty() ? 0 : std::stoul(zone.name));
       return markers;
     },
     [] {
       std::vector<CZone> zones;
       return ReadZones(&zones) && WriteZones(zones, static_cast<int>(zones.size()));
     },
     false},
    {"network rules", kNetRulesKey,
     [](const RegKey& entry, std::uint32_t marker) {
       WriteRegDword(entry, "Protocol", kNetProtoIp);
       WriteRegDword(entry, "IpProto", marker);
     },
     [] {
       std::vector<CNetRule> rules;
       EXPECT_TRUE(ReadNetRules(&rules));
       std::vector<std::uint32_t> markers;
       for (const CNetRule& rule : rules)
         markers.push_back(rule.protocol == kNetProtoIp ? static_cast<std::uint32_t>(rule.ip_proto) : 0);
       return markers;
     },
     [] {
       std::vector<CNetRule> rules;
       return ReadNetRules(&rules) && RewriteNetRules(rules, static_cast<int>(rules.size()));
     },
     true},
    // The rule keys of one rule-list entry; a missing one is a new record
    // (no program) in its place.
    {"one entry's rules", kAppsKey + "\\0",
     [](const RegKey& entry, std::uint32_t marker) {
       WriteRegDword(entry, "PortStart", marker);
       WriteRegDword(entry, "PortEnd", marker);
     },
     [] {
       std::vector<CAppRule> rules;
       int keys = 0;
       EXPECT_TRUE(ReadAppRules(&rules, &keys));
       std::vector<std::uint32_t> markers;
       for (const CAppRule& rule : rules) markers.push_back(rule.filename.empty() ? 0 : rule.ports.first);
       return markers;
     },
     [] {
       std::vector<CAppRule> rules;
       int keys = 0;
       return ReadAppRules(&rules, &keys) && WriteAppRules(rules, keys);
     },
     false, 1},
};

TEST(ListStoreTest, EveryReaderWorksInProportionToTheKeysThatExist) {
  for (const Store& store : kStores) {
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(testing::Message() << store.name << ", " << damage.what);
      rlx_test::ScopedTempPrefix prefix;
      if (store.list.starts_with(kAppsKey + "\\")) {
        // The one entry that holds the rules.
        WriteRegDword(CreateKey(kAppsKey), "Num", 1);
        RegKey entry = CreateKey(kAppsKey + "\\0");
        WriteRegString(entry, "Filename", "C:\\app.exe");
        WriteRegString(entry, "ParentFilename", "-");
      }
      Lay(store.list, damage, store.fill);

      const std::uint64_t calls = platform::RegistryCallsOnThisThread();
      const std::vector<std::uint32_t> read = store.read();
      EXPECT_LE(platform::RegistryCallsOnThisThread() - calls, CallBound(damage.indices.size()));
      EXPECT_EQ(read, ExpectedRead(store, damage));

      // The next write leaves the list dense, as it was read.
      ASSERT_TRUE(store.rewrite());
      const std::vector<std::uint32_t> expected = store.kept ? read : WithoutStandIns(read);
      ExpectDense(store.list, expected.size());
      EXPECT_EQ(store.read(), expected);
    }
  }
}

// The entry keys of the application rules: a missing one adds no record.
TEST(ListStoreTest, AppRuleEntriesReadOnlyTheKeysThatExist) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    rlx_test::ScopedTempPrefix prefix;
    Lay(kAppsKey, damage, [](const RegKey& entry, std::uint32_t marker) {
      WriteRegDword(entry, "Type", kRuleTrusted);
      WriteRegString(entry, "Filename", "C:\\app" + std::to_string(marker) + ".exe");
      WriteRegString(entry, "ParentFilename", "-");
    });
    std::vector<std::string> expected;
    for (std::uint32_t marker : WithoutStandIns(Markers(damage)))
      expected.push_back("C:\\app" + std::to_string(marker) + ".exe");

    const std::uint64_t calls = platform::RegistryCallsOnThisThread();
    std::vector<CAppRule> rules;
    int keys = 0;
    ASSERT_TRUE(ReadAppRules(&rules, &keys));
    EXPECT_LE(platform::RegistryCallsOnThisThread() - calls, CallBound(damage.indices.size()));
    std::vector<std::string> programs;
    for (const CAppRule& rule : rules) programs.push_back(rule.filename);
    EXPECT_EQ(programs, expected);
    EXPECT_EQ(keys, static_cast<int>(expected.size()));

    ASSERT_TRUE(WriteAppRules(rules, keys));
    ExpectDense(kAppsKey, expected.size());
  }
}

// An entry of another type than a rule list takes max(Num, 1) records, the
// ones past its own new, within the same budget of stand-ins.
TEST(ListStoreTest, ATrustedEntrysNumGivesNewRecordsWithinTheBudget) {
  const struct {
    std::uint32_t num;
    std::size_t records;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}, {777777778u, 1 + 1 + kStandInSlack}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.num);
    rlx_test::ScopedTempPrefix prefix;
    WriteRegDword(CreateKey(kAppsKey), "Num", 1);
    RegKey entry = CreateKey(kAppsKey + "\\0");
    WriteRegDword(entry, "Type", kRuleTrusted);
    WriteRegString(entry, "Filename", "C:\\app.exe");
    WriteRegDword(entry, "Num", c.num);
    const std::uint64_t calls = platform::RegistryCallsOnThisThread();
    std::vector<CAppRule> rules;
    int keys = 0;
    ASSERT_TRUE(ReadAppRules(&rules, &keys));
    EXPECT_LE(platform::RegistryCallsOnThisThread() - calls, CallBound(1));
    ASSERT_EQ(rules.size(), c.records);
    EXPECT_EQ(rules[0].filename, "C:\\app.exe");
    for (std::size_t i = 1; i < rules.size(); ++i) EXPECT_TRUE(rules[i].filename.empty()) << i;
  }
}

// The answer counters' Cache: a missing entry holds no program; a lookup
// finds every entry that exists at a cost bounded by the keys, and a new
// program goes behind the last of them. Entries are never renumbered (other
// readers keep their index by entry number), so the Cache is not made
// dense.
TEST(ListStoreTest, TheCacheFindsItsEntriesWhateverTheShape) {
  const std::string cache = std::string(kProductKey) + "\\AppCtrl\\Cache";
  auto request_of = [](std::uint32_t marker) {
    CAppRequest request(EngineEvent{});
    request.program_path = "C:\\app.exe";
    request.program_digest.fill(static_cast<std::uint8_t>(marker));
    return request;
  };
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    rlx_test::ScopedTempPrefix prefix;
    Lay(cache, damage, [&](const RegKey& entry, std::uint32_t marker) {
      Sha1Digest digest = request_of(marker).program_digest;
      WriteRegBinary(entry, "SHA1", digest.data(), 20);
      WriteRegDword(entry, "NumAllowed", 10 * marker);
    });
    for (std::uint32_t marker = 1; marker <= damage.indices.size(); ++marker) {
      const bool below_num = damage.indices[marker - 1] < damage.num;
      const std::uint64_t calls = platform::RegistryCallsOnThisThread();
      EXPECT_EQ(ReadCacheCounter(request_of(marker), kNumAllowed),
                below_num ? static_cast<int>(10 * marker) : 0)
          << marker;
      EXPECT_LE(platform::RegistryCallsOnThisThread() - calls, CallBound(damage.indices.size()));
    }
    const CAppRequest added = request_of(99);
    WriteCacheCounter(added, kNumBlocked, 4);
    EXPECT_EQ(ReadCacheCounter(added, kNumBlocked), 4);
    EXPECT_EQ(ReadCacheCounter(added, kNumAllowed), 0);  // nothing of a key left past Num
  }
}

// A write of one network rule into a list with rule keys missing puts it
// where the reader showed it and leaves the list dense.
TEST(ListStoreTest, OneNetworkRuleWrittenIntoADamagedListRepairsIt) {
  const std::string list = kNetRulesKey;
  const Damage& lone = kDamages[std::size(kDamages) - 1];
  rlx_test::ScopedTempPrefix prefix;
  Lay(list, lone, [](const RegKey& entry, std::uint32_t) {
    WriteRegDword(entry, "Protocol", kNetProtoIp);
    WriteRegDword(entry, "IpProto", 50);
  });
  std::vector<CNetRule> rules;
  ASSERT_TRUE(ReadNetRules(&rules));
  ASSERT_EQ(rules.size(), lone.read.size());
  CNetRule edited = rules.back();
  edited.ip_proto = 51;
  ASSERT_TRUE(WriteNetRule(edited, false, static_cast<int>(rules.size()) - 1));
  CNetRule added;
  added.protocol = kNetProtoIp;
  added.ip_proto = 52;
  ASSERT_TRUE(WriteNetRule(added, true, static_cast<int>(rules.size())));

  ExpectDense(list, rules.size() + 1);
  std::vector<CNetRule> back;
  ASSERT_TRUE(ReadNetRules(&back));
  ASSERT_EQ(back.size(), rules.size() + 1);
  EXPECT_EQ(back[rules.size() - 1].ip_proto, 51);
  EXPECT_EQ(back[rules.size()].ip_proto, 52);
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
        if (!rewrite.AddEntry(&entry) || WriteRegString(entry, "Name", name) != platform::kSuccess)
          return false;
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
