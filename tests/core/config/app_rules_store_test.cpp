// The application-rule store under AppCtrl\Apps: reading the tree, the
// stored layout, grouping into entries, and read-back equality; the rule
// order and equality.
#include "core/config/app_rules_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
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

// Builds a list-type rule with one port and one address. The digest bytes are all 0x11 so that a
// stored or inherited digest can be told from a zeroed one. The parent is left at its default,
// which the store writes as "-".
CAppRule Rule(const char* program, std::uint16_t port) {
  CAppRule rule;
  rule.filename = program;
  rule.sha1.fill(0x11);
  rule.ports.first = rule.ports.last = port;
  rule.address.SetSingle(Ip("10.0.0.1"));
  return rule;
}

// Key names passed to the helpers are relative to Apps: "0" is the first entry and "0\\1" its
// second rule key. GoogleTest builds a new fixture object for each test, so no test sees keys left
// by another.
class AppRulesStoreTest : public ::testing::Test {
 protected:
  // Opens an existing key for reading; an empty name means Apps itself. A failed open is recorded
  // as a test failure, but the test goes on with a key that was not opened.
  static RegKey Key(const std::string& below_apps) {
    RegKey key;
    EXPECT_EQ(RegKey::Open(RegRoot::kLocalMachine, kAppsKey + (below_apps.empty() ? "" : "\\" + below_apps),
                           platform::kKeyRead, &key),
              platform::kSuccess)
        << below_apps;
    return key;
  }
  // Also used on keys that are already there: creating an existing key opens it with its values
  // and subkeys intact, so tests can plant extra data in a stored list.
  static RegKey CreateKey(const std::string& below_apps) {
    RegKey key;
    EXPECT_EQ(RegKey::Create(RegRoot::kLocalMachine, kAppsKey + (below_apps.empty() ? "" : "\\" + below_apps),
                             platform::kKeyAllAccess, nullptr, &key, nullptr),
              platform::kSuccess);
    return key;
  }
  // Does not fail the test when the open fails, unlike Key, so it can be used to check that a key
  // is gone. A failure for another reason also counts as absent.
  static bool Exists(const std::string& below_apps) {
    RegKey key;
    return RegKey::Open(RegRoot::kLocalMachine, kAppsKey + "\\" + below_apps, platform::kKeyRead, &key) ==
           platform::kSuccess;
  }
  // Asks for the size alone, with no type or data buffer, so a value of whatever type counts as
  // present.
  static bool HasValue(const RegKey& key, const char* name) {
    std::uint32_t size = 0;
    return key.QueryValue(name, nullptr, nullptr, &size) == platform::kSuccess;
  }
  // The optional result is the number of entry keys, not of records. It is what WriteAppRules
  // takes as its second argument when the list is rewritten.
  static std::vector<CAppRule> Read(int* keys = nullptr) {
    std::vector<CAppRule> rules;
    int count = 0;
    EXPECT_TRUE(ReadAppRules(&rules, &count));
    if (keys) *keys = count;
    return rules;
  }

  // Being a fixture member, the prefix is in place before the test body runs and goes away after
  // it, so the registry calls of the whole test work on the temporary tree.
  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(AppRulesStoreTest, ReadOfMissingKeyCreatesItEmpty) {
  // Both outputs start with wrong contents, 5 keys and two records, so the checks below show that
  // the read resets them instead of leaving or appending.
  int keys = 5;
  std::vector<CAppRule> rules(2);
  EXPECT_TRUE(ReadAppRules(&rules, &keys));
  EXPECT_TRUE(rules.empty());
  EXPECT_EQ(keys, 0);
  std::vector<std::uint8_t> descriptor;
  RegKey apps;
  // Reading the security descriptor needs the read-control right, so the key is opened with that
  // instead of the helper's read access.
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, kAppsKey, platform::kReadControl, &apps),
            platform::kSuccess);
  ASSERT_EQ(apps.GetSecurity(&descriptor), platform::kSuccess);
  EXPECT_FALSE(descriptor.empty());  // created for all users
}

