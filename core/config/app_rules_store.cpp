#include "core/config/app_rules_store.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

#include "core/config/app_rules_normalize.h"
#include "core/config/config_keys.h"
#include "core/config/list_keys.h"
#include "core/config/rule_address_registry.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "platform/base/crt.h"
#include "platform/registry/snapshot.h"

using platform::RegKey;
using platform::RegRoot;

platform::NamedCriticalSection AppRulesLock("AppRulesLock");

namespace {

// The entry values every record of an entry carries, and the ones of its
// type (the rest of *rule is left as it is).
void ReadEntryHead(const RegKey& entry, CAppRule* rule) {
  RegValueBatch values;
  const std::size_t type = values.Dword("Type");
  const std::size_t filename = values.Text("Filename");
  values.Binary("SHA1", rule->sha1.data(), kDigestSize);
  const std::size_t parent = values.Text("ParentFilename");
  values.Binary("SHA1Parent", rule->sha1_parent.data(), kDigestSize);
  const std::size_t till_time = values.Dword("TillTime");
  const std::size_t num_times = values.Dword("NumTimes");
  values.Read(entry);
  rule->type = static_cast<std::uint8_t>(values.TakeDword(type, 0));
  values.TakeText(filename, "BAD FILE BUG", &rule->filename);
  values.TakeText(parent, "", &rule->parent_filename);
  if (rule->type == kRuleUntil) rule->till_time = static_cast<std::int32_t>(values.TakeDword(till_time, 0));
  if (rule->type == kRuleTimes) rule->num_times = static_cast<std::int32_t>(values.TakeDword(num_times, 0));
}

void ReadRuleKey(const RegKey& key, CAppRule* rule) {
  // In the order WriteRuleKey writes them.
  RegValueBatch values;
  const std::size_t kind = values.Dword("AddrType");
  const std::size_t zone = values.Text("Zone");
  const std::size_t name = values.Text("Name");
  const std::size_t start = values.Text("AddrStart");
  const std::size_t end = values.Text("AddrEnd");
  const std::size_t port_start = values.Dword("PortStart");
  const std::size_t port_end = values.Dword("PortEnd");
  const std::size_t flags = values.Dword("Flags");
  const std::size_t protocol = values.Dword("Protocol");
  const std::size_t response = values.Dword("Response");
  const std::size_t num_conn = values.Dword("NumConn");
  values.Read(key);
  CAddrSpec& address = rule->address;
  address.kind = static_cast<std::uint8_t>(values.TakeDword(kind, 0));
  // The addresses are parsed where the batch read them; a text the batch
  // could not hold is read alone.
  auto address_at = [&values](std::size_t index) {
    std::string_view peeked;
    if (values.PeekText(index, &peeked)) return ParseIpAddress(peeked);
    std::string text;
    values.TakeText(index, "0.0.0.0", &text);
    return ParseIpAddress(text);
  };
  address.start = address_at(start);
  address.end = address_at(end);
  if (address.kind == kAddrZone) values.TakeText(zone, "", &address.zone_name);
  if (address.kind == kAddrHostName) values.TakeText(name, "", &address.host_name);
  rule->ports.first = static_cast<std::uint16_t>(values.TakeDword(port_start, 0));
  rule->ports.last = static_cast<std::uint16_t>(values.TakeDword(port_end, 0));
  rule->flags = static_cast<std::int32_t>(values.TakeDword(flags, 1));
  rule->protocol.mask = static_cast<std::uint8_t>(values.TakeDword(protocol, 10));
  rule->response = static_cast<std::int32_t>(values.TakeDword(response, 0));
  rule->num_conn = static_cast<std::int32_t>(values.TakeDword(num_conn, 0xFFFFFFFF));
  rule->limited = rule->num_conn > 0 ? 1 : 0;
}

// Reads the tree; false when the Apps key can be neither opened nor created.
bool ReadStoredRules(std::vector<CAppRule>* rules, int* key_count) {
  // The records already in *rules are written over rather than destroyed
  // and made again, so their texts keep their buffers: a reader that reads
  // the list again and again allocates next to nothing.
  *key_count = 0;
  AllUsersSecurity security;
  RegKey apps;
  if (RegKey::Create(RegRoot::kLocalMachine, kAppsKey, platform::kKeyRead, security.attributes(), &apps,
                     nullptr) != platform::kSuccess) {
    rules->clear();
    return false;
  }
  const std::uint32_t entries = ReadEntryCount(apps);
  *key_count = static_cast<int>(entries);

  // One pass over the entries, each read once while it is in the cache.
  // An entry's rule count is its Num bounded by its rule keys too, so a
  // damaged one costs nothing. An entry takes max(that count, 1) records;
  // those it does not fill (a rule list of no rules, an entry of another
  // type whose Num is above 1) are new ones after all the others.
  std::size_t next = 0;
  std::size_t trailing_new = 0;
  auto record = [&]() -> CAppRule& {
    if (next == rules->size()) rules->emplace_back();
    return (*rules)[next++];
  };
  // The head is made fresh by copying a new record over it, which keeps
  // its texts' buffers: one entry's paths do not free the last one's.
  const CAppRule fresh;
  CAppRule head;
  // Each entry and rule key is opened into the same handle in turn.
  RegKey entry, key;
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (apps.OpenSubKey(EntryKeyName(i), platform::kKeyRead, &entry) != platform::kSuccess) continue;
    const std::uint32_t rule_count = ReadEntryCount(entry);
    head = fresh;
    ReadEntryHead(entry, &head);
    if (head.type != kRuleList) {
      record() = std::move(head);
      trailing_new += std::max<std::uint32_t>(rule_count, 1) - 1;
      continue;
    }
    if (rule_count == 0) ++trailing_new;
    for (std::uint32_t j = 0; j < rule_count; ++j) {
      CAppRule& rule = record();
      // A rule key that does not open leaves its record new.
      if (entry.OpenSubKey(EntryKeyName(j), platform::kKeyRead, &key) != platform::kSuccess) {
        rule.Reset();
        continue;
      }
      rule = head;
      ReadRuleKey(key, &rule);
    }
  }
  for (; trailing_new > 0; --trailing_new) record().Reset();
  rules->resize(next);
  return true;
}

