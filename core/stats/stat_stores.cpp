/*
 * Adds up bytes and connections per program and per remote address for the running day, and turns
 * them into ranked tables when the day ends. Both add functions start with ReportsRollOver, so a
 * sample that arrives after the day change lands in stores that were just emptied. They then take
 * StatsLock and merge the sample into two stores, one by name and one by address. The lock is
 * taken separately for the roll-over and for the merge, and it is free again before a save or a
 * window message starts.
 */
#include "core/stats/stat_stores.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "core/stats/reports_log.h"
#include "core/stats/saturating.h"
#include "core/stats/stat_ranking.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "platform/base/clock.h"
#include "platform/base/crt.h"

platform::CriticalSection StatsLock;
CStatList AppTrafficList;
CStatMap RemoteTrafficMap;
CStatList AppRefusalList;
CStatMap RemoteRefusalMap;
std::array<DayStats, kStatDays> DayStatsTable;
std::uint32_t StatsPeriodStart = 0;
std::uint32_t StatsSaveMark = 0;

namespace {

// The second and period start of the last roll-over test (under
// StatsLock): within one second its answer cannot change, so the local
// time is broken down at most once a second however fast samples come.
std::uint32_t g_checked_second = 0;
std::uint32_t g_checked_period = 0;
// While false, the two cached values above mean nothing and the next test runs in full.
bool g_checked = false;

std::uint32_t NowSeconds() { return static_cast<std::uint32_t>(platform::UnixTimeMs() / 1000); }

template <typename T>
void Lower(T value, T* first) {
  *first = std::min(*first, value);
}

// A traffic merge takes the sample's value in place of a 0.
template <typename T>
void LowerNonZero(T value, T* first) {
  *first = *first == 0 ? value : std::min(*first, value);
}

}  // namespace

// Hashes the lower-cased bytes, so "App.exe" and "APP.EXE" get one hash. It must fold case exactly
// as NoCaseEqual does, or names that compare equal could land in different buckets and Find would
// miss them.
std::size_t CStatList::NoCaseHash::operator()(std::string_view text) const {
  std::size_t hash = 1469598103934665603u;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(platform::ToLowerAscii(c))) * 1099511628211u;
  return hash;
}

bool CStatList::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  return platform::EqualsNoCase(a, b);
}

// The pointer leads into the records_ vector: a later Append may move the records and clear
// destroys them, so use it at once and under the lock that guards the list.
CStatRecord* CStatList::Find(std::string_view name) {
  auto found = index_.find(name);
  return found == index_.end() ? nullptr : &records_[found->second];
}

void CStatList::Append(CStatRecord record) {
  // Indexed before the push, while size() is still the position the record will get (3 when three
  // are stored) and before the move empties its name. A name already present would keep its old
  // index, leaving the new record out of Find's reach.
  index_.emplace(record.name, records_.size());
  records_.push_back(std::move(record));
}

void CStatList::clear() {
  records_.clear();
  index_.clear();
}

void ResetStatistics() {
  std::lock_guard guard(StatsLock);
  AppTrafficList.clear();
  RemoteTrafficMap.clear();
  AppRefusalList.clear();
  RemoteRefusalMap.clear();
  for (DayStats& day : DayStatsTable) day.Reset();
  StatsPeriodStart = NowSeconds();
  StatsSaveMark = StatsPeriodStart;
  // Forgets the cached answer, which was worked out for the previous period start and save mark.
  g_checked = false;
}

void PruneRemoteMap(CStatMap& map) {
  // A map of exactly 1000 entries returns here and grows to 1001; the next new address then prunes
  // it.
  if (map.size() <= kRemoteMapLimit) return;
  std::int64_t byte_threshold = 256;
  std::int32_t count_threshold = 4;
  while (map.size() > kRemoteMapPrunedSize) {
    // Reaching either threshold is enough to stay: in the first pass, an address with 10 bytes but
    // 4 connections survives. A pass removes every entry below both, so the map can end well under
    // 900.
    std::erase_if(map, [&](const auto& entry) {
      return entry.second.bytes < byte_threshold && entry.second.count < count_threshold;
    });
    if (byte_threshold == std::numeric_limits<std::int64_t>::max() &&
        count_threshold == std::numeric_limits<std::int32_t>::max()) {
      break;  // what survived this pass survives any threshold
    }
    // The thresholds run 256, 384, 576 for bytes and 4, 6, 9 for the count.
    byte_threshold = SaturatingAdd(byte_threshold, byte_threshold / 2);
    count_threshold = SaturatingAdd(count_threshold, count_threshold / 2);
  }
}

