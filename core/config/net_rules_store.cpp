#include "core/config/net_rules_store.h"

#include <algorithm>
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

// The whole list from `rules`, with NetRulesLock held and `zones` read;
// true when it was committed.
bool RewriteRules(std::span<CNetRule> rules, int old_count, const std::vector<CZone>& zones) {
  return RewriteList(NetRulesLock, kNetRulesKey, old_count, [&](ListRewrite& rewrite) {
    for (CNetRule& rule : rules) {
      RegKey rule_key;
      if (!rewrite.AddEntry(&rule_key) || !rule.WriteValues(rule_key, zones)) return false;
    }
    return true;
  });
}

// A rule of an unknown protocol is stored all the same (the engine skips
// it, and must not lose the rules behind it) but makes a write's result
// false.
bool AllKnown(std::span<const CNetRule> rules) {
  return std::all_of(rules.begin(), rules.end(),
                     [](const CNetRule& rule) { return rule.HasKnownProtocol(); });
}

// True when the stored list has a rule key at every index below its Num,
// so that a reader's positions are the keys' indices (also when the key is
// missing: an empty list).
bool StoredListIsDense() {
  RegKey rules_key;
  return RegKey::Open(RegRoot::kLocalMachine, kNetRulesKey, platform::kKeyRead, &rules_key) !=
             platform::kSuccess ||
         IsDenseList(rules_key);
}

// `rules` put at the reader's positions first_index on (with `adding`,
// behind the rules read), and the whole list rewritten: a list with rule
// keys missing becomes dense, its positions the ones its reader showed.
bool RepairAndWriteAt(std::span<CNetRule> rules, bool adding, int first_index,
                      const std::vector<CZone>& zones) {
  std::vector<CNetRule> stored;
  if (!ReadNetRules(&stored)) return false;
  const auto first = static_cast<std::size_t>(first_index);
  if (adding ? first < stored.size() : first + rules.size() > stored.size()) return false;
  const int old_count = static_cast<int>(stored.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (first + i < stored.size()) {
      stored[first + i].CopyFrom(rules[i]);
    } else {
      stored.emplace_back().CopyFrom(rules[i]);
    }
  }
  if (!RewriteRules(stored, old_count, zones)) return false;
  // The records written took their zones' ranges again; so do the caller's.
  for (std::size_t i = 0; i < rules.size(); ++i) rules[i].CopyFrom(stored[first + i]);
  return AllKnown(rules);
}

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
  StandInBudget budget;
  WalkEntries(rules_key, 0, platform::kKeyRead, &budget, [&](std::uint32_t, RegKey* rule_key) {
    CNetRule& rule = rules->emplace_back();  // a missing rule key reads as a new rule
    if (rule_key != nullptr) rule.Read(*rule_key);
    return true;
  });
  return true;
}

bool RewriteNetRules(std::span<CNetRule> rules, int old_count) {
  std::lock_guard lock(NetRulesLock);
  // The zones are read before the transaction opens: the zone store's lock
  // is never taken inside one.
  std::vector<CZone> zones;
  ReadZones(&zones);
  return RewriteRules(rules, old_count, zones) && AllKnown(rules);
}

bool ModifyNetRules(const std::function<bool(std::vector<CNetRule>&)>& change, const ConfigNotify& notify) {
  bool committed = false;
  bool all_known = false;
  {
    std::lock_guard lock(NetRulesLock);
    std::vector<CNetRule> rules;
    if (!ReadNetRules(&rules)) return false;
    const int old_count = static_cast<int>(rules.size());
    if (!change(rules)) return false;
    std::vector<CZone> zones;
    ReadZones(&zones);
    committed = RewriteRules(rules, old_count, zones);
    all_known = AllKnown(rules);
  }
  if (committed && notify.net_config_changed) notify.net_config_changed();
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
  if (!StoredListIsDense()) return RepairAndWriteAt(rules, adding, first_index, zones);
  AllUsersSecurity security;
  platform::Transaction transaction(RegRoot::kLocalMachine);
  if (transaction.status() != platform::kSuccess) return false;

  RegKey rules_key;
  if (RegKey::Create(RegRoot::kLocalMachine, kNetRulesKey,
                     platform::kKeyRead | platform::kKeyCreateSubKey | platform::kKeySetValue,
                     security.attributes(), &rules_key, nullptr) != platform::kSuccess)
    return false;
  // Added behind the rules a reader sees: the list is dense.
  if (adding && WriteRegDword(rules_key, "Num", ReadRegDword(rules_key, "Num", 0) + 1) != platform::kSuccess)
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
