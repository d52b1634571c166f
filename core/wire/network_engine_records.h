// The network engine's device \\.\Rezudaz, as the console, the stand-in
// engine and the tests see it: adapter table, adapter counters, sessions
// snapshot, alert record.
// Every multi-byte field is little-endian unless a comment says "network
// order". All functions are pure and thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr char kInspectDeviceName[] = "Rezudaz";
inline constexpr std::uint32_t IOCTL_INSPECT_QUERY = 0x80000000;
inline constexpr std::uint32_t IOCTL_INSPECT_GET_ADAPTERS = 0x80000004;
inline constexpr std::uint32_t IOCTL_INSPECT_GET_ALERT = 0x80000008;
inline constexpr std::uint32_t IOCTL_INSPECT_RELOAD_CONFIG = 0x80000010;
inline constexpr std::uint32_t IOCTL_INSPECT_GET_ADAPTER_STATS = 0x8000001C;
inline constexpr std::uint32_t IOCTL_INSPECT_GET_SESSIONS = 0x80000020;

inline constexpr std::size_t kAdapterTableSize = 8836;
inline constexpr std::size_t kMaxAdapters = 32;
inline constexpr std::size_t kAdapterNameSize = 256;
inline constexpr std::size_t kAdapterNamesOffset = 4;
inline constexpr std::size_t kAdapterIdsOffset = 8196;
inline constexpr std::size_t kAdapterMac1Offset = 8452;
inline constexpr std::size_t kAdapterMac2Offset = 8644;
inline constexpr std::size_t kAdapterStatsSize = 48;
inline constexpr std::size_t kSessionsSize = 90114;
inline constexpr std::size_t kMaxSessions = 4096;
inline constexpr std::size_t kConnStateEntrySize = 22;
inline constexpr std::size_t kInspectAlertSize = 1036;

struct AdapterEntry {
  std::string name;  // at most 255 characters
  std::uint32_t id = 0;
  std::array<std::uint8_t, 6> mac1{};
  std::array<std::uint8_t, 6> mac2{};
};

// Writes the first 32 of `adapters` into an adapter table of 8836 bytes
// (false, writing nothing, for a smaller buffer). Entries past the count
// are left as they were.
bool EncodeAdapterTable(std::span<const AdapterEntry> adapters, std::span<std::uint8_t> table);
// The entries of an adapter table of which `bytes_returned` bytes are
// valid: the count clamped to 32 and to the entries whose name, id and MAC
// fields all lie within the valid bytes; names bounded to their fields.
std::vector<AdapterEntry> DecodeAdapterTable(std::span<const std::uint8_t> table, std::size_t bytes_returned);

// The 48-byte counters of one adapter: counter k of the second group pairs
// with counter k of the first.
struct AdapterCounters {
  std::array<std::uint32_t, 4> first{};
  std::array<std::uint32_t, 4> second{};
};
std::vector<std::uint8_t> EncodeAdapterCounters(const AdapterCounters& counters);
bool DecodeAdapterCounters(std::span<const std::uint8_t> record, AdapterCounters* counters);

// One entry of the sessions snapshot. Addresses and ports are held as
// numbers (first octet in the highest byte) and travel in network order.
struct ConnStateEntry {
  std::uint8_t protocol = 0;   // 6 TCP, anything else UDP
  std::uint8_t udp_state = 0;  // 2 streamed, 1 replied, 0 sent
  std::uint32_t tcp_state = 0;
  std::uint32_t source_address = 0;
  std::uint32_t destination_address = 0;
  std::uint16_t source_port = 0;
  std::uint16_t destination_port = 0;

  bool operator==(const ConnStateEntry&) const = default;
};
// A snapshot of the first 4096 entries at most: 2 + 22 x count bytes.
std::vector<std::uint8_t> EncodeSessions(std::span<const ConnStateEntry> entries);
// The entries of a snapshot of which `bytes_returned` bytes are valid: the
// count clamped to 4096 and to the whole entries within the valid bytes.
std::vector<ConnStateEntry> DecodeSessions(std::span<const std::uint8_t> snapshot,
                                           std::size_t bytes_returned);

// InspectAlert kinds and the builders the stand-in uses; offsets are those
// of the alert record (packed, 1036 bytes).
inline constexpr std::int32_t kAlertPacket = 3;
inline constexpr std::int32_t kAlertFlood = 4;
inline constexpr std::int32_t kAlertPortScan = 5;
using InspectAlertRecord = std::array<std::uint8_t, kInspectAlertSize>;

struct PacketAlert {
  std::uint8_t ip_protocol = 6;
  std::uint32_t source_address = 0;  // first octet in the highest byte
  std::uint32_t destination_address = 0;
  std::uint16_t rule_index = 0;
  std::uint8_t direction = 2;     // 2 incoming, other outgoing
  std::uint8_t action = 2;        // bit value 2: denied
  std::uint16_t source_port = 0;  // for ICMP: type in the high byte, code in the low byte
  std::uint16_t destination_port = 0;
  std::uint8_t tcp_flags = 0;
};
InspectAlertRecord EncodePacketAlert(const PacketAlert& alert);

struct FloodAlert {
  std::uint8_t flood_bits = 1;
  std::vector<std::uint32_t> attackers;  // up to 20 are recorded; the host count is their number
  std::int32_t packets = 0;
  std::int32_t duration_seconds = 0;
};
InspectAlertRecord EncodeFloodAlert(const FloodAlert& alert);

struct PortScanAlert {
  std::uint8_t protocol = 6;
  std::uint32_t attacker = 0;
  std::vector<std::uint16_t> ports;  // at most 508 fit the record
};
InspectAlertRecord EncodePortScanAlert(const PortScanAlert& alert);

// A decoded alert record: the kind and the fields of that kind, the others
// left at their defaults. Decoding never fails; bytes past the end of a
// short buffer read as 0.
struct InspectAlert {
  std::int32_t kind = 0;
  // Kind 3. For ICMP, source_port holds the type in the high byte and the
  // code in the low byte (record bytes 29 and 30).
  PacketAlert packet;
  // Kind 4: flood_bits, packets, duration_seconds, and all 20 attacker
  // slots of the record; the engine's host count is flood_hosts (it may be
  // larger than 20).
  FloodAlert flood;
  std::uint16_t flood_hosts = 0;
  // Kind 5: protocol, attacker and the scanned ports, in host order: as many
  // as the probe count, at least the first slot and at most the 508 that
  // fit the record; the engine's probe count is scan_probes.
  PortScanAlert scan;
  std::uint16_t scan_probes = 0;
};
InspectAlert DecodeInspectAlert(std::span<const std::uint8_t> record);

// The alert record that one IOCTL_INSPECT_GET_ALERT reply holds, of which
// the engine returned `bytes_returned` bytes into `reply`: those bytes (at
// most the record's 1036), the rest of the record 0, so that a short reply
// never carries bytes of an earlier alert.
InspectAlertRecord AlertRecordFromReply(std::span<const std::uint8_t> reply, std::size_t bytes_returned);
