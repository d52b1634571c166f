// The platform clock: a 64-bit millisecond tick, wall-clock time in UTC and
// local form, and sleep. Everything in the system that reads the time or
// sleeps goes through the process-wide clock, so a test can install a
// FakeClock and move time by hand instead of waiting.
#pragma once

#include <cstdint>

namespace platform {

// A moment broken down into calendar fields, as the system's logs and
// statistics use them.
struct BrokenDownTime {
  int year = 1970;
  int month = 1;         // 1..12
  int day_of_week = 4;   // 0 = Sunday .. 6 = Saturday
  int day = 1;           // 1..31
  int hour = 0;          // 0..23
  int minute = 0;        // 0..59
  int second = 0;        // 0..59 (60 on a leap second)
  int milliseconds = 0;  // 0..999
};

class Clock {
 public:
  virtual ~Clock() = default;

  // Milliseconds since an arbitrary start, never going backwards. 64 bits,
  // so it does not wrap in practice.
  virtual std::uint64_t TickMs() = 0;

  // Wall-clock time: milliseconds since 1970-01-01 00:00:00 UTC.
  virtual std::int64_t UnixTimeMs() = 0;

  // Converts a wall-clock moment to local calendar time (the host's time
  // zone for the real clock, a fixed offset for the fake one). Out-of-range
  // moments give the default fields, as ToUtc does.
  virtual BrokenDownTime ToLocal(std::int64_t unix_ms) = 0;

  // Blocks the calling thread for about `ms` milliseconds. The fake clock
  // returns at once after moving its own time forward by `ms`.
  virtual void Sleep(std::uint32_t ms) = 0;

  // How long one poll() may block, in real milliseconds, while waiting for
  // `deadline_tick` (a TickMs value; UINT64_MAX means no deadline, giving -1).
  // The real clock answers the time left (0 once it has passed). The fake
  // clock answers 0 once its own time has passed the deadline and otherwise
  // a short real slice, so that the waiter wakes, re-reads the fake time and
  // ends exactly when a test has advanced the clock far enough.
  virtual int PollTimeoutMs(std::uint64_t deadline_tick) = 0;
};

// The real host clock (monotonic tick, system time, host time zone).
Clock& SystemClock();

// The clock that the process uses now: SystemClock() unless a test has
// installed another with ScopedClock.
Clock& CurrentClock();

// Installs `clock` as the process clock for the lifetime of this object and
// restores the previous one afterwards. Tests only; not to be nested across
// threads.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

// Shorthands on the current clock.
std::uint64_t TickCount64();
std::int64_t UnixTimeMs();
BrokenDownTime UtcNow();
BrokenDownTime LocalNow();
void SleepMs(std::uint32_t ms);

// Pure conversion of a wall-clock moment to UTC calendar fields. Moments
// before 1970 work (-1 is 1969-12-31 23:59:59.999); a moment too far out for
// the host's calendar gives the default fields (1970-01-01 00:00:00.000).
BrokenDownTime ToUtc(std::int64_t unix_ms);

// The host time zone's standard-time offset from UTC in minutes, west
// positive (UTC+1 gives -60), whatever daylight saving does now.
int StandardZoneMinutesWest();

}  // namespace platform