// A tree as another writer may have left it: the reader's record count and
// order follow the entries' Num, and missing keys give new records.
TEST_F(AppRulesStoreTest, ReadFlattensEntriesByTheirNum) {
  RegKey apps = CreateKey("");
  WriteRegDword(apps, "Num", 4);
  RegKey trusted = CreateKey("0");  // Type 1 with Num 3: one record and two new ones at the end
  WriteRegDword(trusted, "Type", 1);
  WriteRegString(trusted, "Filename", "C:\\a.exe");
  WriteRegString(trusted, "ParentFilename", "-");
  // For an entry that is not a rule list Num still adds records: 3 gives one filled record plus
  // two blank ones, which land behind the records of all four entries.
  WriteRegDword(trusted, "Num", 3);
  RegKey list = CreateKey("1");  // Type 0, rule key 0 missing, rule key 1 with defaults
  WriteRegString(list, "Filename", "C:\\b.exe");
  WriteRegString(list, "ParentFilename", "C:\\p.exe");
  std::uint8_t digest[20];
  std::fill(std::begin(digest), std::end(digest), 0x22);
  WriteRegBinary(list, "SHA1Parent", digest, 20);
  WriteRegDword(list, "Num", 2);
  // An empty rule key, so each field of rules[2] that lives in a rule key has to come from the
  // reader's defaults.
  CreateKey("1\\1");
  RegKey until = CreateKey("2");  // Type 3 without a Filename
  WriteRegDword(until, "Type", 3);
  WriteRegDword(until, "TillTime", 12345);
  // Planted on a type 3 entry to show that the reader picks its extra values by type: TillTime is
  // taken here and NumTimes is not.
  WriteRegDword(until, "NumTimes", 9);
  RegKey limited = CreateKey("3");
  WriteRegString(limited, "Filename", "C:\\c.exe");
  WriteRegDword(limited, "Num", 1);
  RegKey rule = CreateKey("3\\0");
  WriteRegDword(rule, "AddrType", 3);
  WriteRegString(rule, "Name", "mail.example.net");
  // A zone name next to a host name: the address kind decides which of the two names is read, so
  // this one must not reach the record.
  WriteRegString(rule, "Zone", "ignored for kind 3");
  WriteRegString(rule, "AddrStart", "200.0.0.1");
  WriteRegString(rule, "AddrEnd", "200.0.0.9");
  // 0x10019 is 65536 + 25; cut to the 16 bits of a port it gives 25, the same as PortEnd below.
  WriteRegDword(rule, "PortStart", 0x10019);  // low 16 bits
  WriteRegDword(rule, "PortEnd", 25);
  // 0x105 is 261; cut to 8 bits it gives a mask of 5.
  WriteRegDword(rule, "Protocol", 0x105);  // low 8 bits
  WriteRegDword(rule, "Flags", 0);
  WriteRegDword(rule, "Response", 1);
  WriteRegDword(rule, "NumConn", 5);

  int keys = 0;
  // Positions to expect: entry 0 fills index 0, entry 1 fills 1 and 2, entry 2 fills 3, entry 3
  // fills 4, and the two extra records of entry 0 take 5 and 6.
  const std::vector<CAppRule> rules = Read(&keys);
  EXPECT_EQ(keys, 4);
  ASSERT_EQ(rules.size(), 7u);  // max(Num, 1) per entry: 3 + 2 + 1 + 1
  EXPECT_EQ(rules[0].type, kRuleTrusted);
  EXPECT_EQ(rules[0].filename, "C:\\a.exe");
  EXPECT_TRUE(rules[1].filename.empty());  // rule key 1\0 missing: a new record in its place
  EXPECT_EQ(rules[2].filename, "C:\\b.exe");
  EXPECT_EQ(rules[2].parent_filename, "C:\\p.exe");
  EXPECT_EQ(rules[2].sha1_parent[0], 0x22);
  // From here to the limit check these are the defaults for a rule key without values: flags 1,
  // mask 10, and no connection limit, held as num_conn -1 with limited 0.
  EXPECT_EQ(rules[2].flags, 1);
  EXPECT_EQ(rules[2].protocol.mask, 10);
  EXPECT_EQ(rules[2].num_conn, -1);
  EXPECT_EQ(rules[2].limited, 0);
  EXPECT_EQ(rules[3].type, kRuleUntil);
  // The reader puts this text in place of a missing Filename. The record therefore has a non-empty
  // program path and is not taken for one of the blank records.
  EXPECT_EQ(rules[3].filename, "BAD FILE BUG");
  // A missing ParentFilename reads as an empty string, which differs from the "-" that a written
  // record without a parent holds.
  EXPECT_EQ(rules[3].parent_filename, "");
  EXPECT_EQ(rules[3].till_time, 12345);
  EXPECT_EQ(rules[3].num_times, 0);  // read for type 4 only
  const CAppRule& host = rules[4];
  EXPECT_EQ(host.address.kind, kAddrHostName);
  EXPECT_EQ(host.address.host_name, "mail.example.net");
  EXPECT_EQ(host.address.zone_name, "");
  EXPECT_EQ(host.address.start, Ip("200.0.0.1"));
  EXPECT_EQ(host.address.end, Ip("200.0.0.9"));
  EXPECT_EQ(host.ports.first, 25);
  EXPECT_EQ(host.protocol.mask, 5);
  EXPECT_EQ(host.flags, 0);
  EXPECT_EQ(host.response, 1);
  EXPECT_EQ(host.num_conn, 5);
  // The limit switch has no value of its own in the tree. It follows from NumConn: 5 switches it
  // on, while the missing value in rules[2] leaves it off.
  EXPECT_EQ(host.limited, 1);
  for (std::size_t i = 5; i < rules.size(); ++i) EXPECT_TRUE(rules[i].filename.empty()) << i;
}

