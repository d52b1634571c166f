/*
 * Ranking works on pointers paired with store positions, so a whole store is ordered without
 * copying its records, and only the winners are copied into the day table. Merging walks the
 * finished days from day 0 and folds repeated records into the first one met. Its output is in
 * order of first appearance, so a caller that wants ranks must sort afterwards. Both leave used
 * records ahead of empty ones, which CountTableEntries relies on.
 */
#include "core/stats/stat_ranking.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/stats/saturating.h"

namespace {

template <typename T>
int Descending(T a, T b) {
  // Compares instead of subtracting, since the difference of two 64-bit byte counts may not fit an
  // int: 500 against 200 gives -1, so the larger goes first.
  return a > b ? -1 : (a < b ? 1 : 0);
}

std::int64_t SortValue(const CStatRecord& record, StatSortValue value) {
  return value == StatSortValue::kBytes ? record.bytes : record.count;
}

// Records with their position in the store, which breaks ties.
using Ranked = std::vector<std::pair<const CStatRecord*, std::size_t>>;

void RankTop20(Ranked items, StatSortValue value, DayStats::Table* table, StatComparator compare) {
  const std::size_t n = std::min<std::size_t>(items.size(), kTableRecords);
  // Only the first n places are put in order: 20 of 25 items, for example. partial_sort is not
  // stable, so the position must decide between equal records.
  std::partial_sort(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n), items.end(),
                    [compare](const auto& a, const auto& b) {
                      const int order = compare(*a.first, *b.first);
                      return order != 0 ? order < 0 : a.second < b.second;
                    });
  for (std::size_t i = 0; i < n; ++i) {
    // `compare` has to order by `value` first; otherwise a zero could stand ahead of records that
    // still belong in the table.
    if (SortValue(*items[i].first, value) == 0) break;
    (*table)[i] = *items[i].first;
  }
}

}  // namespace

int CompareStatBytes(const CStatRecord& a, const CStatRecord& b) {
  const int order = Descending(a.bytes, b.bytes);
  return order != 0 ? order : Descending(a.count, b.count);
}

int CompareStatCount(const CStatRecord& a, const CStatRecord& b) {
  const int order = Descending(a.count, b.count);
  return order != 0 ? order : Descending(a.bytes, b.bytes);
}

void RankListTop20(const CStatList& list, StatSortValue value, DayStats::Table* table, StatComparator compare) {
  Ranked items;
  items.reserve(list.size());
  // The size is read before the element is added, so positions run 0, 1, 2. The pointers lead into
  // the store, which must stay unchanged until the copy is done.
  for (const CStatRecord& record : list.records()) items.emplace_back(&record, items.size());
  RankTop20(std::move(items), value, table, compare);
}

void RankMapTop20(const CStatMap& map, StatSortValue value, DayStats::Table* table, StatComparator compare) {
  Ranked items;
  items.reserve(map.size());
  for (const auto& entry : map) items.emplace_back(&entry.second, items.size());
  RankTop20(std::move(items), value, table, compare);
}

void MergeDayTables(int table, int days, std::span<CStatRecord> output) {
  if (table < 0 || table >= kDayTables) return;
  std::size_t used = 0;
  for (int d = 0; d < days && d < kStatDays; ++d) {
    for (const CStatRecord& record : DayStatsTable[static_cast<std::size_t>(d)].tables[static_cast<std::size_t>(table)]) {
      // Used records come first in a day table, so the first empty one ends that day.
      if (record.kind == kStatEmpty) break;
      auto same = std::find_if(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(used),
                               [&](const CStatRecord& merged) {
                                 if (merged.kind != record.kind) return false;
                                 return record.kind == kStatApplication ? merged.name == record.name
                                                                        : merged.key == record.key;
                               });
      if (same != output.begin() + static_cast<std::ptrdiff_t>(used)) {
        same->bits |= record.bits;
        // Ranges widen to cover both records: ports 80-80 and 443-443 become 80-443.
        same->first_port = std::min(same->first_port, record.first_port);
        same->last_port = std::max(same->last_port, record.last_port);
        same->first_address = std::min(same->first_address, record.first_address);
        same->last_address = std::max(same->last_address, record.last_address);
        same->bytes = SaturatingAdd(same->bytes, record.bytes);
        same->count = SaturatingAdd(same->count, record.count);
      } else if (used < output.size()) {
        output[used++] = record;
      }
    }
  }
}

int CountTableEntries(std::span<const CStatRecord> table) {
  const std::size_t n = std::min<std::size_t>(table.size(), kTableRecords);
  for (std::size_t i = 0; i < n; ++i) {
    if (table[i].kind == kStatEmpty) return static_cast<int>(i);
  }
  return static_cast<int>(n);
}
