#include "core/wire/app_engine_records.h"

#include <algorithm>

#include "platform/base/bytes.h"

using platform::GetLe16;
using platform::GetLe32;
using platform::GetLe64;
using platform::PutLe16;
using platform::PutLe32;
using platform::PutLe64;

namespace {

// Network order: the highest byte first.
void PutBe32(std::span<std::uint8_t> b, std::size_t offset, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void PutBe16(std::span<std::uint8_t> b, std::size_t offset, std::uint16_t v) {
  b[offset] = static_cast<std::uint8_t>(v >> 8);
  b[offset + 1] = static_cast<std::uint8_t>(v & 0xFF);
}
std::uint32_t GetBe32(std::span<const std::uint8_t> b, std::size_t offset) {
  return (std::uint32_t{b[offset]} << 24) | (std::uint32_t{b[offset + 1]} << 16) |
         (std::uint32_t{b[offset + 2]} << 8) | b[offset + 3];
}
std::uint16_t GetBe16(std::span<const std::uint8_t> b, std::size_t offset) {
  return static_cast<std::uint16_t>((b[offset] << 8) | b[offset + 1]);
}

EngineEvent Typed(EngineEventType type) {
  EngineEvent event;
  event.bytes[0] = static_cast<std::uint8_t>(type);
  return event;
}

}  // namespace

// --- EngineEvent -----------------------------------------------------------

EngineEvent EngineEvent::FromBytes(std::span<const std::uint8_t> record) {
  EngineEvent event;
  std::copy_n(record.begin(), std::min(record.size(), kEngineRecordSize), event.bytes.begin());
  return event;
}

std::uint16_t EngineEvent::Le16(std::size_t offset) const { return GetLe16(bytes, offset); }
std::uint32_t EngineEvent::Le32(std::size_t offset) const { return GetLe32(bytes, offset); }
std::uint64_t EngineEvent::Le64(std::size_t offset) const { return GetLe64(bytes, offset); }

EngineEvent EngineEvent::Hello(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                               std::uint32_t reset) {
  EngineEvent e = Typed(EngineEventType::EngineHello);
  PutLe32(e.bytes, 4, major);
  PutLe32(e.bytes, 8, minor);
  PutLe32(e.bytes, 12, build);
  PutLe32(e.bytes, 16, reset);
  return e;
}

EngineEvent EngineEvent::Request(EngineEventType type, std::uint8_t protocol_bit, std::uint16_t port,
                                 std::uint32_t process_id, std::uint32_t process_tag,
                                 std::uint32_t remote_address, std::uint32_t tag1, std::uint32_t tag2,
                                 std::uint16_t flags) {
  EngineEvent e = Typed(type);
  e.bytes[1] = protocol_bit;
  PutLe16(e.bytes, 2, port);
  PutLe32(e.bytes, 4, process_id);
  PutLe32(e.bytes, 8, process_tag);
  PutLe32(e.bytes, 12, remote_address);
  PutLe32(e.bytes, 16, tag1);
  PutLe32(e.bytes, 20, tag2);
  PutLe16(e.bytes, 24, flags);
  return e;
}

EngineEvent EngineEvent::OutOfMemory() { return Typed(EngineEventType::EngineOutOfMemory); }

EngineEvent EngineEvent::Opened(std::uint8_t protocol_bit, std::uint16_t port, std::uint32_t process_id,
                                std::uint32_t process_tag, std::uint32_t remote_address,
                                std::uint32_t connection_id, std::uint64_t byte_count,
                                std::uint16_t connection_flags) {
  EngineEvent e = Typed(EngineEventType::ConnectionOpened);
  e.bytes[1] = protocol_bit;
  PutLe16(e.bytes, 2, port);
  PutLe32(e.bytes, 4, process_id);
  PutLe32(e.bytes, 8, process_tag);
  PutLe32(e.bytes, 12, remote_address);
  PutLe32(e.bytes, 16, connection_id);
  PutLe64(e.bytes, 24, byte_count);
  PutLe16(e.bytes, 32, connection_flags);
  return e;
}

EngineEvent EngineEvent::Closed(std::uint32_t connection_id, std::uint64_t byte_count) {
  EngineEvent e = Typed(EngineEventType::ConnectionClosed);
  PutLe32(e.bytes, 4, connection_id);
  PutLe64(e.bytes, 8, byte_count);
  return e;
}

EngineEvent EngineEvent::Traffic(std::uint16_t port, std::uint32_t remote_address,
                                 std::uint32_t connection_id, std::uint64_t byte_count) {
  EngineEvent e = Typed(EngineEventType::ConnectionTraffic);
  PutLe16(e.bytes, 2, port);
  PutLe32(e.bytes, 4, remote_address);
  PutLe32(e.bytes, 8, connection_id);
  PutLe64(e.bytes, 16, byte_count);
  return e;
}

EngineEvent EngineEvent::Totals(const std::array<std::uint32_t, 6>& totals) {
  EngineEvent e = Typed(EngineEventType::TrafficTotals);
  for (std::size_t i = 0; i < totals.size(); ++i) PutLe32(e.bytes, 4 + 4 * i, totals[i]);
  return e;
}

EngineEvent EngineEvent::Refused(std::uint8_t protocol_bit, std::uint16_t port, std::uint32_t process_id,
                                 std::uint32_t process_tag, std::uint32_t remote_address,
                                 std::uint32_t connection_id) {
  EngineEvent e = Opened(protocol_bit, port, process_id, process_tag, remote_address, connection_id, 0, 0);
  e.bytes[0] = static_cast<std::uint8_t>(EngineEventType::ConnectionRefused);
  return e;
}

EngineEvent EngineEvent::Notice(const std::array<std::uint8_t, 16>& content) {
  EngineEvent e;
  std::copy(content.begin(), content.end(), e.bytes.begin());
  e.bytes[0] = static_cast<std::uint8_t>(EngineEventType::EngineNotice);
  return e;
}

EngineEvent EngineEvent::ParentInfo(std::uint32_t process_id, std::uint32_t process_tag) {
  EngineEvent e = Typed(EngineEventType::ParentInfoNeeded);
  PutLe32(e.bytes, 4, process_id);
  PutLe32(e.bytes, 8, process_tag);
  return e;
}

// --- Commands and verdicts -------------------------------------------------

AppVerdict::AppVerdict(std::uint32_t request_tag1, std::uint32_t request_tag2, std::uint16_t verdict_code,
                       std::uint8_t protocol_direction_bits, std::uint16_t port_first,
                       std::uint16_t port_last, std::uint32_t address_first, std::uint32_t address_last)
    : protocol_bits(protocol_direction_bits),
      verdict(verdict_code),
      tag1(request_tag1),
      tag2(request_tag2),
      first_port(port_first),
      last_port(port_last),
      first_address(address_first),
      last_address(address_last) {}

std::array<std::uint8_t, kCommandItemSize> AppVerdict::Encode() const {
  std::array<std::uint8_t, kCommandItemSize> r{};
  r[0] = static_cast<std::uint8_t>(EngineCommandType::AppVerdict);
  r[1] = protocol_bits;
  PutLe16(r, 2, verdict);
  PutLe32(r, 4, tag1);
  PutLe32(r, 8, tag2);
  PutLe16(r, 12, first_port);
  PutLe16(r, 14, last_port);
  PutLe32(r, 16, first_address);
  PutLe32(r, 20, last_address);
  return r;
}

bool AppVerdict::Decode(std::span<const std::uint8_t> r, AppVerdict* v) {
  if (r.size() < kCommandItemSize || r[0] != static_cast<std::uint8_t>(EngineCommandType::AppVerdict))
    return false;
  *v = AppVerdict(GetLe32(r, 4), GetLe32(r, 8), GetLe16(r, 2), r[1], GetLe16(r, 12), GetLe16(r, 14),
                  GetLe32(r, 16), GetLe32(r, 20));
  return true;
}

std::array<std::uint8_t, kCommandItemSize> ForgetConnectionItem(std::uint32_t connection_id) {
  std::array<std::uint8_t, kCommandItemSize> r{};
  r[0] = static_cast<std::uint8_t>(EngineCommandType::ForgetConnection);
  PutLe32(r, 4, connection_id);
  return r;
}

EngineCommand EngineCommand::ClientHello() {
  EngineCommand c;
  c.bytes[0] = static_cast<std::uint8_t>(EngineCommandType::ClientHello);
  return c;
}

EngineCommand EngineCommand::ClientStart() {
  EngineCommand c;
  c.bytes[0] = static_cast<std::uint8_t>(EngineCommandType::ClientStart);
  return c;
}

EngineCommand EngineCommand::SettingsChanged(std::int32_t changed_lists) {
  EngineCommand c;
  c.bytes[0] = static_cast<std::uint8_t>(EngineCommandType::SettingsChanged);
  PutLe16(c.bytes, 2, 4);
  PutLe32(c.bytes, 4, 0);
  PutLe32(c.bytes, 16, changed_lists != 0 ? 0u : 0xFFFFFFFFu);
  return c;
}

EngineCommand EngineCommand::SetMonitoring(std::int32_t on) {
  EngineCommand c;
  c.bytes[0] = static_cast<std::uint8_t>(EngineCommandType::SetMonitoring);
  PutLe32(c.bytes, 4, static_cast<std::uint32_t>(on));
  return c;
}

EngineCommand EngineCommand::ForgetConnection(std::uint32_t connection_id) {
  return FromItem(ForgetConnectionItem(connection_id));
}

EngineCommand EngineCommand::FromItem(std::span<const std::uint8_t> item) {
  EngineCommand c;
  std::copy_n(item.begin(), std::min(item.size(), kCommandItemSize), c.bytes.begin());
  return c;
}

EngineCommand EngineCommand::FromBytes(std::span<const std::uint8_t> slot) {
  EngineCommand c;
  std::copy_n(slot.begin(), std::min(slot.size(), kEngineRecordSize), c.bytes.begin());
  return c;
}

// --- Batches ---------------------------------------------------------------

std::vector<EngineEvent> DecodeReadBatch(std::span<const std::uint8_t> buffer, std::size_t bytes_returned) {
  const std::size_t valid = std::min(buffer.size(), bytes_returned);
  if (valid < 4) return {};
  const std::size_t whole = (valid - 4) / kEngineRecordSize;
  const std::size_t count = std::min<std::size_t>({GetLe32(buffer, 0), kReadBatchMaxRecords, whole});
  std::vector<EngineEvent> events;
  events.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    events.push_back(EngineEvent::FromBytes(buffer.subspan(4 + i * kEngineRecordSize, kEngineRecordSize)));
  }
  return events;
}