// Every write of a run, false once one failed.
class Writes {
 public:
  void Check(platform::Status status) { ok_ = ok_ && status == platform::kSuccess; }
  void Also(bool ok) { ok_ = ok_ && ok; }
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
};

bool WriteRuleKey(const RegKey& key, const CAppRule& rule) {
  Writes writes;
  writes.Also(WriteAddrSide(key, rule.address, kRuleAddrValueNames));
  writes.Check(WriteRegDword(key, "PortStart", rule.ports.first));
  writes.Check(WriteRegDword(key, "PortEnd", rule.ports.last));
  writes.Check(WriteRegDword(key, "Flags", static_cast<std::uint32_t>(rule.flags)));
  writes.Check(WriteRegDword(key, "Protocol", rule.protocol.mask));
  writes.Check(WriteRegDword(key, "Response", static_cast<std::uint32_t>(rule.response)));
  writes.Check(
      WriteRegDword(key, "NumConn", static_cast<std::uint32_t>(rule.limited != 0 ? rule.num_conn : -1)));
  return writes.ok();
}

bool WriteEntryHead(const RegKey& entry, const CAppRule& rule) {
  Writes writes;
  writes.Check(WriteRegDword(entry, "Type", rule.type));
  writes.Check(WriteRegString(entry, "Filename", rule.filename));
  writes.Check(WriteRegBinary(entry, "SHA1", rule.sha1.data(), kDigestSize));
  writes.Check(WriteRegString(entry, "ParentFilename", rule.parent_filename));
  writes.Check(WriteRegBinary(entry, "SHA1Parent", rule.sha1_parent.data(), kDigestSize));
  if (rule.type == kRuleUntil)
    writes.Check(WriteRegDword(entry, "TillTime", static_cast<std::uint32_t>(rule.till_time)));
  if (rule.type == kRuleTimes)
    writes.Check(WriteRegDword(entry, "NumTimes", static_cast<std::uint32_t>(rule.num_times)));
  return writes.ok();
}

