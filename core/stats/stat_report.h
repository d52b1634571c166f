// The three tables of one statistics report (today, the last 7 days, the
// last 30 days) for one measure: what the statistics list and the Reports
// dialog show. Built from the stores and the finished days under
// StatsLock; afterwards the tables belong to the caller.
#pragma once

#include <vector>

#include "core/stats/stat_record.h"

// The measures. The page's type select sends 0 to 3; 100 and 101 are the
// connection counts, which the Reports dialog shows.
inline constexpr int kStatModeAppBytes = 0;
inline constexpr int kStatModeAppRefusals = 1;
inline constexpr int kStatModeRemoteBytes = 2;
inline constexpr int kStatModeRemoteRefusals = 3;
inline constexpr int kStatModeAppConnections = 100;
inline constexpr int kStatModeRemoteConnections = 101;

// Whether `mode` is one of the six measures above.
bool IsStatMode(int mode);
// Whether `mode` lists remote addresses (2, 3, 101) rather than programs.
bool IsRemoteStatMode(int mode);
// The days of the page's period select: 0 today (1), 1 the last 7 days, 2
// the last 30 days; -1 for any other index.
int StatPeriodDays(int period_index);

struct StatReportTables {
  // Each table holds its records in rank order; `shown` is how many of
  // them the report shows (at most 20).
  struct Table {
    std::vector<CStatRecord> records;
    int shown = 0;
  };
  Table today;
  Table week;
  Table month;

  // The table of `days` (1, 7 or 30).
  const Table& ForDays(int days) const { return days == 1 ? today : days == 7 ? week : month; }
};

// Builds the three tables of measure `mode` (IsStatMode) holding StatsLock
// throughout: today's store ranked, and the mode's day table merged over 7
// and over 30 finished days. A merged table is put in the report's rank
// order before its first 20 are shown, so the programs shown are the
// period's top 20 rather than the first 20 met in the days. False, with
// the tables untouched, for a mode outside the six.
bool BuildStatReport(int mode, StatReportTables* tables);