// Entries are read one after the other with the same buffers: nothing of
// one entry may show in the next.
TEST_F(AppRulesStoreTest, EntriesReadInTurnKeepNothingOfTheLast) {
  RegKey apps = CreateKey("");
  WriteRegDword(apps, "Num", 2);
  // The digests differ in length and content, so bytes left over from the first entry would show
  // up as 0x11 behind the five bytes of the second.
  std::uint8_t full[20], short_digest[5];
  std::fill(std::begin(full), std::end(full), 0x11);
  std::fill(std::begin(short_digest), std::end(short_digest), 0x33);
  RegKey first = CreateKey("0");
  WriteRegString(first, "Filename", "C:\\a.exe");
  WriteRegBinary(first, "SHA1", full, 20);
  WriteRegDword(first, "Num", 2);
  // The ports 7 and 8 are set without other values, so that the last one, 8, is what a stale rule
  // buffer would carry into the next entry.
  WriteRegDword(CreateKey("0\\0"), "PortStart", 7);
  WriteRegDword(CreateKey("0\\1"), "PortStart", 8);
  RegKey second = CreateKey("1");
  WriteRegString(second, "Filename", "C:\\b.exe");
  WriteRegBinary(second, "SHA1", short_digest, 5);
  WriteRegDword(second, "Num", 1);
  // Has no PortStart: the record must get the default 0 and not the 8 read just before it.
  CreateKey("1\\0");

  int keys = 0;
  const std::vector<CAppRule> rules = Read(&keys);
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].ports.first, 7);
  EXPECT_EQ(rules[1].ports.first, 8);
  // The digest is stored once in the entry key, yet the second rule of the entry carries it as
  // well, down to its last byte.
  EXPECT_EQ(rules[1].sha1[19], 0x11);
  EXPECT_EQ(rules[2].filename, "C:\\b.exe");
  EXPECT_EQ(rules[2].sha1[4], 0x33);
  EXPECT_EQ(rules[2].sha1[5], 0);  // after the short digest: zeros, not the last entry's bytes
  EXPECT_EQ(rules[2].ports.first, 0);
}

