// "reports.log" in the Logs folder: the whole statistics state between
// runs (the start of the current day, the connections open at the save,
// the four stores and the 31 day tables). Little-endian and packed:
//
//   uint32 version 0x00010014 (read when its upper three bytes are 0x000100)
//   uint32 StatsPeriodStart
//   uint32 n, then n connection records (CConnRecord's stored form)
//   AppTrafficList, RemoteTrafficMap, AppRefusalList, RemoteRefusalMap:
//     each a uint32 count (at most 1000) and that many CStatRecords
//   DayStatsTable: 31 days x 6 tables x 20 CStatRecords
//   uint32 trailer 0x18F3D672
#pragma once

#include <cstdint>
#include <string>

#include "core/wire/process_info_source.h"

inline constexpr std::uint32_t kStatsFileVersion = 0x00010014;
inline constexpr std::uint32_t kReportsTrailer = 0x18F3D672;
// A store is saved with at most this many records; a larger count in the
// file makes it damaged.
inline constexpr std::uint32_t kStoredStoreLimit = 1000;

// True for the version words the reader accepts (0x00010000..0x000100FF).
inline bool StatsFileVersionAccepted(std::uint32_t version) { return (version >> 8) == 0x000100; }

// The file's path: GetLogsFolder() + "reports.log".
std::string ReportsLogPath();

// Reads the file once at start-up, before the engine link starts. A file
// that is missing, shorter than 4 bytes or of another version leaves the
// statistics as they are with the day beginning now; a damaged one (any
// length or count beyond the bytes left, a store count above 1000, a short
// read, a wrong trailer) empties the stores and the days, the day begins
// now. Stored connections go back into LogsConnectionTable() only when
// `agent` confirms that their process still runs the same program; the
// agent is asked before any lock is taken, so a slow agent holds up
// nothing but this call, and the first question it leaves unanswered ends
// the questions (the remaining connections are not restored). After the load, an engine reset flag empties the
// table. No message in any case.
void LoadReports(CProcessInfoSource& agent);
// The same, asking the agent over its pipe (opened once, no retry; each
// exchange bounded by the pipe's time-out). Without the agent no stored
// connection is restored.
void LoadReports();

// Writes the whole state: the bytes are put together under
// ConnectionTableLock and StatsLock, then replace the file through a
// temporary file that is flushed to the disk and renamed over it, so a
// failed or interrupted save leaves the previous file whole. When the file
// cannot be written the user is told ("Could not open file reports.log ...")
// and the statistics stay in memory. Saves are serialised.
void SaveReports();

// The bytes SaveReports writes, from the current state (the locks are
// taken inside).
std::string ReportsFileBytes();
