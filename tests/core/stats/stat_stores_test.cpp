// The four stores, their pruning, the ranking and merging functions.
#include "core/stats/stat_stores.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <vector>

#include "core/stats/stat_ranking.h"
#include "tests/core/stats/stats_fixture.h"

namespace {

using rlx_test::StatsTest;

// Makes a refusal by process 10 that differs only in port, address and protocol bits, the values
// the store tests depend on.
EngineEvent Refusal(std::uint16_t port, std::uint32_t address, std::uint8_t bits = kProtoTcpOut) {
  return EngineEvent::Refused(bits, port, 10, 1, address, 0);
}

// Sets bytes and count directly, so a record may have bytes without connections or the reverse,
// which the ranking tests need.
CStatRecord App(const std::string& name, std::int64_t bytes, std::int32_t count) {
  CStatRecord record(name);
  record.bytes = bytes;
  record.count = count;
  return record;
}

using StoresTest = StatsTest;

TEST_F(StoresTest, TrafficMergesReplaceZeroFirstValuesAndNewRecordsCountAsTheParts) {
  AddTrafficSample("C:\\App\\a.exe", 2, 0, 0, 0, 1);  // 0 bytes: nothing at all
  EXPECT_EQ(0u, AppTrafficList.size());
  EXPECT_TRUE(RemoteTrafficMap.empty());

  AddTrafficSample("C:\\App\\a.exe", 2, 0, 0, 100, 0);  // a traffic sample makes the first record
  // Another case of the name still finds the first record. The bits join to 2 | 1 | 4 = 7 and the
  // bytes to 100 + 50 + 25 = 175. The first port goes from 0 to 80 and stays there at 443; the
  // first address goes from 0 to 0x0A000005 and then down to 0x0A000002.
  AddTrafficSample("C:\\APP\\A.EXE", 1, 0x0A000005, 80, 50, 1);
  AddTrafficSample("C:\\App\\a.exe", 4, 0x0A000002, 443, 25, 1);
  ASSERT_EQ(1u, AppTrafficList.size());
  const CStatRecord& app = AppTrafficList.records()[0];
  EXPECT_EQ(7, app.bits);
  EXPECT_EQ(80, app.first_port);  // the first sample's 0 was replaced
  EXPECT_EQ(443, app.last_port);
  EXPECT_EQ(0x0A000002u, app.first_address);
  EXPECT_EQ(0x0A000005u, app.last_address);
  EXPECT_EQ(175, app.bytes);
  EXPECT_EQ(2, app.count);  // created by a count-0 sample with count 0

  // A new remote record starts with count 1 whatever the sample's count.
  ASSERT_EQ(1u, RemoteTrafficMap.count(0));
  EXPECT_EQ(1, RemoteTrafficMap.at(0).count);
  EXPECT_EQ(0u, RemoteTrafficMap.at(0).first_address);
  EXPECT_EQ(1, RemoteTrafficMap.at(0x0A000005).count);
}

// Byte counts arrive unsigned; one of 2^63 or more is the largest sum a
// record holds, never a negative one.
TEST_F(StoresTest, HugeSamplesSaturateInsteadOfTurningNegative) {
  // The sample is 2^63 + 5 bytes, which would turn negative as a signed value. It is held at the
  // signed maximum, and the 10 bytes added next must leave it there.
  AddTrafficSample("C:\\App\\a.exe", 2, 0x0A000001, 80, 0x8000000000000005ull, 1);
  AddTrafficSample("C:\\App\\a.exe", 2, 0x0A000001, 80, 10, 0);
  ASSERT_EQ(1u, AppTrafficList.size());
  EXPECT_EQ(std::numeric_limits<std::int64_t>::max(), AppTrafficList.records()[0].bytes);
  EXPECT_EQ(std::numeric_limits<std::int64_t>::max(), RemoteTrafficMap.at(0x0A000001).bytes);
}

TEST_F(StoresTest, RefusalMergesTakeThePlainMinimum) {
  AddRefusalSample(Refusal(0, 0x0A000001), "");  // no program: nothing
  EXPECT_EQ(0u, AppRefusalList.size());
  AddRefusalSample(Refusal(0, 0), "C:\\b.exe");
  AddRefusalSample(Refusal(25, 0x0A000009, kProtoUdpOut), "c:\\B.exe");
  ASSERT_EQ(1u, AppRefusalList.size());
  const CStatRecord& app = AppRefusalList.records()[0];
  // Unlike traffic, a refusal with port or address 0 keeps that 0 as the minimum when 25 and
  // 0x0A000009 are merged in.
  EXPECT_EQ(0, app.first_port);
  EXPECT_EQ(25, app.last_port);
  EXPECT_EQ(0u, app.first_address);
  EXPECT_EQ(0x0A000009u, app.last_address);
  EXPECT_EQ(2, app.count);
  EXPECT_EQ(0, app.bytes);
  EXPECT_EQ(kProtoTcpOut | kProtoUdpOut, app.bits);
  // The two entries are addresses 0 and 0x0A000009. The refusal without a program was left out of
  // this map too.
  EXPECT_EQ(2u, RemoteRefusalMap.size());
}

TEST_F(StoresTest, RemoteMapTakesItsThousandAndFirstAndIsPrunedAtTheNext) {
  for (std::uint32_t i = 1; i <= 1001; ++i) {
    // Every tenth address is busy: many bytes, one connection.
    AddTrafficSample("C:\\a.exe", 2, i, 80, i % 10 == 0 ? 100000 : 10, 1);
  }
  EXPECT_EQ(1001u, RemoteTrafficMap.size());
  // The map is pruned when this new address arrives, and the new record must survive it. At most
  // 900 old entries may remain, which with address 5000 makes 901.
  AddTrafficSample("C:\\a.exe", 2, 5000, 80, 10, 1);
  EXPECT_LE(RemoteTrafficMap.size(), 901u);
  EXPECT_EQ(1u, RemoteTrafficMap.count(5000));
  // The 100 busy addresses have one connection each, as the quiet ones do, so their bytes alone
  // must be enough to keep them.
  for (std::uint32_t i = 10; i <= 1000; i += 10) EXPECT_EQ(1u, RemoteTrafficMap.count(i)) << i;
}

TEST_F(StoresTest, PruningEndsWhateverTheEntriesHold) {
  // Entries above every threshold: the thresholds saturate and the passes
  // stop instead of overflowing and going round for ever.
  CStatMap map;
  for (std::uint32_t i = 0; i < 1001; ++i) {
    CStatRecord record(i, 2, 80, std::numeric_limits<std::int64_t>::max());
    record.count = std::numeric_limits<std::int32_t>::max();
    map.emplace(i, record);
  }
  // No entry falls below even a saturated threshold, so pruning must give up and leave all 1001 in
  // place.
  PruneRemoteMap(map);
  EXPECT_EQ(1001u, map.size());

  // Entries with many bytes but few connections survive the first pass.
  CStatMap mixed;
  for (std::uint32_t i = 0; i < 1001; ++i) {
    // The counts are alike; only the bytes differ. The 201 entries with 10 bytes go and the 800
    // with 1000 bytes stay.
    CStatRecord record(i, 2, 80, i < 800 ? 1000 : 10);
    mixed.emplace(i, record);
  }
  PruneRemoteMap(mixed);
  EXPECT_EQ(800u, mixed.size());
}

TEST(StatComparatorTest, BothAreTotalOrdersOnTheFull64BitValues) {
  struct Case {
    CStatRecord a, b;
    // An order of -1 means that a ranks before b, which is the case for the larger value. Equal
    // bytes are decided by the count, and equal counts by the bytes.
    int bytes_order, count_order;
  };
  // With 2^32 + 1 against 1 the difference is 2^32, whose low 32 bits are all zero. The pair with
  // the maximum and -5 would even overflow a 64-bit subtraction.
  const std::int64_t big = std::int64_t{1} << 32;
  const Case cases[] = {
      {App("a", 10, 1), App("b", 10, 1), 0, 0},  // equal keys compare equal
      {App("a", 20, 1), App("b", 10, 5), -1, 1},
      {App("a", 10, 2), App("b", 10, 1), -1, -1},
      {App("a", big + 1, 1), App("b", 1, 1), -1, -1},  // a truncated difference would say 0
      {App("a", 1, 1), App("b", big + 1, 1), 1, 1},
      {App("a", std::numeric_limits<std::int64_t>::max(), 1), App("b", -5, 1), -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes_order, CompareStatBytes(c.a, c.b)) << c.a.bytes << " " << c.b.bytes;
    // Swapping the arguments must turn the sign round. A sort needs this to be consistent, or its
    // result is undefined.
    EXPECT_EQ(-c.bytes_order, CompareStatBytes(c.b, c.a));
    EXPECT_EQ(c.count_order, CompareStatCount(c.a, c.b));
    EXPECT_EQ(-c.count_order, CompareStatCount(c.b, c.a));
    EXPECT_EQ(0, CompareStatCount(c.a, c.a));
  }
}

TEST_F(StoresTest, RankingTakesTheTopRecordsAndBreaksTiesByStoreOrder) {
  CStatList list;
  list.Append(App("c", 5, 1));
  list.Append(App("a", 5, 1));
  list.Append(App("b", 9, 0));
  DayStats::Table by_bytes;
  // Ranking by bytes takes b first with 9 although its count is 0, since only the value being
  // ranked ends the table.
  RankListTop20(list, StatSortValue::kBytes, &by_bytes, CompareStatBytes);
  EXPECT_EQ(3, CountTableEntries(by_bytes));
  EXPECT_EQ("b", by_bytes[0].name);
  EXPECT_EQ("c", by_bytes[1].name);  // tie: store order
  EXPECT_EQ("a", by_bytes[2].name);
  DayStats::Table by_count;
  RankListTop20(list, StatSortValue::kCount, &by_count, CompareStatCount);
  EXPECT_EQ(2, CountTableEntries(by_count));  // stops at the count of 0

  CStatList silent;
  silent.Append(App("z", 0, 3));
  DayStats::Table empty;
  // The record has three connections but no bytes, so a ranking by bytes must leave the table
  // empty.
  RankListTop20(silent, StatSortValue::kBytes, &empty, CompareStatBytes);
  EXPECT_EQ(0, CountTableEntries(empty));

  // Many equal records rank the same way every time.
  CStatMap map;
  // Keys go in from 100 down to 1 with equal values, yet 1 to 20 must come out: ties follow the
  // order of the keys, not of insertion.
  for (std::uint32_t key = 100; key > 0; --key) map.emplace(key, CStatRecord(key, 2, 80, 7));
  DayStats::Table first;
  DayStats::Table again;
  RankMapTop20(map, StatSortValue::kBytes, &first, CompareStatBytes);
  RankMapTop20(map, StatSortValue::kBytes, &again, CompareStatBytes);
  ASSERT_EQ(20, CountTableEntries(first));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(static_cast<std::uint32_t>(i + 1), first[static_cast<std::size_t>(i)].key);
    EXPECT_EQ(first[static_cast<std::size_t>(i)].key, again[static_cast<std::size_t>(i)].key);
  }
}

