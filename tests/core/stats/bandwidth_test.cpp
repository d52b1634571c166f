// The bandwidth history: slots, averages, gaps, "bandwidth.log", and the
// graph's reads beside the read thread's updates.
#include "core/stats/bandwidth_history.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "core/stats/bandwidth_log.h"
#include "core/stats/reports_log.h"
#include "platform/fs/path_map.h"
#include "tests/core/stats/stats_fixture.h"

namespace {

// Incoming bytes land in sample array 0 and outgoing bytes in array 1. The other four values are
// fixed, as the tests look at the first two.
EngineEvent Totals(std::uint32_t in, std::uint32_t out = 0) { return EngineEvent::Totals({in, out, 3, 4, 5, 6}); }

// Slots are centred on multiples of 300 seconds: AtSlot(n) sets the clock to n * 300 - 150
// seconds, the first moment that belongs to slot n.
class BandwidthTest : public rlx_test::StatsTest {
 protected:
  // Puts the clock at the start of 5-minute slot `slot`.
  void AtSlot(std::int64_t slot) { SetTime((slot * 300 - 150) * 1000); }

  std::string HostPath() { return platform::HostPathOf(BandwidthLogPath()).string(); }
  // A missing file and one of the wrong size both count as not saved.
  bool Saved() {
    std::error_code error;
    const auto size = std::filesystem::file_size(HostPath(), error);
    return !error && size == kBandwidthFileSize;
  }