TEST_F(AppRulesStoreTest, WriteLaysOutEntriesAndRuleKeys) {
  // Four records that make three entries: the first two share one, the web program has its own,
  // and the last record opens a third although its program was seen before. Only neighbours are
  // joined, which keeps the order of the list.
  std::vector<CAppRule> rules;
  rules.push_back(Rule("C:\\Apps\\mail.exe", 25));
  rules.push_back(Rule("c:\\apps\\MAIL.exe", 110));  // other letter case: same entry
  rules.back().limited = 1;
  rules.back().num_conn = 7;
  CAppRule until = Rule("C:\\Apps\\web.exe", 0);
  until.type = kRuleUntil;
  until.till_time = 999;
  rules.push_back(until);
  rules.push_back(Rule("C:\\Apps\\mail.exe", 143));  // separated by another program: a new entry
  rules.back().address.kind = kAddrZone;
  rules.back().address.zone_name = "Gone";
  rules.back().protocol.mask = 15;
  rules.back().response = kResponseDeny;
  rules.back().flags = 0;

  // The second argument is the number of entry keys the list has now; 0 fits a prefix in which
  // nothing has been stored.
  ASSERT_TRUE(WriteAppRules(rules, 0));

  RegKey apps = Key("");
  EXPECT_EQ(ReadRegDword(apps, "Num", 0), 3u);
  RegKey mail = Key("0");
  // The fallback of 9 differs from the expected 0, so a missing value fails the check instead of
  // passing as the default. The other fallbacks in this test are chosen the same way.
  EXPECT_EQ(ReadRegDword(mail, "Type", 9), 0u);
  // The entry takes the spelling of the first record in the group; the different letter case of
  // the second record is not kept.
  EXPECT_EQ(ReadRegString(mail, "Filename", ""), "C:\\Apps\\mail.exe");
  EXPECT_EQ(ReadRegString(mail, "ParentFilename", ""), "-");
  EXPECT_EQ(ReadRegDword(mail, "Num", 0), 2u);
  // The extra values belong to their types: a rule list stores neither a time limit nor a count.
  EXPECT_FALSE(HasValue(mail, "TillTime"));
  EXPECT_FALSE(HasValue(mail, "NumTimes"));
  std::uint8_t digest[20] = {};
  ReadRegBinary(mail, "SHA1", digest, 20);
  EXPECT_EQ(digest[19], 0x11);

  RegKey first = Key("0\\0");
  EXPECT_EQ(ReadRegDword(first, "AddrType", 9), 0u);
  EXPECT_EQ(ReadRegString(first, "AddrStart", ""), "10.0.0.1");
  EXPECT_EQ(ReadRegString(first, "AddrEnd", ""), "10.0.0.1");
  // A single address has no zone and no host name, and the values are left out, not written empty.
  EXPECT_FALSE(HasValue(first, "Zone"));
  EXPECT_FALSE(HasValue(first, "Name"));
  EXPECT_EQ(ReadRegDword(first, "PortStart", 0), 25u);
  EXPECT_EQ(ReadRegDword(first, "PortEnd", 0), 25u);
  EXPECT_EQ(ReadRegDword(first, "Flags", 0), 1u);
  EXPECT_EQ(ReadRegDword(first, "Protocol", 0), 10u);
  EXPECT_EQ(ReadRegDword(first, "Response", 9), 0u);
  // num_conn is -1 when there is no limit, and as an unsigned 32-bit value that is 0xFFFFFFFF.
  EXPECT_EQ(ReadRegDword(first, "NumConn", 0), 0xFFFFFFFFu);
  EXPECT_EQ(ReadRegDword(Key("0\\1"), "NumConn", 0), 7u);

  RegKey web = Key("1");
  EXPECT_EQ(ReadRegDword(web, "Type", 0), 3u);
  EXPECT_EQ(ReadRegDword(web, "TillTime", 0), 999u);
  // An entry that is not a rule list stores Num 0 and has no rule keys, although it makes one
  // record when read. The reader's minimum of one record per entry covers this.
  EXPECT_EQ(ReadRegDword(web, "Num", 9), 0u);
  EXPECT_FALSE(Exists("1\\0"));

  RegKey zone = Key("2\\0");
  EXPECT_EQ(ReadRegDword(zone, "AddrType", 0), 2u);
  EXPECT_EQ(ReadRegString(zone, "Zone", ""), "Gone");
  // A zone that can't be found is stored with this address as both start and end, in place of the
  // record's own 10.0.0.1.
  EXPECT_EQ(ReadRegString(zone, "AddrStart", ""), "192.168.255.255");
  EXPECT_EQ(ReadRegString(zone, "AddrEnd", ""), "192.168.255.255");
}

