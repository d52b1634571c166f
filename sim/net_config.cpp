#include <string>

#include "platform/base/bytes.h"
#include "platform/registry/reg_key.h"
#include "sim/net_engine.h"

namespace sim {

namespace {

// The network engine's configuration key under HKEY_LOCAL_MACHINE.
constexpr const char kNetCtrlKey[] = "SYSTEM\\Software\\Norvane\\Vudizevi Zadozazo\\NetCtrl";

}  // namespace

NetConfig ReadNetConfig() {
  NetConfig config;
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kNetCtrlKey, platform::kKeyRead, &key) !=
      platform::kSuccess)
    return config;
  config.key_found = true;

  std::string name;
  platform::RegType type = 0;
  std::vector<std::uint8_t> data;
  for (std::uint32_t index = 0; key.EnumValue(index, &name, &type, &data) == platform::kSuccess; ++index) {
    if (type != platform::kRegDword || data.size() != 4) continue;
    config.values.emplace_back(name, platform::GetLe32(data, 0));
  }

  platform::RegKey rules;
  platform::RegKeyInfo info;
  if (key.OpenSubKey("Rules", platform::kKeyRead, &rules) == platform::kSuccess &&
      rules.QueryInfo(&info) == platform::kSuccess)
    config.rule_count = info.sub_keys;
  return config;
}

}  // namespace sim
