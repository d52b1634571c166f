#include "core/config/net_rules_store.h"

#include <mutex>
#include <string>

#include "core/config/list_keys.h"
#include "core/config/zones.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "platform/registry/snapshot.h"
#include "platform/registry/transaction.h"

using platform::RegKey;
using platform::RegRoot;

platform::NamedCriticalSection NetRulesLock("NetRulesLock");

namespace {

const std::string kNetRulesKey = std::string(kProductKey) + "\\NetCtrl\\Rules";

}  // namespace

bool ReadNetRules(std::vector<CNetRule>* rules) {
  std::lock_guard lock(NetRulesLock);
  rules->clear();
  RegKey rules_key;
  AllUsersSecurity security;
  if (RegKey::Create(RegRoot::kLocalMachine, kNetRulesKey, platform::kKeyRead, security.attributes(),
                     &rules_key, nullptr) != platform::kSuccess)
    return false;

  // One committed state from Num to the last rule, whoever rewrites the
  // list meanwhile.
  platform::ReadSnapshot snapshot(RegRoot::kLocalMachine);
  const std::uint32_t count = ReadEntryCount(rules_key);
  rules->resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    RegKey rule_key;
    if (rules_key.OpenSubKey(EntryKeyName(i), platform::kKeyRead, &rule_key) == platform::kSuccess)
      (*rules)[i].Read(rule_key);
  }
  return true;
}

bool RewriteNetRules(std::span<CNetRule> rules, int old_count) {
  std::lock_guard lock(NetRulesLock);
  // The zones are read before the transaction opens: the zone store's lock
  // is never taken inside one.
  std::vector<CZone> zones;
  ReadZones(&zones);
  // A rule of an unknown protocol is stored all the same (the engine skips
  // it, and must not lose the rules behind it) but makes the result false.
  bool all_known = true;
  const bool committed = RewriteList(NetRulesLock, kNetRulesKey, old_count, [&](ListRewrite& rewrite) {
    for (CNetRule& rule : rules) {
      RegKey rule_key;
      if (!rewrite.AddEntry(&rule_key) || !rule.WriteValues(rule_key, zones)) return false;
      all_known = rule.HasKnownProtocol() && all_known;
    }
    return true;
  });
  return committed && all_known;
}

namespace {

// The rules at first_index on, in one transaction; with `adding` Num grows
// by one first.
bool WriteRulesAt(std::span<CNetRule> rules, bool adding, int first_index) {
  if (first_index < 0) return false;
  std::lock_guard lock(NetRulesLock);
  std::vector<CZone> zones;
  ReadZones(&zones);
  AllUsersSecurity security;
  platform::Transaction transaction(RegRoot::kLocalMachine);
  if (transaction.status() != platform::kSuccess) return false;

  RegKey rules_key;
  if (RegKey::Create(RegRoot::kLocalMachine, kNetRulesKey,
                     platform::kKeyRead | platform::kKeyCreateSubKey | platform::kKeySetValue,
                     security.attributes(), &rules_key, nullptr) != platform::kSuccess)
    return false;
  // Added behind the rules a reader sees, whatever a damaged Num says.
  if (adding && WriteRegDword(rules_key, "Num", ReadEntryCount(rules_key) + 1) != platform::kSuccess)
    return false;
  bool all_known = true;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    RegKey rule_key;
    const auto index = static_cast<std::uint32_t>(first_index) + static_cast<std::uint32_t>(i);
    if (rules_key.CreateSubKey(EntryKeyName(index), platform::kKeyWrite, security.attributes(), &rule_key,
                               nullptr) != platform::kSuccess ||
        !rules[i].WriteValues(rule_key, zones))
      return false;  // rolled back: the list stays as it was
    all_known = rules[i].HasKnownProtocol() && all_known;
  }
  if (transaction.Commit() != platform::kSuccess) return false;
  return all_known;
}

}  // namespace

bool WriteNetRule(CNetRule& rule, bool adding, int index) {
  return WriteRulesAt(std::span<CNetRule>(&rule, 1), adding, index);
}

bool WriteNetRulesAt(std::span<CNetRule> rules, int first_index) { return WriteRulesAt(rules, false, first_index); }