namespace {

// A batch: the record count, then up to `max_records` 40-byte records.
template <typename Record>
std::vector<std::uint8_t> EncodeBatch(std::span<const Record> records, std::size_t max_records) {
  const std::size_t count = std::min(records.size(), max_records);
  std::vector<std::uint8_t> batch(4 + count * kEngineRecordSize);
  PutLe32(batch, 0, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    std::copy(records[i].bytes.begin(), records[i].bytes.end(),
              batch.begin() + 4 + static_cast<std::ptrdiff_t>(i * kEngineRecordSize));
  }
  return batch;
}

}  // namespace

std::vector<std::uint8_t> EncodeReadBatch(std::span<const EngineEvent> events) {
  return EncodeBatch(events, kReadBatchMaxRecords);
}

std::vector<std::uint8_t> EncodeWriteBatch(std::span<const EngineCommand> commands) {
  return EncodeBatch(commands, kWriteBatchMaxSlots);
}

bool DecodeWriteBatch(std::span<const std::uint8_t> input, std::vector<EngineCommand>* commands) {
  commands->clear();
  if (input.size() < 4) return false;
  const std::uint32_t count = GetLe32(input, 0);
  if (count < 1 || count > kWriteBatchMaxSlots || input.size() < 4 + count * kEngineRecordSize) return false;
  for (std::size_t i = 0; i < count; ++i) {
    commands->push_back(
        EngineCommand::FromBytes(input.subspan(4 + i * kEngineRecordSize, kEngineRecordSize)));
  }
  return true;
}

