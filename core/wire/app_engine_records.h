// What travels between the console and the components outside it, defined
// once for the console, the stand-in engines and the tests:
//  - the application engine's device \\.\OSTMON: 40-byte EngineEvent
//    records read in batches, 40-byte EngineCommand slots written in
//    batches, the 24-byte AppVerdict;
//  - the agent's pipe \\.\pipe\kelagent: its three requests and replies;
//  - the network engine's device \\.\Rezudaz: adapter table, adapter
//    counters, sessions snapshot, alert record;
//  - the stand-in's control socket.
// Every multi-byte field is little-endian unless a comment says "network
// order". All functions are pure and thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Application engine (\\.\OSTMON)

inline constexpr char kEngineDeviceName[] = "\\\\.\\OSTMON";
inline constexpr std::uint32_t IOCTL_ENGINE_READ = 0xBF682000;
inline constexpr std::uint32_t IOCTL_ENGINE_WRITE = 0xBF682004;

inline constexpr std::size_t kEngineRecordSize = 40;
inline constexpr std::size_t kReadBatchBufferSize = 848;  // count word + room for 21 records
inline constexpr std::size_t kReadBatchMaxRecords = 21;
inline constexpr std::size_t kWriteBatchMaxSlots = 20;
inline constexpr std::size_t kWriteBatchBufferSize = 4 + kWriteBatchMaxSlots * kEngineRecordSize;  // 804
inline constexpr std::size_t kCommandItemSize = 24;

enum class EngineEventType : std::uint8_t {
  EngineHello = 1,
  ApprovedNotice = 2,
  AppConnectRequest = 4,
  EngineOutOfMemory = 7,
  ConnectionOpened = 8,
  ConnectionClosed = 9,
  ConnectionTraffic = 10,
  TrafficTotals = 11,
  ConnectionRefused = 12,
  EngineNotice = 14,
  ParentInfoNeeded = 15,
};

enum class EngineCommandType : std::uint8_t {
  ClientHello = 1,
  AppVerdict = 5,
  SettingsChanged = 6,
  ClientStart = 8,
  SetMonitoring = 10,
  ForgetConnection = 13,
};

// Protocol-direction bits (the encoding of CProtocolMask).
inline constexpr std::uint8_t kProtoTcpIn = 1;
inline constexpr std::uint8_t kProtoTcpOut = 2;
inline constexpr std::uint8_t kProtoUdpIn = 4;
inline constexpr std::uint8_t kProtoUdpOut = 8;

// Verdict codes of AppVerdict.
inline constexpr std::uint16_t kVerdictAllowRule = 1;
inline constexpr std::uint16_t kVerdictDenyRule = 2;
inline constexpr std::uint16_t kVerdictAllowOnce = 33;
inline constexpr std::uint16_t kVerdictBlockOnce = 34;

// One 40-byte record read from the application engine. The accessors read
// the fields of the record's type; a field of another type reads whatever
// bytes lie at its offset.
struct EngineEvent {
  std::array<std::uint8_t, kEngineRecordSize> bytes{};

  // The first 40 bytes of `record` (missing bytes stay 0).
  static EngineEvent FromBytes(std::span<const std::uint8_t> record);

  std::uint8_t Type() const { return bytes[0]; }

  // EngineHello.
  std::uint32_t HelloMajor() const { return Le32(4); }
  std::uint32_t HelloMinor() const { return Le32(8); }
  std::uint32_t HelloBuild() const { return Le32(12); }
  std::uint32_t HelloResetFlag() const { return Le32(16); }

  // Request head (ApprovedNotice, AppConnectRequest); the first five also
  // serve ConnectionOpened and ConnectionRefused.
  std::uint8_t ProtocolBit() const { return bytes[1]; }
  std::uint16_t Port() const { return Le16(2); }
  std::uint32_t ProcessId() const { return Le32(4); }
  std::uint32_t ProcessTag() const { return Le32(8); }
  std::uint32_t RemoteAddress() const { return Le32(12); }  // host order
  std::uint32_t RequestTag1() const { return Le32(16); }
  std::uint32_t RequestTag2() const { return Le32(20); }
  std::uint16_t RequestFlags() const { return Le16(24); }

  // ConnectionOpened and ConnectionRefused (id only).
  std::uint32_t ConnectionId() const { return Le32(16); }
  std::uint64_t OpenedByteCount() const { return Le64(24); }
  std::uint16_t ConnectionFlags() const { return Le16(32); }

  // ConnectionClosed.
  std::uint32_t ClosedConnectionId() const { return Le32(4); }
  std::uint64_t ClosedByteCount() const { return Le64(8); }

