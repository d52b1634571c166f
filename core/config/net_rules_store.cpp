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

platform::CriticalSection NetRulesLock;

namespace {

const std::string kNetRulesKey = std::string(kProductKey) + "\\NetCtrl\\Rules";

// Opens NetCtrl\Rules for writing, creating it (and NetCtrl) with the
// all-users security when missing.
platform::Status CreateRulesKey(RegKey* key) {
  AllUsersSecurity security;
  return RegKey::Create(RegRoot::kLocalMachine, kNetRulesKey,
                        platform::kKeyRead | platform::kKeyCreateSubKey | platform::kKeySetValue,
                        security.attributes(), key, nullptr);
}

// Creates (or opens) rule key `index` and writes `rule` into it.
bool WriteRuleKey(const RegKey& rules_key, int index, CNetRule& rule, std::span<const CZone> zones) {
  AllUsersSecurity security;
  RegKey rule_key;
  if (rules_key.CreateSubKey(EntryKeyName(static_cast<std::uint32_t>(index)), platform::kKeyWrite,
                             security.attributes(), &rule_key, nullptr) != platform::kSuccess)
    return false;
  return rule.Write(rule_key, zones);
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
  // list meanwhile (the lock keeps out only this process's writers).
  platform::ReadSnapshot snapshot(RegRoot::kLocalMachine);
  // A damaged Num must not make the console allocate, show and later store
  // rules that have no key.
  platform::RegKeyInfo info;
  std::uint32_t count = ReadRegDword(rules_key, "Num", 0);
  if (rules_key.QueryInfo(&info) == platform::kSuccess) count = std::min(count, info.sub_keys);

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
  platform::Transaction transaction(RegRoot::kLocalMachine);
  if (transaction.status() != platform::kSuccess) return false;

  DeleteEntryKeys(kNetRulesKey, old_count);
  RegKey rules_key;
  if (CreateRulesKey(&rules_key) != platform::kSuccess) return false;
  bool all_written =
      WriteRegDword(rules_key, "Num", static_cast<std::uint32_t>(rules.size())) == platform::kSuccess;
  // Every rule is written even after one failed: Num already counts them
  // all, and the engine must not lose the rules behind a damaged one.
  for (std::size_t i = 0; i < rules.size(); ++i)
    all_written = WriteRuleKey(rules_key, static_cast<int>(i), rules[i], zones) && all_written;
  if (transaction.Commit() != platform::kSuccess) return false;
  return all_written;
}

bool WriteNetRule(CNetRule& rule, bool adding, int index) {
  if (index < 0) return false;
  std::lock_guard lock(NetRulesLock);
  std::vector<CZone> zones;
  ReadZones(&zones);
  platform::Transaction transaction(RegRoot::kLocalMachine);
  if (transaction.status() != platform::kSuccess) return false;

  RegKey rules_key;
  if (CreateRulesKey(&rules_key) != platform::kSuccess) return false;
  bool written = true;
  if (adding)
    written = WriteRegDword(rules_key, "Num", ReadRegDword(rules_key, "Num", 0) + 1) == platform::kSuccess;
  written = WriteRuleKey(rules_key, index, rule, zones) && written;
  if (transaction.Commit() != platform::kSuccess) return false;
  return written;
}
