// CConnRecord: one live network connection of a program as the console
// keeps it, and its stored form in "reports.log".
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/bytes.h"
#include "platform/fs/file.h"

// A plain value; copy by assignment.
class CConnRecord {
 public:
  // The stored form: 41 bytes plus the path.
  static constexpr std::size_t kFixedStoredSize = 41;

  // An empty path and zeros everywhere.
  CConnRecord() = default;
  // A new connection from an event's values: remote, first and last
  // address from `remote`, port, first and last port from `event_port`.
  // The whole 64-bit byte count is kept, so that the next event's
  // difference is right for connections beyond 4 GiB.
  CConnRecord(std::uint32_t pid, std::uint32_t connection, std::uint32_t remote, std::uint16_t event_port,
              std::uint8_t protocol_bits, std::uint64_t byte_count, std::uint16_t connection_flags);

  // Appends the stored form (little-endian, packed, 41 + path length bytes)
  // at the file's position. False when the file refused the bytes.
  bool Write(platform::File& file) const;

  // Sets the loaded flag, then reads one stored form from the file's
  // position. False when the file ends before the record does or names a
  // path longer than the bytes left in it (nothing is allocated for it);
  // the fields are then unspecified.
  bool Read(platform::File& file);

  // The same stored form in memory: StoredSize() bytes through `writer`,
  // and one record from `reader`, which fails (allocating nothing for the
  // path) when the bytes left cannot hold the record its length names.
  std::size_t StoredSize() const { return kFixedStoredSize + application_path.size(); }
  bool Write(platform::ByteWriter& writer) const;
  bool Read(platform::ByteReader& reader);

  // Widens the address range by `address` (0 changes nothing).
  void WidenAddresses(std::uint32_t address);
  // Widens the port range by `value` (0 changes nothing).
  void WidenPorts(std::uint16_t value);

  std::string application_path;
  std::uint32_t process_id = 0;
  std::uint32_t connection_id = 0;
  std::uint32_t remote_address = 0;  // host order; of the latest event
  std::uint32_t first_address = 0;   // lowest non-zero remote address seen
  std::uint32_t last_address = 0;    // highest non-zero remote address seen
  std::uint16_t port = 0;            // of the latest event
  std::uint16_t first_port = 0;
  std::uint16_t last_port = 0;
  std::uint8_t bits = 0;    // protocol-direction bits, OR-ed over the events
  std::uint64_t bytes = 0;  // the engine's byte count at the latest event
  std::uint16_t flags = 0;  // the engine's connection flags, OR-ed
  // 1 while the record comes from "reports.log" and no live event has
  // confirmed it; not stored.
  std::int32_t loaded = 0;
};