// --- Agent -----------------------------------------------------------------

namespace {

std::vector<std::uint8_t> AgentHead(std::size_t size, std::uint32_t command) {
  std::vector<std::uint8_t> message(size);
  PutLe32(message, 0, kAgentProtocolTag);
  PutLe32(message, 4, command);
  return message;
}

bool HasAgentHead(std::span<const std::uint8_t> message, std::size_t size, std::uint32_t command) {
  return message.size() == size && GetLe32(message, 0) == kAgentProtocolTag && GetLe32(message, 4) == command;
}

std::span<const std::uint8_t> Field(std::span<const std::uint8_t> message, std::size_t offset,
                                    std::size_t size) {
  return message.subspan(offset, size);
}

}  // namespace

std::vector<std::uint8_t> EncodeAgentVersionRequest() {
  return AgentHead(kAgentVersionRequestSize, kAgentCommandVersion);
}

std::vector<std::uint8_t> EncodeAgentProcessRequest(std::uint32_t process_id, std::uint32_t process_tag,
                                                    std::uint32_t want_digests) {
  std::vector<std::uint8_t> r = AgentHead(kAgentProcessRequestSize, kAgentCommandProcessInfo);
  PutLe32(r, 8, process_id);
  PutLe32(r, 12, want_digests);
  PutLe32(r, 16, process_tag);
  PutLe32(r, 20, want_digests);
  return r;
}