TEST_F(AppRulesStoreTest, ReadBackEqualsWhatWasWritten) {
  std::vector<CAppRule> rules;
  rules.push_back(Rule("C:\\Apps\\a.exe", 80));
  // The end address has its top bit set: 250 is 0xFA. A signed comparison or conversion on the way
  // to the registry and back would break the range.
  rules.back().address.SetRange(Ip("10.0.0.1"), Ip("250.0.0.1"));
  rules.back().parent_filename = "C:\\Windows\\explorer.exe";
  rules.back().sha1_parent.fill(0x33);
  rules.push_back(Rule("C:\\Apps\\a.exe", 443));
  // Parent path and parent digest are stored once per entry, so both records need the same ones to
  // share an entry and still read back equal.
  rules.back().parent_filename = "C:\\Windows\\explorer.exe";
  rules.back().sha1_parent.fill(0x33);
  rules.back().address.kind = kAddrHostName;
  rules.back().address.host_name = "www.example.org";
  rules.back().address.start = Ip("93.184.216.34");
  rules.back().address.end = Ip("93.184.216.40");
  rules.back().limited = 1;
  rules.back().num_conn = 30;
  rules.back().response = kResponseNotify;
  CAppRule times = Rule("C:\\Apps\\b.exe", 0);
  times.type = kRuleTimes;
  times.num_times = 4;
  rules.push_back(times);
  CAppRule trusted = Rule("C:\\Apps\\c.exe", 0);
  trusted.type = kRuleTrusted;
  rules.push_back(trusted);

  // The writer may change the records it is given, for instance by marking dropped ones, so it
  // gets a copy and the comparison below uses the untouched list.
  std::vector<CAppRule> written = rules;
  ASSERT_TRUE(WriteAppRules(written, 0));
  int keys = 0;
  const std::vector<CAppRule> back = Read(&keys);
  // Four records in three entries: the two rules of a.exe share one, and b.exe and c.exe have one
  // each.
  EXPECT_EQ(keys, 3);
  ASSERT_EQ(back.size(), rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    EXPECT_TRUE(back[i].IsEqual(rules[i])) << i;
    // IsEqual accepts masks that merely share a bit and ignores a bare difference in the limit
    // value, so the exact fields are compared here as well.
    EXPECT_EQ(back[i].protocol.mask, rules[i].protocol.mask) << i;
    EXPECT_EQ(back[i].address.kind, rules[i].address.kind) << i;
    EXPECT_EQ(back[i].address.host_name, rules[i].address.host_name) << i;
    EXPECT_EQ(back[i].num_conn, rules[i].num_conn) << i;
  }

  // Writing what was read changes nothing.
  std::vector<CAppRule> again = back;
  // This time the list exists, so the number of entry keys from the read is passed and the write
  // goes over the old entries.
  ASSERT_TRUE(WriteAppRules(again, keys));
  const std::vector<CAppRule> twice = Read();
  ASSERT_EQ(twice.size(), back.size());
  for (std::size_t i = 0; i < back.size(); ++i) EXPECT_TRUE(twice[i].IsEqual(back[i])) << i;
}

TEST_F(AppRulesStoreTest, RewriteRemovesOldEntriesRuleKeysAndCounters) {
  std::vector<CAppRule> rules = {Rule("C:\\a.exe", 1), Rule("C:\\a.exe", 2), Rule("C:\\a.exe", 3),
                                 Rule("C:\\b.exe", 1), Rule("C:\\c.exe", 1)};
  ASSERT_TRUE(WriteAppRules(rules, 0));
  // Plants counters that WriteAppRules does not write itself. They belong to the old entry and
  // must not carry over to the rule that takes its key.
  WriteRegDword(CreateKey("0"), "NumAllowed", 4);
  WriteRegDword(CreateKey("0"), "NumBlocked", 1);
  CreateKey("0\\7");  // a rule key beyond the entry's Num

  std::vector<CAppRule> shorter = {Rule("C:\\a.exe", 9)};
  // The 3 stands for the entries a.exe, b.exe and c.exe written above. With one entry in the new
  // list, keys 1 and 2 are surplus and have to go.
  ASSERT_TRUE(WriteAppRules(shorter, 3));
  EXPECT_FALSE(Exists("1"));
  EXPECT_FALSE(Exists("2"));
  // Key 0 is used again but now holds one rule, so its rule keys 1 and 2 are surplus too, as is
  // key 7, which no Num ever covered.
  EXPECT_FALSE(Exists("0\\1"));
  EXPECT_FALSE(Exists("0\\7"));
  RegKey entry = Key("0");
  EXPECT_FALSE(HasValue(entry, "NumAllowed"));
  EXPECT_FALSE(HasValue(entry, "NumBlocked"));
  const std::vector<CAppRule> back = Read();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].ports.first, 9);
}

// Every key and value below `key` by path, values by name without their
// order: what a list holds, whatever order the writes came in.
using Tree =
    std::map<std::string, std::map<std::string, std::pair<platform::RegType, std::vector<std::uint8_t>>>>;