void AddTrafficSample(const std::string& name, std::uint8_t bits, std::uint32_t remote_address,
                      std::uint16_t port, std::uint64_t sample_bytes, std::int32_t count) {
  // Comes before the tests below, so even a sample that is not counted can close the day or start
  // a save.
  ReportsRollOver();
  if (sample_bytes == 0 || name.empty()) return;
  // Clamped while still unsigned; a larger value would turn negative in the cast and lower the
  // sums.
  const std::int64_t bytes = static_cast<std::int64_t>(
      std::min<std::uint64_t>(sample_bytes, std::numeric_limits<std::int64_t>::max()));
  std::lock_guard guard(StatsLock);
  if (CStatRecord* app = AppTrafficList.Find(name)) {
    app->bits |= bits;
    // First and last hold the lowest and highest value seen, not the earliest and latest: ports
    // 443 and then 80 give first 80, last 443.
    LowerNonZero(port, &app->first_port);
    app->last_port = std::max(app->last_port, port);
    LowerNonZero(remote_address, &app->first_address);
    app->last_address = std::max(app->last_address, remote_address);
    app->bytes = SaturatingAdd(app->bytes, bytes);
    app->count = SaturatingAdd(app->count, count);
  } else {
    CStatRecord record(name, bits, port, remote_address, bytes);
    record.count = count;
    AppTrafficList.Append(std::move(record));
  }
  auto remote = RemoteTrafficMap.find(remote_address);
  if (remote != RemoteTrafficMap.end()) {
    CStatRecord& record = remote->second;
    record.bits |= bits;
    LowerNonZero(port, &record.first_port);
    record.last_port = std::max(record.last_port, port);
    record.bytes = SaturatingAdd(record.bytes, bytes);
    record.count = SaturatingAdd(record.count, count);
  } else {
    // Pruned before the insertion, because a new entry with few bytes would itself fall below the
    // thresholds.
    PruneRemoteMap(RemoteTrafficMap);
    RemoteTrafficMap.emplace(remote_address, CStatRecord(remote_address, bits, port, bytes));
  }
}

void AddRefusalSample(const EngineEvent& event, const std::string& name) {
  ReportsRollOver();
  if (name.empty()) return;
  const std::uint8_t bits = event.ProtocolBit();
  const std::uint16_t port = event.Port();
  const std::uint32_t address = event.RemoteAddress();
  std::lock_guard guard(StatsLock);
  if (CStatRecord* app = AppRefusalList.Find(name)) {
    app->bits |= bits;
    // Plain minimum, unlike the traffic merge: a port or address of 0 becomes the lowest value and
    // stays.
    Lower(port, &app->first_port);
    app->last_port = std::max(app->last_port, port);
    Lower(address, &app->first_address);
    app->last_address = std::max(app->last_address, address);
    app->count = SaturatingAdd(app->count, 1);
  } else {
    AppRefusalList.Append(CStatRecord(name, bits, port, address, 0));
  }
  auto remote = RemoteRefusalMap.find(address);
  if (remote != RemoteRefusalMap.end()) {
    CStatRecord& record = remote->second;
    record.bits |= bits;
    Lower(port, &record.first_port);
    record.last_port = std::max(record.last_port, port);
    record.count = SaturatingAdd(record.count, 1);
  } else {
    PruneRemoteMap(RemoteRefusalMap);
    RemoteRefusalMap.emplace(address, CStatRecord(address, bits, port, 0));
  }
}

void ReportsRollOver() {
  const std::uint32_t now = NowSeconds();
  bool save = false;
  bool new_day = false;
  {
    std::lock_guard guard(StatsLock);
    // The period start is compared too, so that a change of StatsPeriodStart within the same
    // second still brings a new test.
    if (g_checked && now == g_checked_second && StatsPeriodStart == g_checked_period) return;
    platform::Clock& clock = platform::CurrentClock();
    const platform::BrokenDownTime start = clock.ToLocal(std::int64_t{StatsPeriodStart} * 1000);
    const platform::BrokenDownTime local = clock.ToLocal(std::int64_t{now} * 1000);
    // In the first ten seconds of a new local day neither branch runs: a sample at 00:00:05 still
    // counts for the old day, one at 00:00:10 closes it.
    if (start.day == local.day) {
      // Slots are counted from 1970, not from the last save: a mark of 7199 and a time of 7200 lie
      // in slots 0 and 1, so one second apart is enough to save.
      if (now / 7200 != StatsSaveMark / 7200) {
        StatsSaveMark = now;
        save = true;
      }
    } else if (!(local.hour == 0 && local.minute == 0 && local.second < 10)) {
      // The day test compares only the day of the month, so however many
      // days went by without samples, the stored day becomes day 0 once.
      new_day = true;
      StatsPeriodStart = now;
      // Moves each day one place towards the oldest and drops day 30. It has to run from the back,
      // since the ranges overlap and a forward move would overwrite days not yet moved.
      std::move_backward(DayStatsTable.begin(), DayStatsTable.end() - 1, DayStatsTable.end());
      DayStats& day = DayStatsTable[0];
      day.Reset();
      // Even tables rank programs, odd ones remote addresses: 0 and 1 by bytes, 2 and 3 by count,
      // 4 and 5 by refusals. All six must be filled before the stores are cleared below.
      RankListTop20(AppTrafficList, StatSortValue::kBytes, &day.tables[0], CompareStatBytes);
      RankListTop20(AppTrafficList, StatSortValue::kCount, &day.tables[2], CompareStatCount);
      RankListTop20(AppRefusalList, StatSortValue::kCount, &day.tables[4], CompareStatCount);
      RankMapTop20(RemoteTrafficMap, StatSortValue::kBytes, &day.tables[1], CompareStatBytes);
      RankMapTop20(RemoteTrafficMap, StatSortValue::kCount, &day.tables[3], CompareStatCount);
      RankMapTop20(RemoteRefusalMap, StatSortValue::kCount, &day.tables[5], CompareStatCount);
      AppTrafficList.clear();
      RemoteTrafficMap.clear();
      AppRefusalList.clear();
      RemoteRefusalMap.clear();
    }
    g_checked = true;
    g_checked_second = now;
    g_checked_period = StatsPeriodStart;
  }
  // The guard's scope has ended, so the file write does not run under the lock taken above.
  // StatsPeriodStart was moved under that lock, so a second thread finds the new day already begun
  // and does not close it again.
  if (new_day) PostToMainDialog(WM_STATS_NEWDAY, 1, 0);
  if (save || new_day) SaveReports();
}
