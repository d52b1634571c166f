/*
 * Builds connection records, widens their ranges and converts them to and from their stored bytes.
 * The field order lives in the two in-memory versions of Write and Read; the file versions only
 * move one whole record between the file and a buffer and leave the layout to them. Those two call
 * lists must change together, and with them kFixedStoredSize. Stored lengths are checked before
 * anything is allocated from them.
 */
#include "core/monitor/conn_record.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/base/bytes.h"

CConnRecord::CConnRecord(std::uint32_t pid, std::uint32_t connection, std::uint32_t remote,
                         std::uint16_t event_port, std::uint8_t protocol_bits, std::uint64_t byte_count,
                         std::uint16_t connection_flags)
    : process_id(pid),
      connection_id(connection),
      remote_address(remote),
      first_address(remote),
      last_address(remote),
      port(event_port),
      first_port(event_port),
      last_port(event_port),
      bits(protocol_bits),
      bytes(byte_count),
      flags(connection_flags) {}

namespace {

template <typename T>
void Widen(T value, T* first, T* last) {
  if (value == 0) return;
  // Zero marks a range not yet begun; without this step the minimum would stay at 0. Starting from
  // 0 and 0, port 443 gives 443 to 443, and port 80 then gives 80 to 443.
  if (*first == 0) {
    *first = value;
    *last = value;
    return;
  }
  *first = std::min(*first, value);
  *last = std::max(*last, value);
}

}  // namespace

void CConnRecord::WidenAddresses(std::uint32_t address) { Widen(address, &first_address, &last_address); }

void CConnRecord::WidenPorts(std::uint16_t value) { Widen(value, &first_port, &last_port); }

bool CConnRecord::Write(platform::ByteWriter& writer) const {
  // The fixed part is six 4-byte fields with this length, three 2-byte ports, 1 byte of bits, 8 of
  // byte count and 2 of flags: 41 in all.
  writer.PutLe32(static_cast<std::uint32_t>(application_path.size()));
  writer.PutBytes({reinterpret_cast<const std::uint8_t*>(application_path.data()), application_path.size()});
  writer.PutLe32(process_id);
  writer.PutLe32(connection_id);
  writer.PutLe32(remote_address);
  writer.PutLe32(first_address);
  writer.PutLe32(last_address);
  writer.PutLe16(port);
  writer.PutLe16(first_port);
  writer.PutLe16(last_port);
  writer.PutU8(bits);
  writer.PutLe64(bytes);
  return writer.PutLe16(flags);
}

bool CConnRecord::Read(platform::ByteReader& reader) {
  // Set before anything can fail, so a record whose read breaks off is marked as loaded too.
  loaded = 1;
  std::uint32_t length = 0;
  if (!reader.GetLe32(&length)) return false;
  // A damaged length must not make us allocate what the bytes cannot hold.
  if (reader.remaining() < static_cast<std::uint64_t>(length) + (kFixedStoredSize - 4)) {
    reader.Skip(reader.remaining() + 1);  // fails the reader
    return false;
  }
  application_path.assign(length, '\0');
  reader.GetBytes({reinterpret_cast<std::uint8_t*>(application_path.data()), length});
  reader.GetLe32(&process_id);
  reader.GetLe32(&connection_id);
  reader.GetLe32(&remote_address);
  reader.GetLe32(&first_address);
  reader.GetLe32(&last_address);
  reader.GetLe16(&port);
  reader.GetLe16(&first_port);
  reader.GetLe16(&last_port);
  reader.GetU8(&bits);
  reader.GetLe64(&bytes);
  reader.GetLe16(&flags);
  return reader.ok();
}

bool CConnRecord::Write(platform::File& file) const {
  std::vector<std::uint8_t> record(StoredSize());
  platform::ByteWriter writer(record);
  return Write(writer) && file.Write(record.data(), record.size()) == platform::kSuccess;
}

bool CConnRecord::Read(platform::File& file) {
  loaded = 1;
  std::array<std::uint8_t, 4> length_field{};
  // The length is read alone, because it decides how large the rest of the record is.
  if (!file.ReadExact(length_field.data(), length_field.size())) return false;
  const std::uint32_t length = platform::GetLe32(length_field, 0);
  // A damaged length must not make us allocate what the file cannot hold.
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  if (file.Tell(&position) != platform::kSuccess || file.Size(&size) != platform::kSuccess) return false;
  // The first test keeps the unsigned subtraction from wrapping when the position lies past the
  // end. The 37 is what follows the length besides the path; the sum is 64-bit, since a length of
  // 0xFFFFFFFF would wrap to 36 in 32 bits and pass.
  if (position > size || size - position < static_cast<std::uint64_t>(length) + (kFixedStoredSize - 4)) {
    return false;
  }
  std::vector<std::uint8_t> record(kFixedStoredSize + length);
  // The length bytes go back in front, so that the in-memory Read finds a complete record.
  std::copy(length_field.begin(), length_field.end(), record.begin());
  if (!file.ReadExact(record.data() + 4, record.size() - 4)) return false;
  platform::ByteReader reader(record);
  return Read(reader);
}