// Walks depth first and adds to one shared map; the starting key has the path given by the caller
// and a subkey adds a backslash and its name. It returns void because the ASSERT macros need that.
void DumpTree(const RegKey& key, const std::string& path, Tree* tree) {
  // Indexing the map makes an entry even for a key without values, so a leftover empty key still
  // shows up as a difference between two trees.
  auto& values = (*tree)[path];
  std::string name;
  platform::RegType type = platform::kRegNone;
  std::vector<std::uint8_t> data;
  // Enumeration goes by index until a call does not succeed. The map then sorts the values by
  // name, so the order in which they were written does not matter.
  for (std::uint32_t i = 0; key.EnumValue(i, &name, &type, &data) == platform::kSuccess; ++i)
    values[name] = {type, data};
  for (std::uint32_t i = 0; key.EnumSubKey(i, &name) == platform::kSuccess; ++i) {
    RegKey sub_key;
    // A failed assertion leaves this call only; the callers further up go on with an incomplete
    // tree, but the test is already marked as failed.
    ASSERT_EQ(key.OpenSubKey(name, platform::kKeyRead, &sub_key), platform::kSuccess);
    DumpTree(sub_key, path + "\\" + name, tree);
  }
}

// A rewrite keeps the old entry keys in place and overwrites them: whatever
// the old entries held (other types, other address kinds, more rules,
// counters, foreign values and keys), the list ends up as a fresh write
// of the same rules would leave it.
TEST_F(AppRulesStoreTest, RewriteInPlaceLeavesWhatAFreshWriteLeaves) {
  // Sets both the time limit and the count whatever the type, so a writer that stored them for the
  // wrong type would leave extra values in the tree.
  auto rule = [](const char* program, std::uint16_t port, std::uint8_t type, int address_kind) {
    CAppRule made = Rule(program, port);
    made.type = type;
    made.till_time = 77;
    made.num_times = 5;
    if (address_kind == kAddrZone) made.address.SetZone("Office", {});
    if (address_kind == kAddrHostName) {
      made.address.kind = kAddrHostName;
      made.address.host_name = "host.example";
    }
    if (address_kind == kAddrRange) made.address.SetRange(Ip("10.0.0.1"), Ip("10.0.0.9"));
    return made;
  };
  // Gives four entries: 0 is a.exe with three rules, 1 is b.exe until a time, 2 is c.exe with one
  // rule, and 3 is d.exe.
  std::vector<CAppRule> old_rules = {
      rule("C:\\a.exe", 1, kRuleList, kAddrZone),     rule("C:\\a.exe", 2, kRuleList, kAddrHostName),
      rule("C:\\a.exe", 3, kRuleList, kAddrRange),    rule("C:\\b.exe", 0, kRuleUntil, kAddrSingle),
      rule("C:\\c.exe", 1, kRuleList, kAddrHostName), rule("C:\\d.exe", 0, kRuleTrusted, kAddrSingle)};
  // Gives three entries that reuse keys 0 to 2 with changes: 0 turns from a list into a counted
  // entry, 1 from a timed entry into a list of two rules, and 2 stays a list but its rule goes
  // from a host name to a range. Key 3 is surplus.
  const std::vector<CAppRule> new_rules = {
      rule("C:\\a.exe", 0, kRuleTimes, kAddrSingle), rule("C:\\b.exe", 4, kRuleList, kAddrSingle),
      rule("C:\\b.exe", 5, kRuleList, kAddrZone), rule("C:\\c.exe", 6, kRuleList, kAddrRange)};
  ASSERT_TRUE(WriteAppRules(old_rules, 0));
  WriteRegDword(CreateKey("0"), "NumAllowed", 4);
  // Foreign data in a rule key that the new list uses again: unlike a surplus key it is not
  // removed with its key, so the rewrite has to clean it out.
  WriteRegDword(CreateKey("2\\0"), "Extra", 1);
  CreateKey("2\\0\\Below");
  CreateKey("1\\Foreign");
  // Reads just for the count, which is 4; the key named Foreign lies below an entry and does not
  // add to it.
  int keys = 0;
  Read(&keys);
  std::vector<CAppRule> rewrite = new_rules;
  ASSERT_TRUE(WriteAppRules(rewrite, keys));
  Tree in_place;
  DumpTree(Key(""), "", &in_place);

  // Clears Apps so that the same rules can be written to an empty list. Both dumps use the empty
  // path for Apps, so their map keys can be compared directly.
  ASSERT_EQ(CreateKey("").DeleteTree(""), platform::kSuccess);
  std::vector<CAppRule> fresh = new_rules;
  ASSERT_TRUE(WriteAppRules(fresh, 0));
  Tree fresh_tree;
  DumpTree(Key(""), "", &fresh_tree);
  EXPECT_EQ(in_place, fresh_tree);
  EXPECT_EQ(in_place.size(), 7u);  // Apps, three entries, two rule keys under entry 1, one under 2
}

