/*
 * Converts between typed values and the fixed byte layouts exchanged with the application engine,
 * in both directions. A builder starts from a zeroed record, sets the type byte at offset 0 and
 * stores its fields where the header's accessors read them, so an offset changed here must change
 * there too. Verdicts and forget items are 24 bytes long and fit a 40-byte command slot through
 * FromItem. The batch functions put a count word before the records, and the decoders check that
 * count against the bytes present before they read a record.
 */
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

// The record's array starts zeroed, so a builder writes only the fields its type has and the
// remaining bytes go out as 0.
EngineEvent Typed(EngineEventType type) {
  EngineEvent event;
  event.bytes[0] = static_cast<std::uint8_t>(type);
  return event;
}

}  // namespace

// --- EngineEvent -----------------------------------------------------------

EngineEvent EngineEvent::FromBytes(std::span<const std::uint8_t> record) {
  EngineEvent event;
  // Taking the smaller size covers both cases: a 24-byte input leaves bytes 24 to 39 zero, and a
  // 60-byte input loses its last 20.
  std::copy_n(record.begin(), std::min(record.size(), kEngineRecordSize), event.bytes.begin());
  return event;
}

// The fixed offsets used by the accessors end at byte 33 at the latest; Total(i) computes its own,
// so its caller must keep i within 0 to 5.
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
  // Bytes 20 to 23 stay 0 because the count starts at 24, where OpenedByteCount reads it.
  PutLe64(e.bytes, 24, byte_count);
  PutLe16(e.bytes, 32, connection_flags);
  return e;
}

// The connection id sits at 4 here, at 8 in Traffic and at 16 in Opened, so a reader must look at
// Type() before choosing the accessor.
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
  // Offset 4 holds the address here but the process id in Opened, which is why traffic records
  // have an address accessor of their own.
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
  // Borrowing the layout of Opened keeps the shared accessors valid for both types; the zero count
  // and flags leave those fields blank, and only the type byte then has to be replaced.
  EngineEvent e = Opened(protocol_bit, port, process_id, process_tag, remote_address, connection_id, 0, 0);
  e.bytes[0] = static_cast<std::uint8_t>(EngineEventType::ConnectionRefused);
  return e;
}

EngineEvent EngineEvent::Notice(const std::array<std::uint8_t, 16>& content) {
  EngineEvent e;
  std::copy(content.begin(), content.end(), e.bytes.begin());
  // The type must be stored after the copy, which would otherwise overwrite it with content[0].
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

// The fields fill the item to its last byte: last_address takes 20 to 23, so there is no room for
// another field without a larger kCommandItemSize.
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

// Inverse of Encode. The constructor takes the tags first, then the verdict and the protocol bits,
// so the offsets in the call do not ascend; neighbouring arguments of equal type would swap
// without a compile error.
bool AppVerdict::Decode(std::span<const std::uint8_t> r, AppVerdict* v) {
  // The size is tested first so that an empty span is never indexed. A longer input, such as a
  // whole 40-byte slot, passes and its tail is ignored.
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
  // The stored value is inverted against the argument: 0 announces changed lists, all ones
  // announces values only.
  PutLe32(c.bytes, 16, changed_lists != 0 ? 0u : 0xFFFFFFFFu);
  return c;
}

EngineCommand EngineCommand::SetMonitoring(std::int32_t on) {
  EngineCommand c;
  c.bytes[0] = static_cast<std::uint8_t>(EngineCommandType::SetMonitoring);
  // The cast keeps the bit pattern, so 1 is stored as 1 and -1 as 0xFFFFFFFF.
  PutLe32(c.bytes, 4, static_cast<std::uint32_t>(on));
  return c;
}

EngineCommand EngineCommand::ForgetConnection(std::uint32_t connection_id) {
  return FromItem(ForgetConnectionItem(connection_id));
}

EngineCommand EngineCommand::FromItem(std::span<const std::uint8_t> item) {
  EngineCommand c;
  // The limit is the item size, not the slot size, so even an overlong item cannot reach bytes 24
  // to 39; FromBytes is the one that copies a full slot.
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
  // Besides protecting the read of the count word, this keeps the unsigned subtraction below from
  // wrapping to a huge value.
  if (valid < 4) return {};
  const std::size_t whole = (valid - 4) / kEngineRecordSize;
  // The smallest of three limits wins. With 100 valid bytes and a count word of 5, (100 - 4) / 40
  // gives 2 whole records, so 2 are decoded and the 16 bytes left over are ignored.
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
  // Records past the limit are dropped without a sign to the caller: of 25 commands, a write batch
  // carries the first 20. A caller with more must send them in further batches.
  const std::size_t count = std::min(records.size(), max_records);
  std::vector<std::uint8_t> batch(4 + count * kEngineRecordSize);
  // An empty input gives a 4-byte batch with count 0, which DecodeWriteBatch refuses.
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
  // Clearing first means that a refused batch leaves an empty list, not the slots of an earlier
  // one.
  commands->clear();
  if (input.size() < 4) return false;
  const std::uint32_t count = GetLe32(input, 0);
  // A wrong count refuses the whole batch here, where DecodeReadBatch would clamp it. The range
  // test comes before the multiplication, which therefore never exceeds 20 x 40; a count of 3
  // needs at least 124 bytes, and extra bytes are accepted.
  if (count < 1 || count > kWriteBatchMaxSlots || input.size() < 4 + count * kEngineRecordSize) return false;
  for (std::size_t i = 0; i < count; ++i) {
    commands->push_back(
        EngineCommand::FromBytes(input.subspan(4 + i * kEngineRecordSize, kEngineRecordSize)));
  }
  return true;
}
