/*
 * A record is stored as its kind, a name length, the name and then the fixed fields, with Write
 * and Read going through them in the same order. DayStats stores its tables one after another
 * without counts, empty slots included, so a day is always 6 x 20 = 120 records. StoredSize must
 * agree with what Write puts out, because ReportsFileBytes sizes its buffer from it.
 */
#include "core/stats/stat_record.h"

#include <utility>

#include "platform/base/crt.h"

CStatRecord::CStatRecord(std::string name_value) : kind(kStatApplication), name(std::move(name_value)) {}

// One sample is a range of one: port 443 gives 443-443, which MergeDayTables can widen later.
CStatRecord::CStatRecord(std::string name_value, std::uint8_t bits_value, std::uint16_t port,
                         std::uint32_t address, std::int64_t byte_count)
    : kind(kStatApplication),
      name(std::move(name_value)),
      bits(bits_value),
      first_port(port),
      last_port(port),
      first_address(address),
      last_address(address),
      bytes(byte_count),
      count(1) {}

CStatRecord::CStatRecord(std::uint32_t address, std::uint8_t bits_value, std::uint16_t port,
                         std::int64_t byte_count)
    : kind(kStatRemote),
      key(address),
      bits(bits_value),
      first_port(port),
      last_port(port),
      bytes(byte_count),
      count(1) {}

// Kind and key play no part here. MergeDayTables matches names by exact case instead of using
// this.
bool CStatRecord::operator==(const CStatRecord& other) const { return platform::EqualsNoCase(name, other.name); }

bool CStatRecord::Write(platform::ByteWriter& writer) const {
  writer.PutLeI32(kind);
  writer.PutLeI32(static_cast<std::int32_t>(name.size()));
  writer.PutBytes({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
  writer.PutLe32(key);
  writer.PutU8(bits);
  writer.PutLe16(first_port);
  writer.PutLe16(last_port);
  writer.PutLe32(first_address);
  writer.PutLe32(last_address);
  writer.PutLeI64(bytes);
  return writer.PutLeI32(count);
}

bool CStatRecord::Read(platform::ByteReader& reader) {
  std::int32_t length = 0;
  if (!reader.GetLeI32(&kind) || !reader.GetLeI32(&length)) return false;
  // Kind and length have already taken 8 of the 37 fixed bytes, so 29 must follow the name: a
  // length of 10 needs 39 bytes left. Checking before the assign keeps a damaged length from
  // causing a huge allocation.
  if (length < 0 || reader.remaining() < static_cast<std::size_t>(length) + (kFixedStoredSize - 8)) {
    reader.Skip(reader.remaining() + 1);  // fails the reader
    return false;
  }
  name.assign(static_cast<std::size_t>(length), '\0');
  reader.GetBytes({reinterpret_cast<std::uint8_t*>(name.data()), name.size()});
  reader.GetLe32(&key);
  reader.GetU8(&bits);
  reader.GetLe16(&first_port);
  reader.GetLe16(&last_port);
  reader.GetLe32(&first_address);
  reader.GetLe32(&last_address);
  reader.GetLeI64(&bytes);
  return reader.GetLeI32(&count);
}

void DayStats::Reset() {
  for (Table& table : tables) {
    for (CStatRecord& record : table) {
      // The name is moved out and back around the assignment, which would otherwise clear it. It
      // still counts in StoredSize and is written with the empty record.
      std::string name = std::move(record.name);
      record = CStatRecord();
      record.name = std::move(name);
    }
  }
}

std::size_t DayStats::StoredSize() const {
  std::size_t size = 0;
  for (const Table& table : tables) {
    for (const CStatRecord& record : table) size += record.StoredSize();
  }
  return size;
}

bool DayStats::Write(platform::ByteWriter& writer) const {
  for (const Table& table : tables) {
    for (const CStatRecord& record : table) {
      if (!record.Write(writer)) return false;
    }
  }
  return true;
}

bool DayStats::Read(platform::ByteReader& reader) {
  for (Table& table : tables) {
    for (CStatRecord& record : table) {
      // A failure leaves the earlier records filled in; LoadReports reads into a separate
      // StoredStats, so a partial day never reaches DayStatsTable.
      if (!record.Read(reader)) return false;
    }
  }
  return true;
}
