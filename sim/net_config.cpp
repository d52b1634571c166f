/*
 * ReadNetConfig opens NetCtrl, collects its four-byte DWORD values and turns the numbered sub-keys
 * of Rules into records; NetRuleText prints such a record on one line. Each rule is read through
 * ValueReader objects, which do not stop at a bad value: they substitute a default and append the
 * name to the rule's missing list. The readers for the rule key and for its Addr and Port sub-keys
 * all append to that same list. RuleCount settles the range before the first rule is read.
 */
#include "sim/net_config.h"

#include <string>

#include "platform/base/bytes.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/snapshot.h"
#include "sim/command_line.h"

namespace sim {
namespace {

// The network engine's configuration key under HKEY_LOCAL_MACHINE.
constexpr const char kNetCtrlKey[] = "SYSTEM\\Software\\Norvane\\Vudizevi Zadozazo\\NetCtrl";

// Reads the values of one key, naming each one that is missing or of
// another type in `missing` (with `prefix`, e.g. "Addr\").
class ValueReader {
 public:
  // Keeps a reference to the key and a pointer to the list, so both must outlive the reader.
  ValueReader(const platform::RegKey& key, std::string prefix, std::vector<std::string>* missing)
      : key_(key), prefix_(std::move(prefix)), missing_(missing) {}

  // A value counts only if its type is DWORD and exactly four bytes came back. A text "5"
  // therefore gives the fallback and is listed, while a stored 0 is returned and not listed.
  std::uint32_t Dword(const char* name, std::uint32_t fallback) {
    std::uint32_t value = 0;
    std::uint32_t size = sizeof(value);
    platform::RegType type = 0;
    if (key_.QueryValue(name, &type, &value, &size) != platform::kSuccess || type != platform::kRegDword ||
        size != sizeof(value)) {
      missing_->push_back(prefix_ + name);
      return fallback;
    }
    return value;
  }

  std::string Text(const char* name) {
    std::uint32_t size = 0;
    platform::RegType type = 0;
    // The first query passes no buffer and only learns size and type, so a value that is not text
    // is turned down before a string is allocated for it.
    if (key_.QueryValue(name, &type, nullptr, &size) == platform::kSuccess && type == platform::kRegSz) {
      std::string text(size, '\0');
      if (key_.QueryValue(name, &type, text.data(), &size) == platform::kSuccess) {
        text.resize(size);
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
      }
    }
    missing_->push_back(prefix_ + name);
    return {};
  }

  // A dotted address; one that does not parse counts as missing.
  std::uint32_t Address(const char* name) {
    const std::string text = Text(name);
    const auto address = ParseIpv4(text.empty() ? "0.0.0.0" : text);
    if (!address) missing_->push_back(prefix_ + name);
    return address.value_or(0);
  }

