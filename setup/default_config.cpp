/*
 * Writes the registry state an install starts from and keeps the mark that tells a finished
 * install from an interrupted one. WriteDefaultSettings consults IsInstallComplete before it
 * overwrites any value, so MarkInstallComplete has to come after the other install steps: set too
 * early, it would make the next install keep half-written defaults. ResetLearnMode has to run
 * after the defaults, because it zeroes three values that the AppCtrl table sets to non-zero.
 */
#include "setup/default_config.h"

#include <string>
#include <vector>

#include "core/config/config_keys.h"
#include "core/config/net_rules_store.h"
#include "core/config/zones.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "platform/registry/transaction.h"

using platform::RegKey;
using platform::RegRoot;

namespace {

struct NamedValue {
  const char* name;
  std::uint32_t value;
};

// LearnMode, LearnStep and Mode are non-zero here only until ResetLearnMode puts them to 0 at the
// end of the install.
constexpr NamedValue kAppCtrlDefaults[] = {
    {"FailLowMem", 1}, {"MaxNum", 20}, {"MaxWait", 60}, {"MaxAppWait", 120}, {"LearnMode", 1},
    {"LearnStep", 6},  {"Mode", 1},    {"TcpIn", 1},    {"TcpOut", 1},       {"UdpIn", 1},
    {"UdpOut", 1},
};

constexpr NamedValue kNetCtrlDefaults[] = {
    {"HisecPeriod", 120}, {"ZombiePeriod", 5}, {"Options", 2},   {"ThSyn", 50},   {"ThUdp", 50},
    {"ThIcmp", 50},       {"SynDelta", 20},    {"UdpDelta", 20}, {"IcmpDelta", 20}, {"NumPorts", 50},
    {"NumTcp", 50},       {"NumUdp", 50},      {"NumZombies", 5}, {"Mode", 4},
};

// Opens the key when it is there and creates it otherwise. On failure `existed` is left untouched,
// so a caller has to initialise it; null means the caller does not care.
bool CreateConfigKey(const std::string& path, RegKey* key, bool* existed) {
  AllUsersSecurity security;
  platform::RegDisposition how{};
  if (RegKey::Create(RegRoot::kLocalMachine, path, platform::kKeyWrite, security.attributes(), key, &how) !=
      platform::kSuccess)
    return false;
  if (existed != nullptr) *existed = how == platform::kRegOpenedExistingKey;
  return true;
}

// Overwrites values already stored under these names and leaves other values of the key alone. A
// key that cannot be created skips the whole group.
void WriteValues(const std::string& path, std::span<const NamedValue> values) {
  RegKey key;
  if (!CreateConfigKey(path, &key, nullptr)) return;
  for (const NamedValue& value : values) WriteRegDword(key, value.name, value.value);
}

// Allow all outgoing or deny all incoming IP, any address on both sides,
// every day.
CNetRule DefaultNetRule(std::int32_t action, std::int32_t direction) {
  CNetRule rule;
  rule.protocol = kNetProtoIp;
  rule.action = action;
  rule.direction = direction;
  rule.ip_proto = 0;
  // Both sides get the full IPv4 range, 0 to 0xFFFFFFFF, along with the "any" type.
  for (CNetAddrSpec* side : {&rule.addresses.source, &rule.addresses.destination}) {
    side->type = kNetAddrAny;
    side->negation = 0;
    side->start = 0;
    side->end = 0xFFFFFFFF;
  }
  return rule;
}

}  // namespace

bool WriteDefaultSettings() {
  // The keys and values in one commit; the rules after it, in the rule
  // store's own (no store lock is taken inside a transaction).
  platform::Transaction values(RegRoot::kLocalMachine);
  RegKey app_ctrl;
  RegKey net_ctrl;
  bool app_existed = false;
  bool net_existed = false;
  const bool app_opened = CreateConfigKey(kAppCtrlKey, &app_ctrl, &app_existed);
  const bool net_opened = CreateConfigKey(kNetCtrlKey, &net_ctrl, &net_existed);
  // Keys without the mark may hold any part of the defaults: an install
  // killed while writing them leaves the keys, and maybe no rule at all.
  if (app_opened && net_opened && app_existed && net_existed && IsInstallComplete()) return false;

  WriteValues(kAppCtrlKey, kAppCtrlDefaults);
  for (const char* list : {"\\Addrs", "\\Ports"})
    WriteValues(kAppCtrlKey + list, std::vector<NamedValue>{{"Num", 0}, {"Limit", 0}});
  WriteValues(kNetCtrlKey, kNetCtrlDefaults);
  // The commit has to stay ahead of RewriteNetRules, which takes the store's lock while `values`
  // is still in scope. Without a begun transaction there is nothing to commit.
  if (values.status() == platform::kSuccess) values.Commit();
  std::vector<CNetRule> rules = {DefaultNetRule(kNetActionAllow, kNetDirOut),
                                 DefaultNetRule(kNetActionDeny, kNetDirIn)};
  RewriteNetRules(rules, 0);
  return true;
}

bool IsInstallComplete() {
  RegKey product;
  if (RegKey::Open(RegRoot::kLocalMachine, kProductKey, platform::kKeyQueryValue, &product) !=
      platform::kSuccess)
    return false;
  // A missing value reads as 0, so it counts as not complete, just as a missing product key does.
  return ReadRegDword(product, kInstallCompleteValue, 0) != 0;
}

void MarkInstallComplete() {
  RegKey product;
  if (CreateConfigKey(kProductKey, &product, nullptr)) WriteRegDword(product, kInstallCompleteValue, 1);
}

bool AddZone(std::uint32_t start, std::uint32_t end, std::string_view name) {
  return AppendZone(CZone{std::string(name), start, end});
}

// Opens AppCtrl without creating it: where the key is missing, no key holding just these three
// values appears.
void ResetLearnMode() {
  RegKey app_ctrl;
  if (RegKey::Open(RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyWrite, &app_ctrl) != platform::kSuccess)
    return;
  for (const char* name : {"Mode", "LearnMode", "LearnStep"}) WriteRegDword(app_ctrl, name, 0);
}
