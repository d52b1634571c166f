// The names of well-known service ports and of ports that trojans are known
// to use, as the alert texts, the session rows and the rule editors show
// them. Pure tables and functions; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct PortNameEntry {
  std::int32_t port;
  std::int32_t protocol;  // 6 TCP, 17 UDP
  std::string_view name;
};

inline constexpr std::size_t kServicePortCount = 88;
inline constexpr std::size_t kTrojanPortCount = 366;

// Searched in table order; entries that repeat a port and protocol are kept
// and never reached.
extern const std::array<PortNameEntry, kServicePortCount> ServicePortTable;
extern const std::array<PortNameEntry, kTrojanPortCount> TrojanPortTable;

// "TCP" for 6, "UDP" for 17, "" otherwise.
std::string_view ProtocolText(std::int32_t protocol);

// The first service entry of `port` and `protocol` as "http(80)", returning
// true; the plain port number and false when the table has none.
bool ServicePortText(std::int32_t port, std::int32_t protocol, std::string* output);
// The same over the trojan table, as "Trojan.Netpatch(31337)".
bool TrojanPortText(std::int32_t port, std::int32_t protocol, std::string* output);

// Service entry `index` (0..87) as "80(TCP-http)"; the rule editors list
// these texts in table order. An index outside the table gives "".
std::string ServiceEntryText(std::size_t index);
// ServiceEntryText of the first entry of `port` whatever its protocol,
// returning true; the plain port number and false when there is none.
bool ServiceTextForPort(std::int32_t port, std::string* output);
// The port of the first entry whose ServiceEntryText equals `text` without
// regard to case ("80(tcp-HTTP)" -> 80); otherwise `text` read as a decimal
// number as atoi reads it ("8080" -> 8080, "abc" -> 0).
std::int32_t PortFromServiceText(std::string_view text);
