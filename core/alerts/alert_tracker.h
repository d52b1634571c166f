// "TrackerAlertsLog.txt": the index of the days archived in
// "MasterAlertsLog.txt", one 16-byte record per day, oldest first, and the
// choice of the days a trim drops. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t kTrackerRecordSize = 16;

// Little-endian on disk: size, day of month, month (1..12), year.
struct TrackerRecord {
  std::uint32_t size = 0;  // bytes the day occupies in the master log
  std::uint32_t day = 0;
  std::uint32_t month = 0;
  std::uint32_t year = 0;

  bool operator==(const TrackerRecord&) const = default;
};

// The whole records of a tracker file's bytes; a partial record at the end
// (a write cut short) is left out.
std::vector<TrackerRecord> ParseTrackerRecords(std::span<const std::uint8_t> bytes);
std::string EncodeTrackerRecords(std::span<const TrackerRecord> records);

// What a trim of the master log to `limit` bytes removes. The log is
// `header_size` bytes of header lines followed by the archived days, which
// the records describe in order from the front. The oldest days are dropped
// until the log fits the limit, as long as each dropped day lies wholly
// within the log; the header always stays.
struct AlertTrimPlan {
  std::uint64_t drop_bytes = 0;   // bytes removed right after the header
  std::size_t dropped_days = 0;   // leading records removed with them
};
AlertTrimPlan DropOldestAlertDays(std::span<const TrackerRecord> records, std::uint64_t header_size,
                                  std::uint64_t master_size, std::uint64_t limit);