 private:
  const platform::RegKey& key_;
  const std::string prefix_;
  std::vector<std::string>* missing_;
};

// "Source" or "Destination" side of "Addr".
NetRuleAddress ReadAddressSide(ValueReader& values, const std::string& side) {
  // The side goes in front of some value names and behind others: SourceType and SourceStart, but
  // NegationSource, ZoneSource and NameSource. The order of the reads is also the order of names
  // in missing, which the record's equality compares.
  NetRuleAddress address;
  address.type = values.Dword((side + "Type").c_str(), 8);
  address.negation = values.Dword(("Negation" + side).c_str(), 0);
  address.start = values.Address((side + "Start").c_str());
  address.end = values.Address((side + "End").c_str());
  address.zone = values.Text(("Zone" + side).c_str());
  address.host = values.Text(("Name" + side).c_str());
  return address;
}

// "Source" or "Destination" side of "Port".
NetRulePorts ReadPortSide(ValueReader& values, const std::string& side) {
  // Unlike the address ends, the port ends are DWORDs. The fallbacks equal the defaults of
  // NetRulePorts, so a side without values looks like one that was not read.
  NetRulePorts ports;
  ports.type = values.Dword((side + "Type").c_str(), 8);
  ports.negation = values.Dword(("Negation" + side).c_str(), 0);
  ports.start = values.Dword((side + "Start").c_str(), 0);
  ports.end = values.Dword((side + "End").c_str(), 0);
  ports.set = values.Text((side + "Set").c_str());
  return ports;
}

// Returns a record even when the rule key is absent, so a position in the rules vector stays equal
// to the key's number.
NetRuleRecord ReadRule(const platform::RegKey& rules, std::uint32_t index) {
  NetRuleRecord rule;
  platform::RegKey key;
  if (rules.OpenSubKey(std::to_string(index), platform::kKeyRead, &key) != platform::kSuccess) {
    rule.missing.push_back("key");
    return rule;
  }
  ValueReader values(key, "", &rule.missing);
  rule.protocol = values.Dword("Protocol", 0);
  rule.action = values.Dword("Action", 0);
  rule.direction = values.Dword("Direction", 0);
  rule.days = values.Dword("Days", 127);
  rule.start_hour = values.Dword("StartHour", 0);
  rule.start_minute = values.Dword("StartMinute", 0);
  rule.stop_hour = values.Dword("StopHour", 0);
  rule.stop_minute = values.Dword("StopMinute", 0);

  platform::RegKey addr;
  if (key.OpenSubKey("Addr", platform::kKeyRead, &addr) == platform::kSuccess) {
    ValueReader addr_values(addr, "Addr\\", &rule.missing);
    rule.source = ReadAddressSide(addr_values, "Source");
    rule.destination = ReadAddressSide(addr_values, "Destination");
  } else {
    // One entry stands for the whole sub-key; both sides keep their defaults.
    rule.missing.push_back("Addr");
  }

  // Only values that belong to the protocol are read, so a rule of protocol 1 without a Port
  // sub-key is not reported as incomplete. A missing Protocol reads as 0 and takes the default
  // branch.
  switch (rule.protocol) {
    case 1:
      rule.ip_proto = values.Dword("IpProto", 0);
      break;
    case 2:
    case 4:
    case 6: {
      platform::RegKey port;
      if (key.OpenSubKey("Port", platform::kKeyRead, &port) == platform::kSuccess) {
        ValueReader port_values(port, "Port\\", &rule.missing);
        rule.source_ports = ReadPortSide(port_values, "Source");
        rule.destination_ports = ReadPortSide(port_values, "Destination");
      } else {
        rule.missing.push_back("Port");
      }
      break;
    }
    case 8:
      rule.icmp_type = values.Dword("IcmpType", 0);
      rule.icmp_code = values.Dword("IcmpCode", 0);
      break;
    default:
      break;
  }
  return rule;
}

// Num, bounded by the highest decimal rule key + 1: a damaged Num does not
// make the engine look for millions of keys, and a gap keeps the rules
// after it.
std::uint32_t RuleCount(const platform::RegKey& rules) {
  std::uint32_t num = 0;
  std::uint32_t size = sizeof(num);
  platform::RegType type = 0;
  if (rules.QueryValue("Num", &type, &num, &size) != platform::kSuccess || type != platform::kRegDword)
    return 0;
  std::uint32_t bound = 0;
  std::string name;
  // With Num 1000000 and keys "0", "1", "5" and "07" the bound is 6, since 7 does not print back
  // as "07". Rules 0 to 5 are then read, and 2 to 4 come back with "key" missing.
  for (std::uint32_t i = 0; rules.EnumSubKey(i, &name) == platform::kSuccess; ++i) {
    // The limit leaves room for the + 1 below, which would wrap to 0 for an index of 0xFFFFFFFF.
    const auto index = ParseNumber(name, 0xFFFFFFFE);
    if (index && std::to_string(*index) == name)
      bound = std::max(bound, static_cast<std::uint32_t>(*index) + 1);
  }
  return std::min(num, bound);
}

std::string AddressText(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

std::string SideText(const NetRuleAddress& a) {
  return (a.negation != 0 ? "!" : "") + std::to_string(a.type) + ":" + AddressText(a.start) + "-" +
         AddressText(a.end) + (a.zone.empty() ? "" : ",zone=" + a.zone) +
         (a.host.empty() ? "" : ",host=" + a.host);
}

std::string PortsText(const NetRulePorts& p) {
  return (p.negation != 0 ? "!" : "") + std::to_string(p.type) + ":" + std::to_string(p.start) + "-" +
         std::to_string(p.end) + (p.set.empty() ? "" : ",set=" + p.set);
}

}  // namespace

NetConfig ReadNetConfig() {
  NetConfig config;
  // Declared before the keys and held until return, so the values and the rules come from one
  // state of the registry.
  platform::ReadSnapshot snapshot(platform::RegRoot::kLocalMachine);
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
  if (key.OpenSubKey("Rules", platform::kKeyRead, &rules) == platform::kSuccess) {
    const std::uint32_t count = RuleCount(rules);
    for (std::uint32_t index = 0; index < count; ++index) config.rules.push_back(ReadRule(rules, index));
  }
  config.rule_count = static_cast<std::uint32_t>(config.rules.size());
  return config;
}

std::string NetRuleText(const NetRuleRecord& r) {
  std::string text = "protocol=" + std::to_string(r.protocol) + " action=" + std::to_string(r.action) +
                     " direction=" + std::to_string(r.direction) + " days=" + std::to_string(r.days) +
                     " time=" + std::to_string(r.start_hour) + ":" + std::to_string(r.start_minute) + "-" +
                     std::to_string(r.stop_hour) + ":" + std::to_string(r.stop_minute) +
                     " source=" + SideText(r.source) + " destination=" + SideText(r.destination);
  if (r.protocol == 1) text += " ip_proto=" + std::to_string(r.ip_proto);
  // These protocol groups must match the switch in ReadRule, otherwise the line would show ports
  // that were not read or hide ones that were.
  if (r.protocol == 2 || r.protocol == 4 || r.protocol == 6)
    text +=
        " source_ports=" + PortsText(r.source_ports) + " destination_ports=" + PortsText(r.destination_ports);
  if (r.protocol == 8) text += " icmp=" + std::to_string(r.icmp_type) + "." + std::to_string(r.icmp_code);
  if (!r.missing.empty()) {
    text += " missing=";
    for (std::size_t i = 0; i < r.missing.size(); ++i) text += (i == 0 ? "" : ",") + r.missing[i];
  }
  return text;
}

}  // namespace sim
