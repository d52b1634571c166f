/*
 * Turns the host's interface list and the kernel's text tables under /proc/net into the records of
 * the network engine. The Host functions fetch the live data, and the two Parse functions work on
 * text alone. Rows that do not fit are left out instead of failing the whole table, so a caller
 * sees a shorter result and no error.
 */
#include "sim/host_tables.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace sim {
namespace {

// A file that cannot be opened reads as empty text, from which both parsers return an empty
// result.
std::string ReadText(const char* path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Linux TCP states (include/net/tcp_states.h) to the engine's 0..9.
std::uint32_t EngineTcpState(unsigned linux_state) {
  // Several kernel states share one engine state: both FIN_WAIT states give 4, CLOSE and CLOSING
  // give 6. A value outside the table gives 0.
  switch (linux_state) {
    case 0x01:
      return 1;  // ESTABLISHED
    case 0x02:
      return 2;  // SYN_SENT
    case 0x03:
      return 3;  // SYN_RECV
    case 0x04:   // FIN_WAIT1
    case 0x05:
      return 4;  // FIN_WAIT2
    case 0x06:
      return 5;  // TIME_WAIT
    case 0x07:   // CLOSE
    case 0x0B:
      return 6;  // CLOSING
    case 0x08:
      return 7;  // CLOSE_WAIT
    case 0x09:
      return 8;  // LAST_ACK
    case 0x0A:
      return 9;  // LISTEN
    default:
      return 0;
  }
}

// "0100007F:0016": the address as the kernel prints a network-order word,
// the port in host order.
bool ParseEndpoint(const std::string& text, std::uint32_t* address, std::uint16_t* port) {
  // Eight hex digits, the colon and four more make 13 characters; the 32-digit address of an IPv6
  // table fails here.
  const auto colon = text.find(':');
  if (colon != 8 || text.size() != 13) return false;
  try {
    const auto raw = static_cast<std::uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16));
    *address = ntohl(raw);
    *port = static_cast<std::uint16_t>(std::stoul(text.substr(9), nullptr, 16));
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace

std::vector<ConnStateEntry> ParseSocketTable(std::string_view text, std::uint8_t protocol) {
  std::vector<ConnStateEntry> entries;
  std::istringstream lines{std::string(text)};
  std::string line;
  std::getline(lines, line);  // heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    // The slot is read only to step over it; the state is the fourth field, and the rest of the
    // row is ignored.
    if (!(fields >> slot >> local >> remote >> state)) continue;
    ConnStateEntry entry;
    entry.protocol = protocol;
    if (!ParseEndpoint(local, &entry.source_address, &entry.source_port) ||
        !ParseEndpoint(remote, &entry.destination_address, &entry.destination_port)) {
      continue;
    }
    unsigned linux_state = 0;
    try {
      linux_state = static_cast<unsigned>(std::stoul(state, nullptr, 16));
    } catch (...) {
      continue;
    }
    if (protocol == 6) {
      entry.tcp_state = EngineTcpState(linux_state);
    } else {
      // UDP has no handshake to report, so the remote port decides: an unconnected socket shows
      // port 0 and gets state 0.
      entry.udp_state = entry.destination_port != 0 ? 1 : 0;
    }
    entries.push_back(entry);
  }
  return entries;
}

std::map<std::string, AdapterCounters> ParseDevCounters(std::string_view text) {
  std::map<std::string, AdapterCounters> counters;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    // The two heading lines of /proc/net/dev hold no colon and drop out here.
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // The kernel pads short names with blanks on the left; left in, they would make the lookup by
    // interface name miss.
    name.erase(0, name.find_first_not_of(' '));
    std::istringstream fields(line.substr(colon + 1));
    unsigned long long v[16] = {};
    int read = 0;
    while (read < 16 && fields >> v[read]) ++read;
    // The highest column used below is v[11], so a row needs at least 12 numbers.
    if (read < 12) continue;
    AdapterCounters c;
    for (int k = 0; k < 4; ++k) {
      // The cast keeps the low 32 bits: 4294967301 bytes become 5. Eight receive columns come
      // before the transmit columns, hence the offset of 8 on the next line.
      c.first[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(v[k]);
      c.second[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(v[8 + k]);
    }
    counters[name] = c;
  }
  return counters;
}

std::vector<AdapterEntry> HostAdapters() {
  std::vector<AdapterEntry> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  // getifaddrs returns one node per address, so an interface can come up several times; the nodes
  // are merged by interface index.
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_name == nullptr) continue;
    const std::uint32_t index = if_nametoindex(it->ifa_name);
    auto found =
        std::find_if(adapters.begin(), adapters.end(), [&](const AdapterEntry& a) { return a.id == index; });
    if (found == adapters.end()) {
      adapters.push_back(AdapterEntry{it->ifa_name, index, {}, {}});
      // push_back may move the elements, so the iterator is taken anew before the MAC is written
      // through it.
      found = adapters.end() - 1;
    }
    if (it->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
      // Only a six-byte hardware address is copied; with another length mac1 keeps its initial
      // value.
      if (link->sll_halen == 6) std::copy_n(link->sll_addr, 6, found->mac1.begin());
    }
  }
  freeifaddrs(list);
  std::sort(adapters.begin(), adapters.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return adapters;
}

bool HostAdapterCounters(std::uint32_t id, AdapterCounters* counters) {
  char name[IF_NAMESIZE] = {};
  // The counter table is keyed by name, so the index is translated first. An interface that has
  // gone gives false and leaves *counters untouched.
  if (if_indextoname(id, name) == nullptr) return false;
  const auto all = ParseDevCounters(ReadText("/proc/net/dev"));
  const auto found = all.find(name);
  if (found == all.end()) return false;
  *counters = found->second;
  return true;
}

std::vector<ConnStateEntry> HostSessions() {
  // 6 and 17 are the IP protocol numbers of TCP and UDP; the TCP entries come first in the result.
  std::vector<ConnStateEntry> entries = ParseSocketTable(ReadText("/proc/net/tcp"), 6);
  const std::vector<ConnStateEntry> udp = ParseSocketTable(ReadText("/proc/net/udp"), 17);
  entries.insert(entries.end(), udp.begin(), udp.end());
  return entries;
}

}  // namespace sim
