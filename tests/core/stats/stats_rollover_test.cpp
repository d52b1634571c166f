// The day change and the two-hourly save, in local time of a zone with
// daylight saving, on a fake clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "core/stats/reports_log.h"
#include "core/stats/stat_ranking.h"
#include "core/stats/stat_stores.h"
#include "platform/fs/path_map.h"
#include "tests/core/stats/stats_fixture.h"

namespace {

using rlx_test::LocalMs;

class RollOverTest : public rlx_test::StatsTest {
 protected:
  void Sample(const std::string& name, std::int64_t bytes) { AddTrafficSample(name, 2, 0x0A000001, 80, bytes, 1); }

  std::string Day0Top() {
    std::lock_guard guard(StatsLock);
    const DayStats::Table& table = DayStatsTable[0].tables[0];
    return CountTableEntries(table) == 0 ? "" : table[0].name;
  }

  bool ReportsSaved() {
    std::error_code error;
    const auto size = std::filesystem::file_size(platform::HostPathOf(ReportsLogPath()), error);
    return !error && size > 0;
  }
};

TEST_F(RollOverTest, TheDayEndsAtTheFirstSampleFromTenSecondsPastLocalMidnight) {
  Sample("C:\\old.exe", 100);
  SetTime(LocalMs(2026, 3, 11, 0, 0, 5));
  Sample("C:\\late.exe", 50);  // still the old day
  EXPECT_EQ("", Day0Top());
  EXPECT_EQ(2u, AppTrafficList.size());

  SetTime(LocalMs(2026, 3, 11, 0, 0, 10));
  Sample("C:\\new.exe", 10);
  EXPECT_EQ("C:\\old.exe", Day0Top());
  EXPECT_EQ(2, CountTableEntries(DayStatsTable[0].tables[0]));
  ASSERT_EQ(1u, AppTrafficList.size());  // the new sample starts the new day
  EXPECT_EQ("C:\\new.exe", AppTrafficList.records()[0].name);
  EXPECT_EQ(static_cast<std::uint32_t>(LocalMs(2026, 3, 11, 0, 0, 10) / 1000), StatsPeriodStart);
  EXPECT_TRUE(ReportsSaved());
}

TEST_F(RollOverTest, LocalMidnightRulesAcrossTheDaylightSavingChange) {
  // 29 March 2026: clocks go from 02:00 to 03:00. Midnight of the 30th is
  // 22:00 UTC of the 29th, midnight of the 29th 23:00 UTC of the 28th.
  SetTime(LocalMs(2026, 3, 28, 23, 30, 0));
  ResetStatistics();
  Sample("C:\\sat.exe", 1);
  SetTime(LocalMs(2026, 3, 29, 0, 30, 0));  // the same UTC day as before
  Sample("C:\\sun.exe", 1);
  EXPECT_EQ("C:\\sat.exe", Day0Top());
  SetTime(LocalMs(2026, 3, 29, 23, 59, 0));  // 21:59 UTC
  Sample("C:\\sun.exe", 1);
  EXPECT_EQ("C:\\sat.exe", Day0Top());
  SetTime(LocalMs(2026, 3, 30, 0, 0, 20));  // 22:00:20 UTC of the 29th
  Sample("C:\\mon.exe", 1);
  EXPECT_EQ("C:\\sun.exe", Day0Top());
  EXPECT_EQ("C:\\sat.exe", DayStatsTable[1].tables[0][0].name);
}

TEST_F(RollOverTest, DaysWithoutSamplesShiftOnceAndTheSameDayOfALaterMonthContinues) {
  Sample("C:\\a.exe", 5);
  SetTime(LocalMs(2026, 3, 14, 9, 0, 0));  // three days later
  Sample("C:\\b.exe", 5);
  EXPECT_EQ("C:\\a.exe", Day0Top());
  EXPECT_EQ(0, CountTableEntries(DayStatsTable[1].tables[0]));

  SetTime(LocalMs(2026, 4, 14, 9, 0, 0));  // the 14th again, a month on
  Sample("C:\\c.exe", 5);
  EXPECT_EQ("C:\\a.exe", Day0Top());
  EXPECT_EQ(2u, AppTrafficList.size());
}

TEST_F(RollOverTest, SamplesSaveOncePerTwoHourSlotOfUtc) {
  // 12:00 local is 11:00 UTC: the slot 10:00-12:00 UTC.
  ResetStatistics();
  Sample("C:\\a.exe", 5);
  EXPECT_FALSE(ReportsSaved());
  SetTime(LocalMs(2026, 3, 10, 12, 59, 59));
  Sample("C:\\a.exe", 5);
  EXPECT_FALSE(ReportsSaved());
  SetTime(LocalMs(2026, 3, 10, 13, 0, 0));  // 12:00 UTC: a new slot
  Sample("C:\\a.exe", 5);
  EXPECT_TRUE(ReportsSaved());
  EXPECT_EQ(static_cast<std::uint32_t>(LocalMs(2026, 3, 10, 13, 0, 0) / 1000), StatsSaveMark);
}

}  // namespace
