/*
 * Turns a snapshot of connection states into display rows and puts host names into them. Build
 * filters the entries and formats them into a TCP and a UDP list; the distinct addresses from
 * Addresses go to ResolveHostNames, and ApplyNames writes its answer back into the rows. ListRows
 * copies the texts as they stand, so names must be applied before it is called to appear in the
 * list. Nothing here locks.
 */
#include "core/monitor/conn_table.h"

#include <array>
#include <unordered_set>

#include "core/util/ipv4_text.h"
#include "core/util/service_ports.h"
#include "platform/net/resolver.h"

namespace {

// Indexed by the state number, so the order of the strings is part of the mapping.
constexpr std::array<std::string_view, 10> kTcpStates = {
    "NONE", "ESTABLISHED", "SYN_SENT", "SYN_RECV", "FIN_WAIT", "TIME_WAIT", "CLOSE", "CLOSE_WAIT", "LAST_ACK",
    "LISTEN"};

// IsValidRemoteAddress reads the address in network order (first octet in
// the lowest byte).
bool IsPeerAddress(std::uint32_t address) {
  const std::uint32_t swapped = ((address & 0xFFu) << 24) | ((address & 0xFF00u) << 8) |
                                ((address >> 8) & 0xFF00u) | (address >> 24);
  return IsValidRemoteAddress(swapped);
}

std::string PortText(std::uint16_t port, std::uint8_t protocol) {
  std::string text;
  ServicePortText(port, protocol, &text);
  return text;
}

std::string NamedText(std::uint32_t address, const HostNameMap& names) {
  const auto found = names.find(address);
  // An empty name marks a lookup that found nothing, so it is shown like an address missing from
  // the map.
  if (found == names.end() || found->second.empty()) return FormatIpAddress(address);
  return found->second + " (" + FormatIpAddress(address) + ")";
}

}  // namespace

std::string_view TcpStateText(std::uint32_t state) {
  // The bound check comes before the indexing: 9 gives "LISTEN", 10 gives "UNKNOWN".
  return state < kTcpStates.size() ? kTcpStates[state] : std::string_view("UNKNOWN");
}

std::string_view UdpStateText(std::uint8_t bits) {
  // Tested before the lower bit, so a value of 3, with both bits set, reads as "STREAMED".
  if ((bits & 2u) != 0) return "STREAMED";
  if ((bits & 1u) != 0) return "REPLIED";
  return "SENT";
}

CConnTableRow MakeConnTableRow(const ConnStateEntry& entry) {
  CConnTableRow row;
  row.source_address = entry.source_address;
  row.destination_address = entry.destination_address;
  row.source_port = entry.source_port;
  row.destination_port = entry.destination_port;
  row.protocol = entry.protocol;
  row.source_text = FormatIpAddress(entry.source_address);
  row.destination_text = FormatIpAddress(entry.destination_address);
  row.source_port_text = PortText(entry.source_port, entry.protocol);
  row.destination_port_text = PortText(entry.destination_port, entry.protocol);
  row.protocol_text = entry.protocol == 6 ? "TCP" : "UDP";
  // The protocol decides which state field is read; anything other than 6 takes the UDP one,
  // matching the list that Build puts the row in.
  row.state_text = entry.protocol == 6 ? TcpStateText(entry.tcp_state) : UdpStateText(entry.udp_state);
  return row;
}

platform::Status ResolveHostNames(std::span<const std::uint32_t> addresses, const HostNameMap& known,
                                  platform::Event* abandon, HostNameMap* names) {
  names->clear();
  names->reserve(addresses.size());
  platform::Resolver& resolver = platform::CurrentResolver();
  for (std::uint32_t address : addresses) {
    if (names->contains(address)) continue;
    const auto found = known.find(address);
    if (found != known.end()) {
      names->emplace(address, found->second);
      continue;
    }
    std::string name;
    const platform::Status status = resolver.ReverseResolve(address, abandon, &name);
    // Returns before the address is stored, so an abandoned lookup is not recorded as an address
    // without a name.
    if (status == platform::kErrorOperationAborted) return status;
    // A failed lookup keeps the dotted address, and is not asked again
    // while the address stays in the snapshots.
    names->emplace(address, status == platform::kSuccess ? name : std::string());
  }
  return platform::kSuccess;
}

void CConnTable::Build(std::span<const ConnStateEntry> entries) {
  tcp_rows_.clear();
  udp_rows_.clear();
  for (const ConnStateEntry& entry : entries) {
    if (!IsPeerAddress(entry.source_address) || !IsPeerAddress(entry.destination_address)) continue;
    (entry.protocol == 6 ? tcp_rows_ : udp_rows_).push_back(MakeConnTableRow(entry));
  }
}

std::vector<std::uint32_t> CConnTable::Addresses() const {
  std::vector<std::uint32_t> addresses;
  std::unordered_set<std::uint32_t> seen;
  for (const auto* rows : {&tcp_rows_, &udp_rows_}) {
    for (const CConnTableRow& row : *rows) {
      for (std::uint32_t address : {row.source_address, row.destination_address}) {
        // The set only detects repeats; the vector keeps the order of first appearance.
        if (seen.insert(address).second) addresses.push_back(address);
      }
    }
  }
  return addresses;
}

void CConnTable::ApplyNames(const HostNameMap& names) {
  for (auto* rows : {&tcp_rows_, &udp_rows_}) {
    for (CConnTableRow& row : *rows) {
      // Rebuilt from the numeric address rather than from the old text, so applying names again
      // never nests one name inside another.
      row.source_text = NamedText(row.source_address, names);
      row.destination_text = NamedText(row.destination_address, names);
    }
  }
}

std::vector<ConnTableListRow> CConnTable::ListRows() const {
  std::vector<ConnTableListRow> list;
  list.reserve(tcp_rows_.size() + udp_rows_.size());
  for (const auto* rows : {&tcp_rows_, &udp_rows_}) {
    for (const CConnTableRow& row : *rows) {
      // The size before the push is the new row's number, so numbering runs on across both lists:
      // after two TCP rows (0 and 1) the first UDP row is 2.
      const auto number = static_cast<std::int32_t>(list.size());
      list.push_back({number, std::to_string(number), row.protocol_text,
                      row.source_text + ":" + row.source_port_text,
                      row.destination_text + ":" + row.destination_port_text, row.state_text});
    }
  }
  return list;
}
