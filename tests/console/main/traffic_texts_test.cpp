// The summary's traffic texts.
#include "console/main/traffic_texts.h"

#include <gtest/gtest.h>

#include "core/monitor/conn_record.h"

namespace {

// Only the path and the byte count are filled in; the tests below depend on no other field.
CConnRecord Connection(const std::string& path, std::uint64_t bytes) {
  CConnRecord record;
  record.application_path = path;
  record.bytes = bytes;
  return record;
}

TEST(AppTrafficTextTest, SharesOfOnePerCentOrLessAreLeftOut) {
  // The bytes add up to 1000, so the shares are 50.0, 49.5 and 0.5. The last is dropped but still
  // counts in the total: the two shown end at 99.5, not 100.
  const std::vector<CConnRecord> table = {Connection("C:\\a.exe", 500), Connection("C:\\b.exe", 495),
                                          Connection("C:\\c.exe", 5)};
  EXPECT_EQ(AppTrafficText(table), "C:\\a.exe|50.0~C:\\b.exe|49.5");
}

TEST(AppTrafficTextTest, PathsMergeWithoutRegardToCaseLargestFirstAndSumIn64Bits) {
  const std::uint64_t big = 5'000'000'000ull;  // more than 32 bits hold
  // The two spellings of Big add up to 15 of 20 thousand million bytes, 75.0, under the spelling
  // that came first.
  const std::vector<CConnRecord> table = {Connection("C:\\Small.exe", big), Connection("C:\\Big.exe", big),
                                          Connection("c:\\big.EXE", 2 * big)};
  EXPECT_EQ(AppTrafficText(table), "C:\\Big.exe|75.0~C:\\Small.exe|25.0");
  EXPECT_EQ(AppTrafficText({}), "");
  // A table whose bytes add up to zero gives the same empty text as no table.
  EXPECT_EQ(AppTrafficText({Connection("C:\\idle.exe", 0)}), "");
}

TEST(ProtocolSharesTextTest, PairsAreSummedAsTheEngines32BitNumbersAndTotalsIn64Bits) {
  ProtocolTotals totals{};
  EXPECT_EQ(ProtocolSharesText(totals), "");
  // Each pair wraps as one 32-bit number: 0xFFFFFFFF + 2 is 1.
  AddAdapterCounters({0xFFFFFFFFu, 0, 0, 0}, {2, 0, 0, 0}, &totals);
  EXPECT_EQ(totals[0], 1u);
  for (int i = 0; i < 4; ++i)
    AddAdapterCounters({0xF0000000u, 0x10000000u, 0, 0}, {0, 0x10000000u, 0, 0}, &totals);
  // 4 x 0xF0000000 + 1 bytes of TCP beside 4 x 0x20000000 of UDP: beyond 32 bits.
  EXPECT_EQ(totals[0], 4ull * 0xF0000000u + 1);
  // 0x3C0000001 of 0x440000001 bytes is 15 parts of 17, or 88.2; UDP's 2 parts give 11.8.
  EXPECT_EQ(ProtocolSharesText(totals), "88.2|11.8|0.0|0.0");
}

}  // namespace
