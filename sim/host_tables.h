// The host's network tables as the stand-in network engine reports them:
// adapters (getifaddrs), adapter counters (/proc/net/dev) and the TCP and
// UDP socket tables (/proc/net/tcp, /proc/net/udp). The parsers take the
// file's text so that tests can feed fixed tables.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire/inspect_records.h"

namespace sim {

// Entries of a /proc/net/tcp or /proc/net/udp text (IPv4). `protocol` is 6
// or 17. TCP states become the engine's 0..9; a UDP socket with a remote
// end counts as replied. Lines that do not parse are skipped.
std::vector<ConnStateEntry> ParseSocketTable(std::string_view text, std::uint8_t protocol);

// Counters per interface name from a /proc/net/dev text: the first group
// holds received bytes, packets, errors and drops, the second the same for
// transmitted, each cut to 32 bits.
std::map<std::string, AdapterCounters> ParseDevCounters(std::string_view text);

// The host's adapters with an IPv4 address or a hardware address; the id is
// the interface index, the first MAC the hardware address.
std::vector<AdapterEntry> HostAdapters();

// The counters of the interface with index `id` from /proc/net/dev; false
// when there is none.
bool HostAdapterCounters(std::uint32_t id, AdapterCounters* counters);

// The host's IPv4 TCP and UDP sockets.
std::vector<ConnStateEntry> HostSessions();

}  // namespace sim
