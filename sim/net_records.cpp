/*
 * Translates adapters, counters and sockets from the platform's types into the device's record
 * types, one item per call and without shared state. NetEngine calls these functions for each item
 * and then encodes the results.
 */
#include "sim/net_records.h"

#include <algorithm>

namespace sim {
namespace {

// Several states share a number: both FIN-WAIT states give 4, and closed and closing give 6, so
// the original state cannot be recovered from the result.
std::uint32_t EngineTcpState(platform::TcpState state) {
  using platform::TcpState;
  switch (state) {
    case TcpState::kEstablished:
      return 1;
    case TcpState::kSynSent:
      return 2;
    case TcpState::kSynReceived:
      return 3;
    case TcpState::kFinWait1:
    case TcpState::kFinWait2:
      return 4;
    case TcpState::kTimeWait:
      return 5;
    case TcpState::kClosed:
    case TcpState::kClosing:
      return 6;
    case TcpState::kCloseWait:
      return 7;
    case TcpState::kLastAck:
      return 8;
    case TcpState::kListen:
      return 9;
    case TcpState::kUnknown:
      break;
  }
  return 0;
}

}  // namespace

AdapterEntry AdapterRecord(const platform::NetAdapter& adapter) {
  AdapterEntry entry{adapter.name, adapter.index, {}, {}};
  // An address of another length, or none at all, leaves the MAC all zeros.
  if (adapter.hardware_address.size() == entry.mac1.size())
    std::copy(adapter.hardware_address.begin(), adapter.hardware_address.end(), entry.mac1.begin());
  return entry;
}

AdapterCounters CountersRecord(const platform::NetAdapterCounters& c) {
  // Keeps the low 32 bits, so a counter wraps instead of stopping at the maximum: 4294967301
  // becomes 5.
  const auto cut = [](std::uint64_t value) { return static_cast<std::uint32_t>(value); };
  AdapterCounters record;
  record.first = {cut(c.received_bytes), cut(c.received_packets), cut(c.received_errors),
                  cut(c.received_drops)};
  record.second = {cut(c.sent_bytes), cut(c.sent_packets), cut(c.sent_errors), cut(c.sent_drops)};
  return record;
}

ConnStateEntry SessionRecord(const platform::NetSocket& socket) {
  ConnStateEntry entry;
  entry.protocol = socket.protocol;
  // The local end is the source whichever side opened the connection.
  entry.source_address = socket.local_address;
  entry.source_port = socket.local_port;
  entry.destination_address = socket.remote_address;
  entry.destination_port = socket.remote_port;
  if (socket.protocol == 6) {
    entry.tcp_state = EngineTcpState(socket.tcp_state);
  } else {
    entry.udp_state = socket.remote_port != 0 ? 1 : 0;
  }
  return entry;
}

}  // namespace sim
