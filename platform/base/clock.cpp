#include "platform/base/clock.h"

#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <limits>

namespace platform {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;

// Splits a wall-clock moment into whole seconds and the milliseconds after
// them, rounding towards minus infinity so that a moment before 1970 still
// has milliseconds in 0..999 (-1 ms is 23:59:59.999 of the day before).
void SplitMs(std::int64_t unix_ms, time_t* seconds, int* milliseconds) {
  std::int64_t whole = unix_ms / kMsPerSecond;
  std::int64_t rest = unix_ms % kMsPerSecond;
  if (rest < 0) {
    rest += kMsPerSecond;
    --whole;
  }
  *seconds = static_cast<time_t>(whole);
  *milliseconds = static_cast<int>(rest);
}

BrokenDownTime FromTm(const struct tm& fields, int milliseconds) {
  BrokenDownTime result;
  result.year = fields.tm_year + 1900;
  result.month = fields.tm_mon + 1;
  result.day_of_week = fields.tm_wday;
  result.day = fields.tm_mday;
  result.hour = fields.tm_hour;
  result.minute = fields.tm_min;
  result.second = fields.tm_sec;
  result.milliseconds = milliseconds;
  return result;
}

std::int64_t ReadClockMs(clockid_t id) {
  struct timespec now {};
  clock_gettime(id, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kMsPerSecond + now.tv_nsec / 1'000'000;
}

class HostClock final : public Clock {
 public:
  // Reads the host's time zone once; localtime_r is not required to.
  HostClock() { tzset(); }

  std::uint64_t TickMs() override { return static_cast<std::uint64_t>(ReadClockMs(CLOCK_MONOTONIC)); }

  std::int64_t UnixTimeMs() override { return ReadClockMs(CLOCK_REALTIME); }

  BrokenDownTime ToLocal(std::int64_t unix_ms) override {
    time_t seconds = 0;
    int milliseconds = 0;
    SplitMs(unix_ms, &seconds, &milliseconds);
    struct tm fields {};
    if (localtime_r(&seconds, &fields) == nullptr) return BrokenDownTime{};
    return FromTm(fields, milliseconds);
  }

  void Sleep(std::uint32_t ms) override {
    struct timespec left {};
    left.tv_sec = static_cast<time_t>(ms / 1000);
    left.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000L;
    // A signal handler interrupting the sleep must not shorten it: nanosleep
    // reports the time still left, and the sleep goes on with that.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  int PollTimeoutMs(std::uint64_t deadline_tick) override {
    if (deadline_tick == std::numeric_limits<std::uint64_t>::max()) return -1;
    const std::uint64_t now = TickMs();
    if (now >= deadline_tick) return 0;
    const std::uint64_t left = deadline_tick - now;
    return left > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
  }
};

// nullptr stands for the host clock, so no clock object has to exist before
// the first call.
std::atomic<Clock*> g_current_clock{nullptr};

}  // namespace

Clock& SystemClock() {
  static HostClock clock;
  return clock;
}

Clock& CurrentClock() {
  Clock* installed = g_current_clock.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : SystemClock();
}

ScopedClock::ScopedClock(Clock& clock)
    : previous_(g_current_clock.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() { g_current_clock.store(previous_, std::memory_order_release); }

std::uint64_t TickCount64() { return CurrentClock().TickMs(); }

std::int64_t UnixTimeMs() { return CurrentClock().UnixTimeMs(); }

BrokenDownTime UtcNow() { return ToUtc(CurrentClock().UnixTimeMs()); }

BrokenDownTime LocalNow() {
  Clock& clock = CurrentClock();
  return clock.ToLocal(clock.UnixTimeMs());
}

void SleepMs(std::uint32_t ms) { CurrentClock().Sleep(ms); }

BrokenDownTime ToUtc(std::int64_t unix_ms) {
  time_t seconds = 0;
  int milliseconds = 0;
  SplitMs(unix_ms, &seconds, &milliseconds);
  struct tm fields {};
  if (gmtime_r(&seconds, &fields) == nullptr) return BrokenDownTime{};
  return FromTm(fields, milliseconds);
}

int StandardZoneMinutesWest() {
  tzset();
  return static_cast<int>(timezone / 60);
}

}  // namespace platform
