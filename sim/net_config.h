// What the stand-in network engine reads from the registry on a
// configuration reload: NetCtrl's DWORD values and the network rules under
// NetCtrl\Rules, decoded from the registry layout on their own (not through
// the console's rule store), so a test can compare what the console wrote
// with what an engine reads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// One address side of a rule (sub-key "Addr"); addresses as numbers, first
// octet most significant. Missing values read as type any from 0.0.0.0 to
// 0.0.0.0 without negation or names.
struct NetRuleAddress {
  std::uint32_t type = 8;
  std::uint32_t negation = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string zone;
  std::string host;

  bool operator==(const NetRuleAddress&) const = default;
};

// One port side of a TCP or UDP rule (sub-key "Port").
struct NetRulePorts {
  std::uint32_t type = 8;
  std::uint32_t negation = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string set;  // each port followed by ","

  bool operator==(const NetRulePorts&) const = default;
};

// One rule key "0", "1", ... of NetCtrl\Rules. Values a rule of its
// protocol must have but that are missing or of another type read as their
// defaults and are named in `missing` ("Protocol", "Addr\SourceStart"; "key"
// for a rule key that does not exist). The IP protocol is read for
// protocol 1, the ports for 2, 4 and 6, the ICMP pair for 8.
struct NetRuleRecord {
  std::uint32_t protocol = 0;
  std::uint32_t action = 0;
  std::uint32_t direction = 0;
  std::uint32_t days = 127;
  std::uint32_t start_hour = 0;
  std::uint32_t start_minute = 0;
  std::uint32_t stop_hour = 0;
  std::uint32_t stop_minute = 0;
  std::uint32_t ip_proto = 0;
  std::uint32_t icmp_type = 0;
  std::uint32_t icmp_code = 0;
  NetRuleAddress source;
  NetRuleAddress destination;
  NetRulePorts source_ports;
  NetRulePorts destination_ports;
  std::vector<std::string> missing;

  bool operator==(const NetRuleRecord&) const = default;
};

struct NetConfig {
  bool key_found = false;
  std::vector<std::pair<std::string, std::uint32_t>> values;  // NetCtrl's DWORD values
  // Rules "0" to Num - 1, but none past the highest rule key that exists.
  std::vector<NetRuleRecord> rules;
  std::uint32_t rule_count = 0;  // rules.size()
};

// Reads the network engine's configuration key (HKLM, the product's key,
// NetCtrl) from the registry of the current prefix, in one read snapshot.
NetConfig ReadNetConfig();

// A rule as one line of the control socket's "netconfig" answer.
std::string NetRuleText(const NetRuleRecord& rule);

}  // namespace sim
