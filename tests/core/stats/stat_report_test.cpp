// The three tables of a statistics report from stores and finished days of
// known content.
#include "core/stats/stat_report.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "core/stats/stat_ranking.h"
#include "core/stats/stat_stores.h"
#include "tests/core/stats/stats_fixture.h"

namespace {

// The count is set after construction, so a test can choose it independently of the bytes.
CStatRecord Program(const std::string& name, std::int64_t bytes, std::int32_t count) {
  CStatRecord record(name, kProtoTcpOut, 80, 0x0A000001, bytes);
  record.count = count;
  return record;
}

class StatReportTest : public rlx_test::StatsTest {
 protected:
  // Day `day`'s table 0 (programs by bytes) holds `records` in order.
  static void PutDay(int day, std::initializer_list<CStatRecord> records) {
    std::lock_guard lock(StatsLock);
    auto& table = DayStatsTable[static_cast<std::size_t>(day)].tables[0];
    std::size_t i = 0;
    for (const CStatRecord& record : records) table[i++] = record;
  }
};

TEST_F(StatReportTest, MergedDaysAreRankedBeforeTheFirstTwentyAreShown) {
  // Day 0 holds 20 small programs; day 1 the largest one, met only after
  // them in the merge.
  {
    std::lock_guard lock(StatsLock);
    auto& table = DayStatsTable[0].tables[0];
    // The programs get 100 to 119 bytes, so small0 is the smallest and small19 the largest of
    // them.
    for (int i = 0; i < kTableRecords; ++i)
      table[static_cast<std::size_t>(i)] = Program("C:\\small" + std::to_string(i) + ".exe", 100 + i, 1);
  }
  PutDay(1, {Program("C:\\big.exe", 1'000'000, 3)});
  StatReportTables tables;
  ASSERT_TRUE(BuildStatReport(kStatModeAppBytes, &tables));
  // The merge gives 21 programs for 20 places. Ranked, entry 0 is the big one and entry i after it
  // is small(20 - i), which puts small1 with its 101 bytes last. Cutting to 20 before ranking
  // would have lost the big program.
  ASSERT_EQ(20, tables.week.shown);
  EXPECT_EQ("C:\\big.exe", tables.week.records[0].name);
  EXPECT_EQ("C:\\small19.exe", tables.week.records[1].name);
  EXPECT_EQ("C:\\small1.exe", tables.week.records[19].name);  // small0 is the 21st
  EXPECT_EQ("C:\\big.exe", tables.month.records[0].name);
  EXPECT_EQ(0, tables.today.shown);  // no traffic today
}

TEST_F(StatReportTest, MergedProgramsAreSummedAndRankedByTheModesMeasure) {
  // Day 10 lies outside the week but inside the month, which turns the order round: a.exe has 500
  // bytes against 800 in the week, but 10,500 against 800 in the month.
  PutDay(0, {Program("C:\\a.exe", 500, 1), Program("C:\\b.exe", 400, 1)});
  PutDay(3, {Program("C:\\b.exe", 400, 1)});
  PutDay(10, {Program("C:\\a.exe", 10'000, 1)});
  {
    std::lock_guard lock(StatsLock);
    // Connections are ranked from table 2, not from table 0. The counts differ on purpose: b.exe
    // has 9 here, while its two records in table 0 would add up to 2.
    DayStatsTable[0].tables[2][0] = Program("C:\\a.exe", 1, 2);
    DayStatsTable[0].tables[2][1] = Program("C:\\b.exe", 1, 9);
  }
  StatReportTables tables;
  ASSERT_TRUE(BuildStatReport(kStatModeAppBytes, &tables));
  ASSERT_EQ(2, tables.week.shown);
  EXPECT_EQ("C:\\b.exe", tables.week.records[0].name);  // 800 bytes within 7 days
  EXPECT_EQ(800, tables.week.records[0].bytes);
  EXPECT_EQ("C:\\a.exe", tables.month.records[0].name);  // 10,500 within 30
  ASSERT_TRUE(BuildStatReport(kStatModeAppConnections, &tables));
  EXPECT_EQ("C:\\b.exe", tables.week.records[0].name);
  EXPECT_EQ(9, tables.week.records[0].count);
}

TEST_F(StatReportTest, TodayComesFromTheModesStoreAndOtherModesAreRefused) {
  // The smaller program is added first, so showing today's records in store order would put the
  // wrong one on top.
  AddTrafficSample("C:\\app.exe", 2, 0x0A000001, 80, 700, 1);
  AddTrafficSample("C:\\other.exe", 2, 0x0A000002, 443, 900, 1);
  StatReportTables tables;
  ASSERT_TRUE(BuildStatReport(kStatModeAppBytes, &tables));
  ASSERT_EQ(2, tables.today.shown);
  EXPECT_EQ("C:\\other.exe", tables.today.records[0].name);
  ASSERT_TRUE(BuildStatReport(kStatModeRemoteBytes, &tables));
  ASSERT_EQ(2, tables.today.shown);
  // For remote modes the record is identified by its address in key, not by a name.
  EXPECT_EQ(0x0A000002u, tables.today.records[0].key);
  ASSERT_TRUE(BuildStatReport(kStatModeAppRefusals, &tables));
  EXPECT_EQ(0, tables.today.shown);

  for (int mode : {-1, 4, 5, 99, 102}) {
    StatReportTables untouched;
    // The 7 is a marker. A refused mode must return before it touches the caller's tables, so the
    // marker has to survive the call.
    untouched.today.shown = 7;
    EXPECT_FALSE(BuildStatReport(mode, &untouched)) << mode;
    EXPECT_EQ(7, untouched.today.shown) << mode;
  }
  EXPECT_EQ(1, StatPeriodDays(0));
  EXPECT_EQ(7, StatPeriodDays(1));
  EXPECT_EQ(30, StatPeriodDays(2));
  // Only the periods 0 to 2 exist; -1 answers a number outside them.
  EXPECT_EQ(-1, StatPeriodDays(3));
}

}  // namespace
