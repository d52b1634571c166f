/*
 * A mode is turned into a ModeSource, which names the live store, the finished-day table and the
 * order that belong together. BuildStatReport ranks the live store for today, then merges and
 * sorts the finished days for the week and the month. The longer periods therefore hold finished
 * days only, without today's store. One hold of StatsLock covers all three tables, so they
 * describe the same state.
 */
#include "core/stats/stat_report.h"

#include <algorithm>
#include <mutex>

#include "core/stats/stat_ranking.h"
#include "core/stats/stat_stores.h"

namespace {

// Exactly one of `list` and `map` is set, and BuildStatReport picks the ranking function by which
// one it is.
struct ModeSource {
  int mode;
  bool remote;
  const CStatList* list;
  const CStatMap* map;
  int day_table;
  StatSortValue value;
  StatComparator compare;
};

// The store, the day table and the rank order of each measure.
ModeSource SourceOf(int mode) {
  switch (mode) {
    case kStatModeAppBytes:
      return {mode, false, &AppTrafficList, nullptr, 0, StatSortValue::kBytes, CompareStatBytes};
    case kStatModeAppRefusals:
      return {mode, false, &AppRefusalList, nullptr, 4, StatSortValue::kCount, CompareStatCount};
    case kStatModeRemoteBytes:
      return {mode, true, nullptr, &RemoteTrafficMap, 1, StatSortValue::kBytes, CompareStatBytes};
    case kStatModeRemoteRefusals:
      return {mode, true, nullptr, &RemoteRefusalMap, 5, StatSortValue::kCount, CompareStatCount};
    case kStatModeAppConnections:
      return {mode, false, &AppTrafficList, nullptr, 2, StatSortValue::kCount, CompareStatCount};
    // Takes every other mode as well, so callers check IsStatMode first.
    default:  // kStatModeRemoteConnections
      return {mode, true, nullptr, &RemoteTrafficMap, 3, StatSortValue::kCount, CompareStatCount};
  }
}

void MergeDays(const ModeSource& source, int days, StatReportTables::Table* table) {
  // Room for every record the days can hold, 7 x 20 = 140 or 30 x 20 = 600, so the merge never has
  // to drop one.
  table->records.assign(static_cast<std::size_t>(days) * kTableRecords, CStatRecord());
  MergeDayTables(source.day_table, days, table->records);
  // Sorting stops at the first empty record, which keeps the unused slots at the end where the
  // count expects them.
  const auto used = std::find_if(table->records.begin(), table->records.end(),
                                 [](const CStatRecord& record) { return record.kind == kStatEmpty; });
  // Stable, so records that rank alike keep the order of their first day.
  std::stable_sort(table->records.begin(), used, [&source](const CStatRecord& a, const CStatRecord& b) {
    return source.compare(a, b) < 0;
  });
  // The count stops at 20, though `records` keeps all merged entries: with 35 programs, `shown` is
  // 20.
  table->shown = CountTableEntries(table->records);
}

}  // namespace

bool IsStatMode(int mode) {
  return (mode >= kStatModeAppBytes && mode <= kStatModeRemoteRefusals) || mode == kStatModeAppConnections ||
         mode == kStatModeRemoteConnections;
}

bool IsRemoteStatMode(int mode) {
  return mode == kStatModeRemoteBytes || mode == kStatModeRemoteRefusals || mode == kStatModeRemoteConnections;
}

int StatPeriodDays(int period_index) {
  switch (period_index) {
    case 0: return 1;
    case 1: return 7;
    case 2: return 30;
    default: return -1;
  }
}

bool BuildStatReport(int mode, StatReportTables* tables) {
  if (!IsStatMode(mode)) return false;
  const ModeSource source = SourceOf(mode);
  std::lock_guard lock(StatsLock);
  // Starts with 20 empty records, as the ranking requires; slots it does not fill stay empty and
  // end the count.
  DayStats::Table today;
  if (source.list != nullptr) {
    RankListTop20(*source.list, source.value, &today, source.compare);
  } else {
    RankMapTop20(*source.map, source.value, &today, source.compare);
  }
  tables->today.records.assign(today.begin(), today.end());
  tables->today.shown = CountTableEntries(tables->today.records);
  MergeDays(source, 7, &tables->week);
  MergeDays(source, 30, &tables->month);
  return true;
}
