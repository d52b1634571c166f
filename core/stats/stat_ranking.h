// Ranking the statistics stores into top-20 tables and merging finished
// days, for the day change and the console's statistics views. Callers
// hold StatsLock while they rank, merge or copy.
#pragma once

#include <span>

#include "core/stats/stat_stores.h"

// Sort orders: negative when `a` ranks before `b`, positive after, 0 only
// when both keys are equal, so a sort sees a strict weak ordering.
// CompareStatBytes: more bytes first, then the larger count.
int CompareStatBytes(const CStatRecord& a, const CStatRecord& b);
// CompareStatCount: the larger count first, then more bytes.
int CompareStatCount(const CStatRecord& a, const CStatRecord& b);

using StatComparator = int (*)(const CStatRecord&, const CStatRecord&);

// What stops the copy into a table: the first record whose value is 0.
enum class StatSortValue { kBytes, kCount };

// Ranks a store into `table` (which must be empty on entry): at most 20
// records in rank order, stopping at the first whose sort value is 0.
// Records that compare equal keep the store's order (a map's is by key),
// so the same store always ranks the same way.
void RankListTop20(const CStatList& list, StatSortValue value, DayStats::Table* table, StatComparator compare);
void RankMapTop20(const CStatMap& map, StatSortValue value, DayStats::Table* table, StatComparator compare);

// Merges table `table` (0-5) of days 0 to `days` - 1 of DayStatsTable into
// `output` (at least days x 20 records, all empty on entry): a record of
// the same kind and name (exact case) or key is summed into the first
// one, others are appended in order of first appearance.
void MergeDayTables(int table, int days, std::span<CStatRecord> output);

// The used records at the head of a table: the index of the first empty
// record among the first 20, or 20.
int CountTableEntries(std::span<const CStatRecord> table);
