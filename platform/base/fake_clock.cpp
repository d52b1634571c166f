/*
 * Keeps a tick and a wall-clock time that move only on request, guarded by one mutex. Sleep and
 * Advance move both under a single lock. Nobody is notified of a move: a polling thread notices it
 * when its slice ends and it calls PollTimeoutMs again.
 */
#include "platform/base/fake_clock.h"

#include <limits>

namespace platform {

FakeClock::FakeClock(std::uint64_t start_tick, std::int64_t unix_ms, int utc_offset_minutes)
    : tick_ms_(start_tick), unix_ms_(unix_ms), utc_offset_ms_(std::int64_t{utc_offset_minutes} * 60'000) {}

std::uint64_t FakeClock::TickMs() {
  std::lock_guard guard(lock_);
  return tick_ms_;
}

std::int64_t FakeClock::UnixTimeMs() {
  std::lock_guard guard(lock_);
  return unix_ms_;
}

// Shifts the moment and leaves the split to ToUtc: with a 60-minute offset, 0 becomes 3'600'000
// and reads 01:00. The offset is const, so no lock is needed.
BrokenDownTime FakeClock::ToLocal(std::int64_t unix_ms) {
  std::int64_t local_ms = 0;
  // Out of range like ToUtc's own limit, rather than overflowing.
  if (__builtin_add_overflow(unix_ms, utc_offset_ms_, &local_ms)) return BrokenDownTime{};
  return ToUtc(local_ms);
}

void FakeClock::Sleep(std::uint32_t ms) {
  std::lock_guard guard(lock_);
  tick_ms_ += ms;
  unix_ms_ += ms;
  total_slept_ms_ += ms;
}

int FakeClock::PollTimeoutMs(std::uint64_t deadline_tick) {
  if (deadline_tick == std::numeric_limits<std::uint64_t>::max()) return -1;
  std::lock_guard guard(lock_);
  return tick_ms_ >= deadline_tick ? 0 : kPollSliceMs;
}

void FakeClock::Advance(std::uint64_t ms) {
  std::lock_guard guard(lock_);
  tick_ms_ += ms;
  unix_ms_ += static_cast<std::int64_t>(ms);
}

void FakeClock::SetUnixTimeMs(std::int64_t unix_ms) {
  std::lock_guard guard(lock_);
  unix_ms_ = unix_ms;
}

std::uint64_t FakeClock::total_slept() const {
  std::lock_guard guard(lock_);
  return total_slept_ms_;
}

}  // namespace platform