bool EncodeAgentFileDigestRequest(std::string_view program_path, std::string_view parent_path,
                                  std::vector<std::uint8_t>* request) {
  if (program_path.size() >= kAgentPathFieldSize || parent_path.size() >= kAgentPathFieldSize) return false;
  std::vector<std::uint8_t> r = AgentHead(kAgentFileDigestRequestSize, kAgentCommandFileDigests);
  platform::WriteFixedString(std::span(r).subspan(8, kAgentPathFieldSize), program_path);
  platform::WriteFixedString(std::span(r).subspan(268, kAgentPathFieldSize), parent_path);
  *request = std::move(r);
  return true;
}

bool DecodeAgentRequest(std::span<const std::uint8_t> m, AgentRequest* request) {
  *request = AgentRequest{};
  if (m.size() < 8 || GetLe32(m, 0) != kAgentProtocolTag) return false;
  request->command = GetLe32(m, 4);
  switch (request->command) {
    case kAgentCommandVersion:
      return m.size() >= kAgentVersionRequestSize;
    case kAgentCommandProcessInfo:
      if (m.size() < kAgentProcessRequestSize) return false;
      request->process_id = GetLe32(m, 8);
      request->want_digests = GetLe32(m, 12);
      request->process_tag = GetLe32(m, 16);
      return true;
    case kAgentCommandFileDigests:
      if (m.size() < kAgentFileDigestRequestSize) return false;
      request->program_path = platform::ReadFixedString(Field(m, 8, kAgentPathFieldSize));
      request->parent_path = platform::ReadFixedString(Field(m, 268, kAgentPathFieldSize));
      return true;
    default:
      return false;
  }
}

std::vector<std::uint8_t> EncodeAgentVersionReply(const AgentVersion& version) {
  std::vector<std::uint8_t> r = AgentHead(kAgentVersionReplySize, kAgentCommandVersion + 1);
  PutLe32(r, 8, version.major);
  PutLe32(r, 12, version.minor);
  PutLe32(r, 16, version.build);
  return r;
}

bool DecodeAgentVersionReply(std::span<const std::uint8_t> r, AgentVersion* version) {
  if (!HasAgentHead(r, kAgentVersionReplySize, kAgentCommandVersion + 1)) return false;
  *version = AgentVersion{GetLe32(r, 8), GetLe32(r, 12), GetLe32(r, 16)};
  return true;
}