// Writes the records not dropped as the entries of the rewrite; false when
// a key or value could not be written.
// What an entry key and a rule key hold besides what the writers above
// write goes, so a key kept from the old list ends up as a fresh one would.
bool RemoveOtherEntryValues(const RegKey& entry, const CAppRule& head) {
  std::vector<std::string_view> names = {"Type", "Filename", "SHA1", "ParentFilename", "SHA1Parent", "Num"};
  if (head.type == kRuleUntil) names.push_back("TillTime");
  if (head.type == kRuleTimes) names.push_back("NumTimes");
  return RemoveOtherValues(entry, names);
}

bool RemoveOtherRuleValues(const RegKey& key, const CAppRule& rule) {
  std::size_t count = 0;
  const auto address = AddrSideValueNames(rule.address, kRuleAddrValueNames, &count);
  std::array<std::string_view, 10> names{};
  std::copy_n(address.begin(), count, names.begin());
  for (std::string_view name : {"PortStart", "PortEnd", "Flags", "Protocol", "Response", "NumConn"})
    names[count++] = name;
  return RemoveOtherValues(key, std::span(names.data(), count)) && RemoveOtherSubKeys(key, 0);
}

// Writes the records not dropped as the entries of the rewrite, in place
// of the old entries with the same index; false when a key or value could
// not be written.
bool WriteStoredRules(std::span<const CAppRule> rules, ListRewrite& rewrite) {
  constexpr platform::RegAccess kKeyAccess = platform::kKeyRead | platform::kKeyWrite | platform::kDelete;
  const CAppRule* entry_head = nullptr;  // first record of the current entry
  RegKey entry;
  std::uint32_t rule_index = 0;
  // An entry's Num, once all its records are written, and nothing else.
  auto finish_entry = [&] {
    if (entry_head == nullptr) return true;
    const bool list = entry_head->type == kRuleList;
    return WriteRegDword(entry, "Num", list ? rule_index : 0) == platform::kSuccess &&
           RemoveOtherEntryValues(entry, *entry_head) && RemoveOtherSubKeys(entry, list ? rule_index : 0);
  };
  for (const CAppRule& rule : rules) {
    if (rule.type == kRuleDropped) continue;
    // Consecutive rule-list records of one program and parent (compared
    // without case) share an entry. A record of type 1..4 is an entry of
    // its own: its Num of 0 must not end a rule list it would join.
    const bool new_entry = entry_head == nullptr || rule.type != kRuleList || entry_head->type != kRuleList ||
                           !platform::EqualsNoCase(rule.filename, entry_head->filename) ||
                           !platform::EqualsNoCase(rule.parent_filename, entry_head->parent_filename);
    if (new_entry) {
      if (!finish_entry()) return false;
      entry_head = &rule;
      if (!rewrite.KeepEntry(&entry) || !WriteEntryHead(entry, rule)) return false;
      rule_index = 0;
    }
    if (rule.type == kRuleList) {
      RegKey key;
      if (entry.CreateSubKey(EntryKeyName(rule_index), kKeyAccess, rewrite.security(), &key, nullptr) !=
              platform::kSuccess ||
          !WriteRuleKey(key, rule) || !RemoveOtherRuleValues(key, rule))
        return false;
      ++rule_index;
    }
  }
  return finish_entry();
}

}  // namespace

bool ReadAppRules(std::vector<CAppRule>* rules, int* key_count) {
  // A read is many registry calls; the snapshot keeps them on one
  // committed state, whichever thread or process rewrites the list.
  platform::ReadSnapshot snapshot(RegRoot::kLocalMachine);
  return ReadStoredRules(rules, key_count);
}

bool WriteAppRules(std::span<CAppRule> rules, int old_key_count) {
  std::lock_guard guard(AppRulesLock);
  std::vector<CZone> zones;
  ReadZones(&zones);
  RefreshAppRulePaths(rules, zones);
  MarkDroppedAppRules(rules);
  return RewriteList(AppRulesLock, kAppsKey, old_key_count,
                     [&](ListRewrite& rewrite) { return WriteStoredRules(rules, rewrite); });
}

bool AppendAppRules(std::span<const CAppRule> added) {
  std::lock_guard guard(AppRulesLock);
  std::vector<CAppRule> rules;
  int key_count = 0;
  if (!ReadAppRules(&rules, &key_count)) {
    rules.clear();
    key_count = 0;
  }
  rules.insert(rules.end(), added.begin(), added.end());
  return WriteAppRules(rules, key_count);
}
