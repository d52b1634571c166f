// The statistics of the current day and of the last 31 finished days. The
// engine read thread feeds the four stores through AddTrafficSample and
// AddRefusalSample; the first sample of a new local day ranks them into
// the six top-20 tables of DayStatsTable[0] and empties them. Every two
// hours and at each day change the state goes to "reports.log".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/stats/stat_record.h"
#include "core/wire/app_engine_records.h"
#include "platform/sync/critical_section.h"

// A store of program records, in the order they were added, found by name
// ignoring case (ASCII).
class CStatList {
 public:
  CStatRecord* Find(std::string_view name);
  // Appends `record` (its name must not be in the list yet).
  void Append(CStatRecord record);
  void clear();
  std::size_t size() const { return records_.size(); }
  const std::vector<CStatRecord>& records() const { return records_; }

 private:
  struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const;
  };
  struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  std::vector<CStatRecord> records_;
  std::unordered_map<std::string, std::size_t, NoCaseHash, NoCaseEqual> index_;
};

// A store of remote-address records by address, iterated in address order.
using CStatMap = std::map<std::uint32_t, CStatRecord>;

// Remote maps are pruned when a new address would make them larger than
// this...
inline constexpr std::size_t kRemoteMapLimit = 1000;
// ...down to at most this many entries.
inline constexpr std::size_t kRemoteMapPrunedSize = 900;

// StatsLock guards the four stores, DayStatsTable, StatsPeriodStart and
// StatsSaveMark. Taken after ConnectionTableLock where both are held.
extern platform::CriticalSection StatsLock;
extern CStatList AppTrafficList;
extern CStatMap RemoteTrafficMap;
extern CStatList AppRefusalList;
extern CStatMap RemoteRefusalMap;
// Index 0 the most recently finished day, 30 the oldest.
extern std::array<DayStats, kStatDays> DayStatsTable;
// Seconds since 1970-01-01 UTC: the start of the current statistics day
// and the last two-hourly save.
extern std::uint32_t StatsPeriodStart;
extern std::uint32_t StatsSaveMark;

// The start-up state: empty stores and days, both times the current time.
// Start-up runs it before LoadReports.
void ResetStatistics();

// A connection's traffic (`count` 1 for an opened or changed connection, 0
// for traffic and close samples). Samples of 0 bytes or without a program
// are not counted; the records' signed 64-bit sums take a sample of 2^63
// bytes or more as their largest value. Engine read thread.
void AddTrafficSample(const std::string& name, std::uint8_t bits, std::uint32_t remote_address,
                      std::uint16_t port, std::uint64_t bytes, std::int32_t count);
// A refused connection of program `name` (nothing without one).
void AddRefusalSample(const EngineEvent& event, const std::string& name);

// Closes the day at the first sample of another local day of the month
// (from 00:00:10 on) and saves once per two-hour slot of UTC. Run first by
// both add functions.
void ReportsRollOver();

// Makes room in a remote map before a new address goes in: beyond 1000
// entries, passes with growing thresholds remove the entries below both
// (bytes from 256, count from 4, each raised by half after a pass) until
// at most 900 are left. The thresholds saturate and the passes stop once
// both are at their maximum, so any content ends the loop.
void PruneRemoteMap(CStatMap& map);