std::vector<std::uint8_t> EncodeAgentProcessInfo(std::uint32_t command, const AgentProcessInfo& info) {
  const std::size_t size =
      command == kAgentCommandFileDigests ? kAgentFileDigestReplySize : kAgentProcessInfoSize;
  std::vector<std::uint8_t> r = AgentHead(size, command + 1);
  std::span<std::uint8_t> s(r);
  PutLe32(r, 12, info.found);
  PutLe32(r, 16, info.program_digest_valid);
  platform::WriteFixedString(s.subspan(20, kAgentPathFieldSize), info.program_path);
  std::copy(info.program_digest.begin(), info.program_digest.end(), r.begin() + 280);
  PutLe32(r, 308, info.parent_digest_valid);
  platform::WriteFixedString(s.subspan(312, kAgentPathFieldSize), info.parent_path);
  std::copy(info.parent_digest.begin(), info.parent_digest.end(), r.begin() + 572);
  return r;
}

bool DecodeAgentProcessInfo(std::uint32_t command, std::span<const std::uint8_t> r, AgentProcessInfo* info) {
  const std::size_t size =
      command == kAgentCommandFileDigests ? kAgentFileDigestReplySize : kAgentProcessInfoSize;
  if (!HasAgentHead(r, size, command + 1)) return false;
  info->found = GetLe32(r, 12);
  info->program_digest_valid = GetLe32(r, 16);
  info->program_path = platform::ReadFixedString(Field(r, 20, kAgentPathFieldSize - 1));
  std::copy_n(r.begin() + 280, kDigestSize, info->program_digest.begin());
  info->parent_digest_valid = GetLe32(r, 308);
  info->parent_path = platform::ReadFixedString(Field(r, 312, kAgentPathFieldSize - 1));
  std::copy_n(r.begin() + 572, kDigestSize, info->parent_digest.begin());
  return true;
}

// --- Network engine --------------------------------------------------------

bool EncodeAdapterTable(std::span<const AdapterEntry> adapters, std::span<std::uint8_t> table) {
  if (table.size() < kAdapterTableSize) return false;
  const std::size_t count = std::min(adapters.size(), kMaxAdapters);
  PutLe32(table, 0, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    platform::WriteFixedString(table.subspan(kAdapterNamesOffset + kAdapterNameSize * i, kAdapterNameSize),
                               adapters[i].name);
    PutLe32(table, kAdapterIdsOffset + 4 * i, adapters[i].id);
    std::copy(adapters[i].mac1.begin(), adapters[i].mac1.end(),
              table.begin() + static_cast<std::ptrdiff_t>(kAdapterMac1Offset + 6 * i));
    std::copy(adapters[i].mac2.begin(), adapters[i].mac2.end(),
              table.begin() + static_cast<std::ptrdiff_t>(kAdapterMac2Offset + 6 * i));
  }
  return true;
}

std::vector<AdapterEntry> DecodeAdapterTable(std::span<const std::uint8_t> table,
                                             std::size_t bytes_returned) {
  const std::size_t valid = std::min(table.size(), bytes_returned);
  if (valid < 4) return {};
  std::size_t count = std::min<std::size_t>(GetLe32(table, 0), kMaxAdapters);
  // Entry i is whole only when its last field, the second MAC address,
  // lies within the valid bytes.
  while (count > 0 && kAdapterMac2Offset + 6 * count > valid) --count;
  std::vector<AdapterEntry> adapters(count);
  for (std::size_t i = 0; i < count; ++i) {
    adapters[i].name = platform::ReadFixedString(
        table.subspan(kAdapterNamesOffset + kAdapterNameSize * i, kAdapterNameSize - 1));
    adapters[i].id = GetLe32(table, kAdapterIdsOffset + 4 * i);
    std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(kAdapterMac1Offset + 6 * i), 6,
                adapters[i].mac1.begin());
    std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(kAdapterMac2Offset + 6 * i), 6,
                adapters[i].mac2.begin());
  }
  return adapters;
}

std::vector<std::uint8_t> EncodeAdapterCounters(const AdapterCounters& counters) {
  std::vector<std::uint8_t> r(kAdapterStatsSize);
  for (std::size_t k = 0; k < 4; ++k) {
    PutLe32(r, 4 + 4 * k, counters.first[k]);
    PutLe32(r, 20 + 4 * k, counters.second[k]);
  }
  return r;
}