  // ConnectionTraffic (its port is Port()).
  std::uint32_t TrafficRemoteAddress() const { return Le32(4); }
  std::uint32_t TrafficConnectionId() const { return Le32(8); }
  std::uint64_t TrafficByteCount() const { return Le64(16); }

  // TrafficTotals: total i (0..5) at 4 + 4i.
  std::uint32_t Total(int i) const { return Le32(4 + 4 * static_cast<std::size_t>(i)); }

  // ParentInfoNeeded.
  std::uint32_t ParentProcessId() const { return Le32(4); }
  std::uint32_t ParentProcessTag() const { return Le32(8); }

  // Record builders, used by the stand-in engine and the tests. Bytes that
  // a type does not name are 0.
  static EngineEvent Hello(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                           std::uint32_t reset);
  // `type` is ApprovedNotice or AppConnectRequest.
  static EngineEvent Request(EngineEventType type, std::uint8_t protocol_bit, std::uint16_t port,
                             std::uint32_t process_id, std::uint32_t process_tag,
                             std::uint32_t remote_address, std::uint32_t tag1, std::uint32_t tag2,
                             std::uint16_t flags);
  static EngineEvent OutOfMemory();
  static EngineEvent Opened(std::uint8_t protocol_bit, std::uint16_t port, std::uint32_t process_id,
                            std::uint32_t process_tag, std::uint32_t remote_address,
                            std::uint32_t connection_id, std::uint64_t byte_count,
                            std::uint16_t connection_flags);
  static EngineEvent Closed(std::uint32_t connection_id, std::uint64_t byte_count);
  static EngineEvent Traffic(std::uint16_t port, std::uint32_t remote_address, std::uint32_t connection_id,
                             std::uint64_t byte_count);
  static EngineEvent Totals(const std::array<std::uint32_t, 6>& totals);
  static EngineEvent Refused(std::uint8_t protocol_bit, std::uint16_t port, std::uint32_t process_id,
                             std::uint32_t process_tag, std::uint32_t remote_address,
                             std::uint32_t connection_id);
  // Bytes 0 to 15 as given; byte 0 is forced to the notice type.
  static EngineEvent Notice(const std::array<std::uint8_t, 16>& content);
  static EngineEvent ParentInfo(std::uint32_t process_id, std::uint32_t process_tag);

 private:
  std::uint16_t Le16(std::size_t offset) const;
  std::uint32_t Le32(std::size_t offset) const;
  std::uint64_t Le64(std::size_t offset) const;
};

// The 24-byte answer to an AppConnectRequest.
struct AppVerdict {
  std::uint8_t protocol_bits = 0;
  std::uint16_t verdict = 0;
  std::uint32_t tag1 = 0;
  std::uint32_t tag2 = 0;
  std::uint16_t first_port = 0;
  std::uint16_t last_port = 0;
  std::uint32_t first_address = 0;  // host order
  std::uint32_t last_address = 0;

  AppVerdict() = default;
  AppVerdict(std::uint32_t request_tag1, std::uint32_t request_tag2, std::uint16_t verdict_code,
             std::uint8_t protocol_direction_bits, std::uint16_t port_first, std::uint16_t port_last,
             std::uint32_t address_first, std::uint32_t address_last);

  // The record: type 5 and the fields above.
  std::array<std::uint8_t, kCommandItemSize> Encode() const;
  // Reads the fields of a record whose type byte is 5; false (nothing read)
  // for another type or fewer than 24 bytes.
  static bool Decode(std::span<const std::uint8_t> record, AppVerdict* verdict);

  bool operator==(const AppVerdict&) const = default;
};

// A 24-byte ForgetConnection item: type 13, the id at bytes 4 to 7.
std::array<std::uint8_t, kCommandItemSize> ForgetConnectionItem(std::uint32_t connection_id);

// One 40-byte slot of a write batch.
struct EngineCommand {
  std::array<std::uint8_t, kEngineRecordSize> bytes{};

  static EngineCommand ClientHello();
  static EngineCommand ClientStart();
  // changed_lists non-zero: application rules, zones or lists changed
  // (offset 16 = 0); zero: only settings values (offset 16 = 0xFFFFFFFF).
  static EngineCommand SettingsChanged(std::int32_t changed_lists);
  static EngineCommand SetMonitoring(std::int32_t on);
  static EngineCommand ForgetConnection(std::uint32_t connection_id);
  // A queued 24-byte item in bytes 0 to 23, bytes 24 to 39 zero.
  static EngineCommand FromItem(std::span<const std::uint8_t> item);
  static EngineCommand FromBytes(std::span<const std::uint8_t> slot);

  std::uint8_t Type() const { return bytes[0]; }
};

