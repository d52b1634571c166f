/*
 * Checks how moments are broken down into calendar fields, and how a fake clock can stand in for
 * the system one. FakeClock keeps a tick count and a Unix time that advance together, while
 * setting the system time moves only the latter. The free functions such as SleepMs and LocalNow
 * go through whichever clock ScopedClock installed last, so code that uses them can be tested
 * without waiting.
 */
#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/base/fake_clock.h"

namespace platform {
namespace {

// Weekdays count from 0 for Sunday. Failures are reported at the lines in here, so callers with
// several cases name theirs with SCOPED_TRACE.
void ExpectFields(const BrokenDownTime& t, int year, int month, int day, int day_of_week, int hour,
                  int minute, int second, int milliseconds) {
  EXPECT_EQ(t.year, year);
  EXPECT_EQ(t.month, month);
  EXPECT_EQ(t.day, day);
  EXPECT_EQ(t.day_of_week, day_of_week);
  EXPECT_EQ(t.hour, hour);
  EXPECT_EQ(t.minute, minute);
  EXPECT_EQ(t.second, second);
  EXPECT_EQ(t.milliseconds, milliseconds);
}

TEST(ClockTest, ToUtcBreaksDownKnownMoments) {
  {
    SCOPED_TRACE("the epoch, a Thursday");
    ExpectFields(ToUtc(0), 1970, 1, 1, 4, 0, 0, 0, 0);
  }
  {
    SCOPED_TRACE("leap day 2024-02-29 (a Thursday) 13:45:30.250");
    ExpectFields(ToUtc(1709214330250), 2024, 2, 29, 4, 13, 45, 30, 250);
  }
  {
    SCOPED_TRACE("the day after it");
    ExpectFields(ToUtc(1709214330250 + 86'400'000), 2024, 3, 1, 5, 13, 45, 30, 250);
  }
  {
    SCOPED_TRACE("1 ms before the epoch: milliseconds stay positive");
    // The division has to round down: -1 ms is second -1 plus 999 ms. Rounding towards zero would
    // give second 0 and -1 ms.
    ExpectFields(ToUtc(-1), 1969, 12, 31, 3, 23, 59, 59, 999);
  }
  {
    SCOPED_TRACE("1969-07-20 20:17:40.500");
    ExpectFields(ToUtc(-14182939500), 1969, 7, 20, 0, 20, 17, 40, 500);
  }
}

TEST(ClockTest, FakeClockMovesOnlyWhenTold) {
  // The arguments are the tick count, the Unix time in milliseconds and the local offset in
  // minutes.
  FakeClock clock(5000, 1709214330250, 0);
  EXPECT_EQ(clock.TickMs(), 5000u);
  EXPECT_EQ(clock.UnixTimeMs(), 1709214330250);

  clock.Advance(1500);
  EXPECT_EQ(clock.TickMs(), 6500u);
  EXPECT_EQ(clock.UnixTimeMs(), 1709214331750);

  // The user sets the system time back a day: the tick keeps going forward.
  clock.SetUnixTimeMs(1709214331750 - 86'400'000);
  EXPECT_EQ(clock.TickMs(), 6500u);
  EXPECT_EQ(clock.UnixTimeMs(), 1709127931750);

  clock.Sleep(250);
  clock.Sleep(750);
  EXPECT_EQ(clock.TickMs(), 7500u);
  EXPECT_EQ(clock.UnixTimeMs(), 1709127932750);
  // Only the two sleeps count, 250 + 750; the 1500 ms moved by Advance are left out.
  EXPECT_EQ(clock.total_slept(), 1000u);
}

TEST(ClockTest, FakeClockPollTimeoutEndsExactlyAtTheDeadline) {
  FakeClock clock(1000);
  // The largest value means no deadline, and -1 makes poll wait indefinitely.
  EXPECT_EQ(clock.PollTimeoutMs(UINT64_MAX), -1);
  // With 1 ms left the result must not be 0 yet, or a polling loop would spin until the deadline.
  EXPECT_GT(clock.PollTimeoutMs(1001), 0);
  clock.Advance(1);
  EXPECT_EQ(clock.PollTimeoutMs(1001), 0);
  // A deadline already past gives 0 as well; a negative difference would make poll wait without
  // end.
  EXPECT_EQ(clock.PollTimeoutMs(900), 0);
}

TEST(ClockTest, FakeClockLocalTimeUsesItsFixedOffset) {
  // 2024-02-29 23:30:00 UTC.
  const std::int64_t moment = 1709249400000;
  // 23:30 plus 90 minutes is 01:00 on March 1, so the weekday moves on too.
  FakeClock east(0, moment, 90);    // UTC+1:30: already the next day
  FakeClock west(0, moment, -300);  // UTC-5
  ExpectFields(east.ToLocal(moment), 2024, 3, 1, 5, 1, 0, 0, 0);
  ExpectFields(west.ToLocal(moment), 2024, 2, 29, 4, 18, 30, 0, 0);
}

TEST(ClockTest, ScopedClockInstallsAndRestores) {
  Clock* const original = &CurrentClock();
  EXPECT_EQ(original, &SystemClock());
  FakeClock outer(100, 0, 60);
  {
    ScopedClock install_outer(outer);
    EXPECT_EQ(&CurrentClock(), &outer);
    EXPECT_EQ(TickCount64(), 100u);
    // Returns at once and moves the outer clock from tick 100 to 140 and from Unix time 0 to 40.
    SleepMs(40);
    EXPECT_EQ(outer.total_slept(), 40u);
    EXPECT_EQ(UnixTimeMs(), 40);
    ExpectFields(UtcNow(), 1970, 1, 1, 4, 0, 0, 0, 40);
    // The offset of 60 minutes shows up as hour 1 here, while UtcNow gives hour 0.
    ExpectFields(LocalNow(), 1970, 1, 1, 4, 1, 0, 0, 40);
    {
      FakeClock inner(7);
      // Declared after its clock, so it is destroyed first and the inner clock is never left
      // installed once it is gone.
      ScopedClock install_inner(inner);
      EXPECT_EQ(TickCount64(), 7u);
    }
    // Leaving the inner scope brings back the clock that was installed before it, not the system
    // clock.
    EXPECT_EQ(&CurrentClock(), &outer);
  }
  EXPECT_EQ(&CurrentClock(), original);
}

}  // namespace
}  // namespace platform