bool DecodeAdapterCounters(std::span<const std::uint8_t> r, AdapterCounters* counters) {
  if (r.size() < 36) return false;
  for (std::size_t k = 0; k < 4; ++k) {
    counters->first[k] = GetLe32(r, 4 + 4 * k);
    counters->second[k] = GetLe32(r, 20 + 4 * k);
  }
  return true;
}

std::vector<std::uint8_t> EncodeSessions(std::span<const ConnStateEntry> entries) {
  const std::size_t count = std::min(entries.size(), kMaxSessions);
  std::vector<std::uint8_t> r(2 + count * kConnStateEntrySize);
  PutLe16(r, 0, static_cast<std::uint16_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    const ConnStateEntry& e = entries[i];
    const std::size_t at = 2 + i * kConnStateEntrySize;
    r[at] = e.protocol;
    r[at + 1] = e.udp_state;
    PutLe32(r, at + 2, e.tcp_state);
    PutBe32(r, at + 6, e.source_address);
    PutBe32(r, at + 10, e.destination_address);
    PutBe16(r, at + 18, e.source_port);
    PutBe16(r, at + 20, e.destination_port);
  }
  return r;
}

std::vector<ConnStateEntry> DecodeSessions(std::span<const std::uint8_t> snapshot,
                                           std::size_t bytes_returned) {
  const std::size_t valid = std::min(snapshot.size(), bytes_returned);
  if (valid < 2) return {};
  const std::size_t count =
      std::min<std::size_t>({GetLe16(snapshot, 0), kMaxSessions, (valid - 2) / kConnStateEntrySize});
  std::vector<ConnStateEntry> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = 2 + i * kConnStateEntrySize;
    ConnStateEntry& e = entries[i];
    e.protocol = snapshot[at];
    e.udp_state = snapshot[at + 1];
    e.tcp_state = GetLe32(snapshot, at + 2);
    e.source_address = GetBe32(snapshot, at + 6);
    e.destination_address = GetBe32(snapshot, at + 10);
    e.source_port = GetBe16(snapshot, at + 18);
    e.destination_port = GetBe16(snapshot, at + 20);
  }
  return entries;
}

InspectAlertRecord EncodePacketAlert(const PacketAlert& a) {
  InspectAlertRecord r{};
  platform::PutLeI32(r, 0, kAlertPacket);
  r[12] = a.ip_protocol;
  PutBe32(r, 17, a.source_address);
  PutBe32(r, 21, a.destination_address);
  PutLe16(r, 25, a.rule_index);
  r[27] = a.direction;
  r[28] = a.action;
  PutBe16(r, 29, a.source_port);
  PutBe16(r, 31, a.destination_port);
  r[33] = a.tcp_flags;
  return r;
}

InspectAlertRecord EncodeFloodAlert(const FloodAlert& a) {
  InspectAlertRecord r{};
  platform::PutLeI32(r, 0, kAlertFlood);
  r[12] = a.flood_bits;
  const std::size_t hosts = std::min<std::size_t>(a.attackers.size(), 20);
  PutLe16(r, 13, static_cast<std::uint16_t>(hosts));
  platform::PutLeI32(r, 15, a.packets);
  for (std::size_t i = 0; i < hosts; ++i) PutBe32(r, 19 + 4 * i, a.attackers[i]);
  platform::PutLeI32(r, 99, a.duration_seconds);
  return r;
}

InspectAlertRecord EncodePortScanAlert(const PortScanAlert& a) {
  InspectAlertRecord r{};
  platform::PutLeI32(r, 0, kAlertPortScan);
  r[12] = a.protocol;
  PutBe32(r, 13, a.attacker);
  const std::size_t probes = std::min<std::size_t>(a.ports.size(), (kInspectAlertSize - 19) / 2);
  PutLe16(r, 17, static_cast<std::uint16_t>(probes));
  for (std::size_t i = 0; i < probes; ++i) PutLe16(r, 19 + 2 * i, a.ports[i]);
  return r;
}
