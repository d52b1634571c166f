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

// The values of an entry key that every record of the entry carries, and
// those of its type; listed once (in the order the rewrite writes them)
// and read from entry after entry.
class EntryHeadReader {
 public:
  EntryHeadReader() {
    type_ = values_.Dword("Type");
    filename_ = values_.Text("Filename");
    values_.Binary("SHA1", sha1_.data(), kDigestSize);
    parent_ = values_.Text("ParentFilename");
    values_.Binary("SHA1Parent", sha1_parent_.data(), kDigestSize);
    till_time_ = values_.Dword("TillTime");
    num_times_ = values_.Dword("NumTimes");
    num_ = values_.Dword("Num");
  }

  // Reads `entry` into *rule (the rest of it is left as it is); returns
  // the entry's stored Num.
  std::uint32_t Read(const RegKey& entry, CAppRule* rule) {
    // A digest shorter than its 20 bytes leaves zeros after it, as in a
    // new record.
    sha1_.fill(0);
    sha1_parent_.fill(0);
    values_.Read(entry);
    rule->type = static_cast<std::uint8_t>(values_.TakeDword(type_, 0));
    values_.TakeText(filename_, "BAD FILE BUG", &rule->filename);
    rule->sha1 = sha1_;
    values_.TakeText(parent_, "", &rule->parent_filename);
    rule->sha1_parent = sha1_parent_;
    if (rule->type == kRuleUntil) rule->till_time = static_cast<std::int32_t>(values_.TakeDword(till_time_, 0));
    if (rule->type == kRuleTimes) rule->num_times = static_cast<std::int32_t>(values_.TakeDword(num_times_, 0));
    return values_.TakeDword(num_, 0);
  }

 private:
  RegValueBatch values_;
  Sha1Digest sha1_{}, sha1_parent_{};
  std::size_t type_, filename_, parent_, till_time_, num_times_, num_;
};

// The values of a rule key; listed once (in the order WriteRuleKey writes
// them) and read from rule key after rule key.
class RuleKeyReader {
 public:
  // Reads `key` into the rule's own members of *rule.
  void Read(const RegKey& key, CAppRule* rule) {
    values_.Read(key);
    CAddrSpec& address = rule->address;
    address.kind = static_cast<std::uint8_t>(values_.TakeDword(kind_, 0));
    address.start = AddressAt(start_);
    address.end = AddressAt(end_);
    if (address.kind == kAddrZone) values_.TakeText(zone_, "", &address.zone_name);
    if (address.kind == kAddrHostName) values_.TakeText(name_, "", &address.host_name);
    rule->ports.first = static_cast<std::uint16_t>(values_.TakeDword(port_start_, 0));
    rule->ports.last = static_cast<std::uint16_t>(values_.TakeDword(port_end_, 0));
    rule->flags = static_cast<std::int32_t>(values_.TakeDword(flags_, 1));
    rule->protocol.mask = static_cast<std::uint8_t>(values_.TakeDword(protocol_, 10));
    rule->response = static_cast<std::int32_t>(values_.TakeDword(response_, 0));
    rule->num_conn = static_cast<std::int32_t>(values_.TakeDword(num_conn_, 0xFFFFFFFF));
    rule->limited = rule->num_conn > 0 ? 1 : 0;
  }

 private:
  // The address of value `index`, parsed where the batch read it; a text
  // the batch could not hold is read alone.
  std::uint32_t AddressAt(std::size_t index) const {
    std::string_view peeked;
    if (values_.PeekText(index, &peeked)) return ParseIpAddress(peeked);
    std::string text;
    values_.TakeText(index, "0.0.0.0", &text);
    return ParseIpAddress(text);
  }

  RegValueBatch values_;
  std::size_t kind_ = values_.Dword("AddrType");
  std::size_t zone_ = values_.Text("Zone");
  std::size_t name_ = values_.Text("Name");
  std::size_t start_ = values_.Text("AddrStart");
  std::size_t end_ = values_.Text("AddrEnd");
  std::size_t port_start_ = values_.Dword("PortStart");
  std::size_t port_end_ = values_.Dword("PortEnd");
  std::size_t flags_ = values_.Dword("Flags");
  std::size_t protocol_ = values_.Dword("Protocol");
  std::size_t response_ = values_.Dword("Response");
  std::size_t num_conn_ = values_.Dword("NumConn");
};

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

  // One pass over the entries, each read once while it is in the cache.
  // An entry takes max(its Num, 1) records: a rule list one per rule key
  // below its Num (a missing one a new record in its place), any other
  // type its own record and, for a Num above 1, new ones after all the
  // others, as do rule lists of no rules. Missing rule keys and the new
  // records past an entry's own all draw on one stand-in budget (the list
  // frame's), so a damaged Num anywhere costs only the keys there are. A
  // missing entry key adds nothing.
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
  EntryHeadReader head_reader;
  RuleKeyReader rule_reader;
  StandInBudget budget;
  const ListWalk entries =
      WalkEntries(apps, 0, platform::kKeyRead, nullptr, [&](std::uint32_t, RegKey* entry) {
        budget.AddKeys(1);
        head = fresh;
        const std::uint32_t stored = head_reader.Read(*entry, &head);
        if (head.type != kRuleList) {
          record() = std::move(head);
          for (std::uint32_t extra = 1; extra < stored && budget.Take(); ++extra) ++trailing_new;
          return true;
        }
        const ListWalk rule_keys =
            WalkEntriesBelow(*entry, stored, 0, platform::kKeyRead, &budget, [&](std::uint32_t, RegKey* key) {
              if (key == nullptr) {
                record().Reset();
                return true;
              }
              CAppRule& rule = record();
              rule = head;
              rule_reader.Read(*key, &rule);
              return true;
            });
        if (rule_keys.num == 0) ++trailing_new;
        return true;
      });
  *key_count = static_cast<int>(entries.keys);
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

bool ModifyAppRules(const std::function<bool(std::vector<CAppRule>&)>& change, const ConfigNotify& notify) {
  bool written = false;
  {
    std::lock_guard guard(AppRulesLock);
    std::vector<CAppRule> rules;
    int key_count = 0;
    if (!ReadAppRules(&rules, &key_count) || !change(rules)) return false;
    written = WriteAppRules(rules, key_count);
  }
  // Outside the lock: the engine link takes its own.
  if (written) {
    if (notify.settings_changed) notify.settings_changed(1);
    if (notify.app_rules_changed) notify.app_rules_changed();
  }
  return written;
}

bool AppendAppRules(std::span<const CAppRule> added, const ConfigNotify& notify) {
  return ModifyAppRules(
      [&](std::vector<CAppRule>& rules) {
        rules.insert(rules.end(), added.begin(), added.end());
        return true;
      },
      notify);
}
