// CStatRecord: one statistics entry (a program or a remote address with its
// traffic or refusals), DayStats: the six top-20 tables of a finished day,
// and their stored forms in "reports.log".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/base/bytes.h"

inline constexpr std::int32_t kStatEmpty = 1;
inline constexpr std::int32_t kStatApplication = 2;
inline constexpr std::int32_t kStatRemote = 3;

class CStatRecord {
 public:
  // The stored form: 37 bytes plus the name.
  static constexpr std::size_t kFixedStoredSize = 37;

  // An empty slot (kind 1).
  CStatRecord() = default;
  // A program with every number 0.
  explicit CStatRecord(std::string name_value);
  // A program's first sample: ports and addresses from the one seen,
  // count 1.
  CStatRecord(std::string name_value, std::uint8_t bits_value, std::uint16_t port, std::uint32_t address,
              std::int64_t byte_count);
  // A remote address's first sample: count 1, addresses 0.
  CStatRecord(std::uint32_t address, std::uint8_t bits_value, std::uint16_t port, std::int64_t byte_count);

  // Equal names ignoring case.
  bool operator==(const CStatRecord& other) const;

  std::size_t StoredSize() const { return kFixedStoredSize + name.size(); }
  bool Write(platform::ByteWriter& writer) const;
  // One stored record; fails, allocating nothing, when the bytes left
  // cannot hold the name its length field gives (or the length is
  // negative). The fields are unspecified after a failure.
  bool Read(platform::ByteReader& reader);

  std::int32_t kind = kStatEmpty;
  std::string name;            // program path (kind 2)
  std::uint32_t key = 0;       // remote address (kind 3)
  std::uint8_t bits = 0;       // protocol-direction bits, OR-ed
  std::uint16_t first_port = 0;
  std::uint16_t last_port = 0;
  std::uint32_t first_address = 0;  // kind 2 only
  std::uint32_t last_address = 0;   // kind 2 only
  std::int64_t bytes = 0;
  std::int32_t count = 0;
};

inline constexpr int kDayTables = 6;
inline constexpr int kTableRecords = 20;
inline constexpr int kStatDays = 31;

// Tables of one finished day: 0 programs by bytes, 1 remote addresses by
// bytes, 2 programs by connections, 3 remote addresses by connections,
// 4 programs by refusals, 5 remote addresses by refusals. Used records come
// first in rank order, then empty ones.
struct DayStats {
  using Table = std::array<CStatRecord, kTableRecords>;
  std::array<Table, kDayTables> tables;

  // Every record empty: kind 1 and every number 0 (names are left).
  void Reset();
  std::size_t StoredSize() const;
  bool Write(platform::ByteWriter& writer) const;
  bool Read(platform::ByteReader& reader);
};
