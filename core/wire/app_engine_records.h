// The application engine's device \\.\OSTMON, as the console, the stand-in
// engine and the tests see it: 40-byte EngineEvent records read in batches,
// 40-byte EngineCommand slots written in batches, the 24-byte AppVerdict.
// Every multi-byte field is little-endian unless a comment says "network
// order". All functions are pure and thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