// A record of type 1..4 never joins a rule list of the same program: its Num
// of 0 would hide the rules stored before it.
TEST_F(AppRulesStoreTest, WholeEntryAfterRuleListInOtherCaseKeepsTheRules) {
  // Apart from letter case this is the program of the two rules before it, so a grouping by path
  // alone would join it to their entry.
  CAppRule trusted = Rule("c:\\APPS\\a.exe", 0);
  trusted.type = kRuleTrusted;
  std::vector<CAppRule> rules = {Rule("C:\\Apps\\a.exe", 80), Rule("C:\\Apps\\a.exe", 81), trusted};
  ASSERT_TRUE(WriteAppRules(rules, 0));
  const std::vector<CAppRule> back = Read();
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].ports.first, 80);
  EXPECT_EQ(back[1].ports.first, 81);
  EXPECT_EQ(back[2].type, kRuleTrusted);
  // The record keeps its own spelling, which shows that it got an entry of its own and not the
  // Filename of the rule list.
  EXPECT_EQ(back[2].filename, "c:\\APPS\\a.exe");
}

TEST_F(AppRulesStoreTest, DroppedRecordsAreMarkedInTheCallersArray) {
  CAppRule wide = Rule("C:\\a.exe", 0);
  // The ports now run from 0 to 1000 and cover port 80 of the next rule. Program, address and the
  // other fields are the same, so the second rule adds nothing and is dropped.
  wide.ports.last = 1000;
  std::vector<CAppRule> rules = {wide, Rule("C:\\a.exe", 80), CAppRule()};
  ASSERT_TRUE(WriteAppRules(rules, 0));
  // The array keeps its size and order, and a dropped record changes its type, so a caller can
  // match the records it passed with what was stored.
  EXPECT_EQ(rules[0].type, kRuleList);
  EXPECT_EQ(rules[1].type, kRuleDropped);
  EXPECT_EQ(rules[2].type, kRuleDropped);  // no program path
  EXPECT_EQ(Read().size(), 1u);
}

TEST_F(AppRulesStoreTest, GetLongPathGivesOnDiskCase) {
  // The path is looked up on the real file system of the prefix, so the folders and the file need
  // the exact letter case that the checks expect back.
  std::filesystem::create_directories(prefix_.drive_c() / "Program Files" / "Vendor");
  std::ofstream(prefix_.drive_c() / "Program Files" / "Vendor" / "App.exe") << "x";
  EXPECT_EQ(GetLongPath("c:\\program files\\VENDOR\\app.EXE"), "C:\\Program Files\\Vendor\\App.exe");
  // Forward slashes are accepted and come back as backslashes.
  EXPECT_EQ(GetLongPath("c:/program files/vendor/app.exe"), "C:\\Program Files\\Vendor\\App.exe");
  // When the last part is missing the whole path comes back as given: even the existing folder
  // keeps the caller's letter case.
  EXPECT_EQ(GetLongPath("c:\\program files\\missing.exe"), "c:\\program files\\missing.exe");
  EXPECT_EQ(GetLongPath("Q:\\no\\drive.exe"), "Q:\\no\\drive.exe");
  // The path has 3 + 300 + 4 = 307 characters, more than the 260 of a classic Windows path buffer,
  // and must come back whole, not cut.
  const std::string deep = "C:\\" + std::string(300, 'x') + ".exe";
  EXPECT_EQ(GetLongPath(deep), deep);
}