TEST_F(StoresTest, MergingSevenDaysSumsOneProgramAndKeepsFirstAppearanceOrder) {
  // The lock is held across both the direct writes to the days and the merge that reads them.
  std::lock_guard guard(StatsLock);
  for (int d = 0; d < 7; ++d) {
    DayStats::Table& table = DayStatsTable[static_cast<std::size_t>(d)].tables[0];
    // Each day moves the port and the address up by one, so the merged record must span ports 80
    // to 86 and addresses 10 to 16, with 7 * 100 bytes.
    table[0] = CStatRecord("C:\\a.exe", 2, static_cast<std::uint16_t>(80 + d), 10u + static_cast<std::uint32_t>(d), 100);
    if (d == 3) table[1] = CStatRecord("C:\\b.exe", 1, 25, 5, 7);
    if (d == 4) table[1] = CStatRecord("C:\\A.exe", 1, 25, 5, 7);  // another case is another name
  }
  // Seven days of 20 entries make 140, enough room even if no name occurs twice.
  std::vector<CStatRecord> merged(140);
  MergeDayTables(0, 7, merged);
  ASSERT_EQ(3, CountTableEntries(merged));
  EXPECT_EQ("C:\\a.exe", merged[0].name);
  EXPECT_EQ(700, merged[0].bytes);
  EXPECT_EQ(7, merged[0].count);
  EXPECT_EQ(80, merged[0].first_port);
  EXPECT_EQ(86, merged[0].last_port);
  EXPECT_EQ(10u, merged[0].first_address);
  EXPECT_EQ(16u, merged[0].last_address);
  EXPECT_EQ("C:\\b.exe", merged[1].name);
  // It first appears on day 4, after b.exe on day 3, and must not be joined with a.exe: unlike the
  // stores, the merge compares names exactly.
  EXPECT_EQ("C:\\A.exe", merged[2].name);
  DayStats::Table full;
  // With every entry used there is no empty one to end the count, so it must stop at the table's
  // size.
  for (CStatRecord& record : full) record = App("x", 1, 1);
  EXPECT_EQ(20, CountTableEntries(full));
}

}  // namespace