// The records of a read batch as the engine returned it: at most 21, at
// most as many as the count word says and as the `bytes_returned` bytes of
// `buffer` hold whole.
std::vector<EngineEvent> DecodeReadBatch(std::span<const std::uint8_t> buffer, std::size_t bytes_returned);
// A read batch of the first 21 of `events` at most: count word and records,
// 4 + 40 x count bytes.
std::vector<std::uint8_t> EncodeReadBatch(std::span<const EngineEvent> events);

// A write batch of the first 20 of `commands` at most: count word and
// slots, 4 + 40 x count bytes (the device's input length).
std::vector<std::uint8_t> EncodeWriteBatch(std::span<const EngineCommand> commands);
// The slots of a write batch. False for a count outside 1..20 or an input
// shorter than the count says.
bool DecodeWriteBatch(std::span<const std::uint8_t> input, std::vector<EngineCommand>* commands);

// ---------------------------------------------------------------------------
// Agent (\\.\pipe\kelagent)

inline constexpr char kAgentPipeName[] = "\\\\.\\pipe\\kelagent";
// The first word of every request; the agent answers requests without it
// with nothing. Replies carry it too, with the request's command plus one.
inline constexpr std::uint32_t kAgentProtocolTag = 0x52584C41;

inline constexpr std::uint32_t kAgentCommandVersion = 1;
inline constexpr std::uint32_t kAgentCommandProcessInfo = 3;
inline constexpr std::uint32_t kAgentCommandFileDigests = 5;

inline constexpr std::size_t kAgentVersionRequestSize = 8;
inline constexpr std::size_t kAgentVersionReplySize = 20;
inline constexpr std::size_t kAgentProcessRequestSize = 24;
inline constexpr std::size_t kAgentProcessInfoSize = 592;
inline constexpr std::size_t kAgentFileDigestRequestSize = 528;
inline constexpr std::size_t kAgentFileDigestReplySize = 600;
inline constexpr std::size_t kAgentPathFieldSize = 260;  // 259 characters and the NUL
inline constexpr std::size_t kDigestSize = 20;

using Sha1Digest = std::array<std::uint8_t, kDigestSize>;

struct AgentVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
};

// What the agent knows of a process or of two named files.
struct AgentProcessInfo {
  std::uint32_t found = 0;
  std::uint32_t program_digest_valid = 0;
  std::string program_path;  // at most 259 characters
  Sha1Digest program_digest{};
  std::uint32_t parent_digest_valid = 0;
  std::string parent_path;  // at most 259 characters; empty when there is none
  Sha1Digest parent_digest{};
};

// A request as the agent receives it.
struct AgentRequest {
  std::uint32_t command = 0;
  // Process information.
  std::uint32_t process_id = 0;
  std::uint32_t process_tag = 0;
  std::uint32_t want_digests = 0;
  // File digests.
  std::string program_path;
  std::string parent_path;
};

std::vector<std::uint8_t> EncodeAgentVersionRequest();
std::vector<std::uint8_t> EncodeAgentProcessRequest(std::uint32_t process_id, std::uint32_t process_tag,
                                                    std::uint32_t want_digests);
// False, encoding nothing, when a path has more than 259 characters: it
// would be cut into the name of another file.
bool EncodeAgentFileDigestRequest(std::string_view program_path, std::string_view parent_path,
                                  std::vector<std::uint8_t>* request);
// The request of a whole message; false for a wrong tag, an unknown command
// or a message shorter than its command's size.
bool DecodeAgentRequest(std::span<const std::uint8_t> message, AgentRequest* request);

std::vector<std::uint8_t> EncodeAgentVersionReply(const AgentVersion& version);
// False unless `reply` is 20 bytes with the tag and the version command + 1.
bool DecodeAgentVersionReply(std::span<const std::uint8_t> reply, AgentVersion* version);

// A process-information reply (592 bytes) or, with `command` 5, a
// file-digest reply (600 bytes); paths longer than 259 characters are cut.
std::vector<std::uint8_t> EncodeAgentProcessInfo(std::uint32_t command, const AgentProcessInfo& info);
// Reads a reply to `command` (3 or 5): false unless it has the full size of
// that reply, the tag and the command + 1. Paths stop at the end of their
// 260-byte fields.
bool DecodeAgentProcessInfo(std::uint32_t command, std::span<const std::uint8_t> reply,
                            AgentProcessInfo* info);

// ---------------------------------------------------------------------------
// Network engine (\\.\Rezudaz)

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

// ---------------------------------------------------------------------------
// The stand-in engines' control socket

// <prefix>/run/<kSimControlSocket>: a message-mode socket; each message is
// one command line of sim/README.md, each answer one message of text lines,
// the first of which is "ok" or "error: <reason>".
inline constexpr char kSimControlSocket[] = "rlx-engines.ctl";