  // Index 0 is the newest slot and higher indexes are older ones; `k` selects the array.
  static std::uint32_t At(const BandwidthHistory& level, int k, int i) {
    return level.samples(k)[static_cast<std::size_t>(i)];
  }
};

// A slot number divisible by 288 (a day), so the levels' boundaries are
// easy to name.
constexpr std::int64_t kDayStart = 288 * 70000;

TEST_F(BandwidthTest, OnlyTheFirstEventOfASlotCounts) {
  AtSlot(kDayStart + 1);
  AddTrafficTotals(Totals(10));
  // 200 of the slot's 300 seconds, so the second event still falls into the same slot and must be
  // ignored, neither added nor stored over the first.
  clock_.Advance(200 * 1000);
  AddTrafficTotals(Totals(99));  // the same slot
  std::lock_guard guard(BandwidthLock);
  EXPECT_EQ(10u, At(History5Min, 0, 0));
}

TEST_F(BandwidthTest, AGapFillsZerosAndCarriesAveragesToTheCoarserLevels) {
  {
    std::lock_guard guard(BandwidthLock);
    // Places the history one slot before the first event, so that the event advances it by exactly
    // one slot.
    BandwidthCurrentSlot = static_cast<std::int32_t>(kDayStart - 6);
  }
  for (std::int64_t s = kDayStart - 5; s <= kDayStart - 1; ++s) {
    AtSlot(s);
    AddTrafficTotals(Totals(static_cast<std::uint32_t>(60 * (s - kDayStart + 6))));  // 60, 120, ..., 300
  }
  AtSlot(kDayStart);  // the average of the newest six 5-minute slots moves up
  AddTrafficTotals(Totals(1));
  {
    std::lock_guard guard(BandwidthLock);
    // The half hour covers slots kDayStart - 6 to kDayStart - 1. The first of them had no event
    // and counts as 0, so the average is 900 / 6 = 150.
    EXPECT_EQ((60u + 120 + 180 + 240 + 300) / 6, At(History30Min, 0, 0));
    EXPECT_EQ(0u, At(History2Hour, 0, 0));  // its own four slots were empty
  }
  // Twelve hours later: 144 five-minute advances, 24 thirty-minute ones.
  AtSlot(kDayStart + 144);
  AddTrafficTotals(Totals(7));
  std::lock_guard guard(BandwidthLock);
  EXPECT_EQ(7u, At(History5Min, 0, 0));
  // The samples 1 and 300 have moved back by the 144 slots of the gap, and the slots between hold
  // zeros.
  EXPECT_EQ(1u, At(History5Min, 0, 144));
  EXPECT_EQ(300u, At(History5Min, 0, 145));
  EXPECT_EQ(0u, At(History30Min, 0, 0));
  // The half hour that began at kDayStart holds one sample of 1 and five zeros; integer division
  // makes its average 0.
  EXPECT_EQ(1u / 6, At(History30Min, 0, 23));
  EXPECT_EQ(150u, At(History30Min, 0, 24));
  EXPECT_EQ(kDayStart + 144, BandwidthCurrentSlot);
}

TEST_F(BandwidthTest, AveragesOfTheLargestSamplesDoNotWrap) {
  // The arguments are the number of slots, how many of them make one slot of the coarser level,
  // and that level. The coarser one is built first because the finer one points to it.
  BandwidthHistory coarser(10, 0, nullptr);
  BandwidthHistory finer(10, 6, &coarser);
  for (int i = 0; i < 6; ++i) {  // slots 0 to 5 of a coarser slot, all full
    if (i > 0) finer.AdvanceTo(kDayStart + i - 1, kDayStart + i);
    for (int k = 0; k < BandwidthHistory::kArrays; ++k) finer.samples(k)[0] = 0xFFFFFFFFu;
  }
  // Crossing into a slot divisible by 6 carries the average up. The sum is 6 * 0xFFFFFFFF, more
  // than 32 bits hold, so it has to be formed in a wider type.
  finer.AdvanceTo(kDayStart + 5, kDayStart + 6);
  EXPECT_EQ(0xFFFFFFFFu, coarser.samples(0)[0]);
}

TEST_F(BandwidthTest, AdvancingByAGapEqualsAdvancingSlotBySlot) {
  BandwidthHistory daily(365, 0, nullptr), two_hour(336, 12, &daily), half_hour(336, 4, &two_hour),
      five(288, 6, &half_hour);
  // A second set of levels serves as the reference: it goes through the same gaps one slot at a
  // time.
  BandwidthHistory daily_ref(365, 0, nullptr), two_hour_ref(336, 12, &daily_ref),
      half_hour_ref(336, 4, &two_hour_ref), five_ref(288, 6, &half_hour_ref);
  std::int64_t slot = kDayStart - 3;
  std::uint32_t seed = 1;
  // The gaps lie on and around the level boundaries: 6 slots make a half hour, 24 two hours, 288 a
  // day, and 105120 = 365 * 288 a year. The slot carries over from gap to gap, so they also start
  // at different offsets within the coarser slots.
  for (std::int64_t gap : {1, 2, 5, 6, 7, 23, 24, 25, 143, 288, 289, 2000, 288 * 30 + 17, 105120}) {
    for (BandwidthHistory* level : {&five, &five_ref}) {
      // Each array gets a different multiple of the seed, so a mix-up between arrays would show.
      for (int k = 0; k < BandwidthHistory::kArrays; ++k) level->samples(k)[0] = seed * static_cast<std::uint32_t>(k + 1);
    }
    seed = seed * 1103515245u + 12345u;
    five.AdvanceTo(slot, slot + gap);
    for (std::int64_t s = slot + 1; s <= slot + gap; ++s) five_ref.Advance(s);
    slot += gap;
    const std::array<std::pair<BandwidthHistory*, BandwidthHistory*>, 4> levels = {
        {{&five, &five_ref}, {&half_hour, &half_hour_ref}, {&two_hour, &two_hour_ref}, {&daily, &daily_ref}}};
    for (const auto& [level, ref] : levels) {
      for (int k = 0; k < BandwidthHistory::kArrays; ++k) ASSERT_EQ(ref->samples(k), level->samples(k)) << gap;
    }
  }
}

TEST_F(BandwidthTest, AGapOfMoreThanAYearClearsEveryLevel) {
  AtSlot(kDayStart);
  {
    std::lock_guard guard(BandwidthLock);
    BandwidthCurrentSlot = static_cast<std::int32_t>(kDayStart - 1);
    // A mark in the coarsest level, which has to be gone after the long gap.
    HistoryDaily.samples(0)[5] = 9;
  }
  AddTrafficTotals(Totals(4));
  // One slot beyond the largest gap that is still advanced through.
  AtSlot(kDayStart + kBandwidthMaxGap + 1);
  AddTrafficTotals(Totals(8));
  std::lock_guard guard(BandwidthLock);
  EXPECT_EQ(8u, At(History5Min, 0, 0));
  for (const BandwidthHistory* level : {&History5Min, &History30Min, &History2Hour, &HistoryDaily}) {
    for (int k = 0; k < BandwidthHistory::kArrays; ++k) {
      // The newest 5-minute slot already holds the event just added, so the check for zeros skips
      // it there and nowhere else.
      for (std::size_t i = level == &History5Min ? 1 : 0; i < level->samples(k).size(); ++i) {
        ASSERT_EQ(0u, level->samples(k)[i]);
      }
    }
  }
}

TEST_F(BandwidthTest, TheHistoryIsSavedWhenAnEventOpensASlotDivisibleBy24) {
  {
    std::lock_guard guard(BandwidthLock);
    BandwidthCurrentSlot = static_cast<std::int32_t>(kDayStart + 20);
  }
  AtSlot(kDayStart + 23);
  AddTrafficTotals(Totals(1));
  EXPECT_FALSE(Saved());
  // Passing slot 24 is not enough; the event itself must fall on a multiple of 24, as it does at
  // slot 48.
  AtSlot(kDayStart + 25);  // no event in slot 24: no save
  AddTrafficTotals(Totals(1));
  EXPECT_FALSE(Saved());
  AtSlot(kDayStart + 48);
  AddTrafficTotals(Totals(1));
  EXPECT_TRUE(Saved());
}

TEST_F(BandwidthTest, TheFileRoundTripsAndAWrongTrailerOrVersionStartsEmpty) {
  AtSlot(kDayStart);
  {
    std::lock_guard guard(BandwidthLock);
    BandwidthCurrentSlot = static_cast<std::int32_t>(kDayStart - 1);
  }
  AddTrafficTotals(Totals(5, 6));
  {
    std::lock_guard guard(BandwidthLock);
    // A sample far back in another level and array shows that the file holds more than the newest
    // values.
    History2Hour.samples(3)[347] = 77;
  }
  SaveBandwidthLog();
  std::ifstream in(HostPath(), std::ios::binary);
  const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(kBandwidthFileSize, good.size());

  // Empties the memory first, so the values checked below can come only from the file.
  ResetBandwidthHistory();
  LoadBandwidthLog();
  {
    std::lock_guard guard(BandwidthLock);
    EXPECT_EQ(kDayStart, BandwidthCurrentSlot);
    EXPECT_EQ(5u, At(History5Min, 0, 0));
    EXPECT_EQ(6u, At(History5Min, 1, 0));
    EXPECT_EQ(77u, At(History2Hour, 3, 347));
    EXPECT_EQ(6u, History5Min.MaxBytesOut());
  }

  struct Case {
    const char* what;
    std::string bytes;
  };
  // The damaged copies for trailer and version keep the full size, so the size alone cannot give
  // them away.
  std::string bad_trailer = good;
  bad_trailer[kBandwidthFileSize - 1] = 0x18;
  bad_trailer[kBandwidthFileSize - 4] = 0x72;  // the other file's trailer
  std::string bad_version = good;
  bad_version[2] = 2;
  const Case cases[] = {{"bad trailer", bad_trailer},
                        {"bad version", bad_version},
                        {"truncated", good.substr(0, 20000)},
                        {"empty", ""}};
  // Moves the clock away from the slot in the file: a rejected file must leave the history at the
  // clock's slot, not at kDayStart.
  AtSlot(kDayStart + 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetBandwidthHistory();
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the load.
    std::ofstream(HostPath(), std::ios::binary) << c.bytes;
    LoadBandwidthLog();
    std::lock_guard guard(BandwidthLock);
    EXPECT_EQ(kDayStart + 1000, BandwidthCurrentSlot);
    EXPECT_EQ(0u, At(History5Min, 0, 0));
    EXPECT_EQ(0u, At(History2Hour, 3, 347));
  }
}

TEST_F(BandwidthTest, TheGraphReadsWholeLevelsWhileTheReadThreadAdvancesThem) {
  // The read thread stores the same value in every array of a slot; a
  // reader under BandwidthLock must never see arrays from different moments.
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      std::lock_guard guard(BandwidthLock);
      // Both maxima are read under one hold of the lock. Since every event stores equal values for
      // in and out, a difference would mean a half-finished update.
      const std::uint32_t in = History5Min.MaxBytesIn();
      ASSERT_EQ(in, History5Min.MaxBytesOut());
    }
  });
  {
    std::lock_guard guard(BandwidthLock);
    BandwidthCurrentSlot = static_cast<std::int32_t>(kDayStart);
  }
  // 500 slots are more than a day's 288, so old samples also drop out of the level while the
  // reader runs.
  for (std::uint32_t i = 1; i <= 500; ++i) {
    AtSlot(kDayStart + i);
    AddTrafficTotals(Totals(i, i));
  }
  // The reader loops until it sees this flag, so it must be set before the join.
  done = true;
  reader.join();
}

}  // namespace