TEST(CompareAppRulesTest, OrderOfKeys) {
  // Each pair: the first sorts before the second, by the key named.
  auto rule = [](const char* program, const char* parent) {
    CAppRule r;
    r.filename = program;
    r.parent_filename = parent;
    return r;
  };
  // The key text serves the failure message alone; the comparison does not see it.
  struct Case {
    const char* key;
    CAppRule first;
    CAppRule second;
  };
  // Each pair is built so that a less important key would give the opposite order. In the third, a
  // comparison with case would put "X.exe" before "x.exe"; without case the names are equal and
  // the folders decide.
  std::vector<Case> cases = {
      {"file name before folder", rule("C:\\Z\\alpha.exe", "-"), rule("C:\\A\\beta.exe", "-")},
      {"file name without case", rule("C:\\Z\\ALPHA.exe", "-"), rule("C:\\A\\beta.exe", "-")},
      {"whole path", rule("C:\\A\\x.exe", "-"), rule("C:\\b\\X.exe", "-")},
      {"parent file name", rule("C:\\x.exe", "C:\\Z\\a.exe"), rule("C:\\x.exe", "C:\\A\\b.exe")},
      {"parent path", rule("C:\\x.exe", "C:\\A\\p.exe"), rule("C:\\x.exe", "C:\\B\\p.exe")},
  };
  // From here on the pairs share program and parent, so one changed field decides. The untouched
  // record keeps its defaults: a rule list sorts before a trusted entry.
  Case by_type{"type", rule("C:\\x.exe", "-"), rule("C:\\x.exe", "-")};
  by_type.second.type = kRuleTrusted;
  cases.push_back(by_type);
  Case by_mask{"mask", rule("C:\\x.exe", "-"), rule("C:\\x.exe", "-")};
  // The other record keeps the default mask of 10, so the order is by number, 2 before 10.
  by_mask.first.protocol.mask = 2;
  cases.push_back(by_mask);
  Case by_ports{"ports", rule("C:\\x.exe", "-"), rule("C:\\x.exe", "-")};
  by_ports.second.ports.first = 1;
  cases.push_back(by_ports);
  Case by_address{"address", rule("C:\\x.exe", "-"), rule("C:\\x.exe", "-")};
  by_address.first.address.SetSingle(Ip("10.0.0.1"));
  by_address.second.address.SetSingle(Ip("200.0.0.1"));
  cases.push_back(by_address);
  Case by_flags{"flags", rule("C:\\x.exe", "-"), rule("C:\\x.exe", "-")};
  by_flags.first.flags = 0;
  cases.push_back(by_flags);
  // Checks both directions and a record against itself, since sorting needs a comparison that is
  // consistent in all three.
  for (const Case& c : cases) {
    EXPECT_LT(CompareAppRules(c.first, c.second), 0) << c.key;
    EXPECT_GT(CompareAppRules(c.second, c.first), 0) << c.key;
    EXPECT_EQ(CompareAppRules(c.first, c.first), 0) << c.key;
  }
}

// Changes one field of a copy at a time and compares it with the base, so a wrong result names the
// field at fault.
TEST(AppRuleIsEqualTest, ByType) {
  CAppRule base = Rule("C:\\a.exe", 80);
  struct Case {
    const char* change;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*apply)(CAppRule*);
    bool equal;
  };
  // The default mask 10 is binary 1010: 2 (0010) shares a bit with it and counts as equal, 5
  // (0101) shares none. The limit value has no effect while the limit switch is off. Letter case
  // of the program counts here, unlike in the grouping of entries.
  const Case cases[] = {
      {"nothing", [](CAppRule*) {}, true},
      {"program case", [](CAppRule* r) { r->filename = "c:\\a.exe"; }, false},
      {"digest", [](CAppRule* r) { r->sha1[0] = 0; }, false},
      {"parent", [](CAppRule* r) { r->parent_filename = "C:\\p.exe"; }, false},
      {"mask sharing a bit", [](CAppRule* r) { r->protocol.mask = 2; }, true},
      {"mask sharing no bit", [](CAppRule* r) { r->protocol.mask = 5; }, false},
      {"limit value alone", [](CAppRule* r) { r->num_conn = 9; }, true},
      {"limit switch", [](CAppRule* r) { r->limited = 1; }, false},
      {"response", [](CAppRule* r) { r->response = kResponseDeny; }, false},
      {"ports", [](CAppRule* r) { r->ports.last = 81; }, false},
      {"address range", [](CAppRule* r) { r->address.end = Ip("10.0.0.2"); }, false},
      {"flags", [](CAppRule* r) { r->flags = 0; }, false},
  };
  for (const Case& c : cases) {
    CAppRule other = base;
    c.apply(&other);
    EXPECT_EQ(base.IsEqual(other), c.equal) << c.change;
  }
  // For a timed entry the deadline is compared and the ports are not. The first check differs in
  // both fields; once the deadlines match, the different port must not matter.
  CAppRule until = base, later = base;
  until.type = later.type = kRuleUntil;
  later.till_time = 5;
  later.ports.first = 1;  // not compared for type 3
  EXPECT_FALSE(until.IsEqual(later));
  later.till_time = until.till_time;
  EXPECT_TRUE(until.IsEqual(later));
}

}  // namespace
