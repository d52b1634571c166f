// The rows of the Sessions view: the connection states that the network
// engine tracks (its sessions snapshot), one row per TCP or UDP session
// whose two addresses can be remote peers, with the names of the addresses
// where a reverse lookup finds them.
//
// CConnTable is the model of one snapshot; the host names come from a map
// by address (HostNameMap), so a refresh looks each address up at most once
// and reuses what the refresh before it found. Used by one thread at a time
// (the connection-state thread, CConnTableSessions).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/wire/network_engine_records.h"
#include "platform/base/status.h"
#include "platform/sync/event.h"

// One session of the snapshot. Addresses are numbers with the first octet
// most significant, ports in host order (as the snapshot decodes them).
struct CConnTableRow {
  std::string source_text;       // "10.0.0.2", or "name (10.0.0.2)"
  std::string destination_text;  // the same for the destination
  std::string source_port_text;  // ServicePortText: "http(80)" or "1025"
  std::string destination_port_text;
  std::string protocol_text;  // "TCP" for 6, "UDP" otherwise
  std::string state_text;
  std::uint32_t source_address = 0;
  std::uint32_t destination_address = 0;
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;
  std::uint8_t protocol = 0;
};

// One row as the list shows it.
struct ConnTableListRow {
  std::int32_t number = 0;
  std::string number_text;  // "%d" of number
  std::string protocol;
  std::string source;       // source text ":" source port text
  std::string destination;  // destination text ":" destination port text
  std::string state;
  bool operator==(const ConnTableListRow&) const = default;
};

// The engine's TCP states 0..9 ("NONE", "ESTABLISHED", ... "LISTEN");
// "UNKNOWN" for any other number.
std::string_view TcpStateText(std::uint32_t state);
// The UDP state bits: "STREAMED" with bit 2 (value 2), else "REPLIED" with
// bit 1 (value 1), else "SENT".
std::string_view UdpStateText(std::uint8_t bits);
// A row with dotted address texts.
CConnTableRow MakeConnTableRow(const ConnStateEntry& entry);

// Names by address; an empty name means the lookup found none (the dotted
// address stays).
using HostNameMap = std::unordered_map<std::uint32_t, std::string>;

// Looks up the name of each of `addresses` that `known` does not hold,
// reusing those it does; the answer holds exactly `addresses`. Each address
// is looked up once, through the platform's resolver
// (platform::CurrentResolver). kErrorOperationAborted when `abandon` was set
// during a lookup (the answer is then incomplete).
platform::Status ResolveHostNames(std::span<const std::uint32_t> addresses, const HostNameMap& known,
                                  platform::Event* abandon, HostNameMap* names);

class CConnTable {
 public:
  // Replaces the rows with those of `entries` in order, leaving out every
  // session whose source or destination fails IsValidRemoteAddress; TCP
  // rows apart from UDP rows, texts dotted.
  void Build(std::span<const ConnStateEntry> entries);
  // Every distinct address of the rows, sources and destinations, in row
  // order (TCP rows first).
  std::vector<std::uint32_t> Addresses() const;
  // Gives each row's address texts the name `names` holds for it:
  // "name (10.0.0.2)"; addresses without a name keep their dotted text.
  void ApplyNames(const HostNameMap& names);
  // The TCP rows then the UDP rows, numbered from 0.
  std::vector<ConnTableListRow> ListRows() const;

  const std::vector<CConnTableRow>& tcp_rows() const { return tcp_rows_; }
  const std::vector<CConnTableRow>& udp_rows() const { return udp_rows_; }

 private:
  std::vector<CConnTableRow> tcp_rows_;
  std::vector<CConnTableRow> udp_rows_;
};
