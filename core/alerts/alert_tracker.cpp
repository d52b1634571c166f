/*
 * Converts the day index between its stored bytes and a vector of records, and plans a trim of the
 * master log from that index. The plan only counts bytes and leading records; no file is touched
 * here.
 */
#include "core/alerts/alert_tracker.h"

#include "platform/base/bytes.h"

std::vector<TrackerRecord> ParseTrackerRecords(std::span<const std::uint8_t> bytes) {
  // The integer division leaves out a partial tail: 40 bytes give two records and the last 8 are
  // ignored.
  std::vector<TrackerRecord> records(bytes.size() / kTrackerRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::size_t at = i * kTrackerRecordSize;
    records[i] = {platform::GetLe32(bytes, at), platform::GetLe32(bytes, at + 4), platform::GetLe32(bytes, at + 8),
                  platform::GetLe32(bytes, at + 12)};
  }
  return records;
}

std::string EncodeTrackerRecords(std::span<const TrackerRecord> records) {
  std::string bytes(records.size() * kTrackerRecordSize, '\0');
  const std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::size_t at = i * kTrackerRecordSize;
    platform::PutLe32(out, at, records[i].size);
    platform::PutLe32(out, at + 4, records[i].day);
    platform::PutLe32(out, at + 8, records[i].month);
    platform::PutLe32(out, at + 12, records[i].year);
  }
  return bytes;
}

AlertTrimPlan DropOldestAlertDays(std::span<const TrackerRecord> records, std::uint64_t header_size,
                                  std::uint64_t master_size, std::uint64_t limit) {
  AlertTrimPlan plan;
  // Also keeps the subtraction below from wrapping.
  if (header_size >= master_size) return plan;
  const std::uint64_t body = master_size - header_size;
  // With a 100-byte header, a 1000-byte log, a limit of 600 and days of 300 bytes, the first drop
  // leaves 700 and the second 400, so two days go.
  for (const TrackerRecord& record : records) {
    if (master_size - plan.drop_bytes <= limit) break;
    if (record.size > body - plan.drop_bytes) break;  // the index no longer matches the log
    plan.drop_bytes += record.size;
    ++plan.dropped_days;
  }
  return plan;
}
