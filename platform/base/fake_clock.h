// A working clock for tests: time stands still until the test moves it.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/base/clock.h"

namespace platform {

// Tick and wall clock move only through Advance, SetUnixTimeMs and Sleep.
// Local time is UTC plus a fixed offset, so results do not depend on the
// host's time zone. All members may be called from any thread: a test
// advances the clock while a worker waits on it. Not final, so that a test
// can override a member to observe its waiters.
class FakeClock : public Clock {
 public:
  // 1'700'000'000'000 ms is 2023-11-14 22:13:20 UTC. The default tick is far
  // from 0 so that code treating a zero tick as "never" is not fooled.
  static constexpr std::uint64_t kDefaultStartTick = 1'000'000;
  static constexpr std::int64_t kDefaultUnixTimeMs = 1'700'000'000'000;

  // `utc_offset_minutes` is local time minus UTC (+60 for UTC+1).
  explicit FakeClock(std::uint64_t start_tick = kDefaultStartTick, std::int64_t unix_ms = kDefaultUnixTimeMs,
                     int utc_offset_minutes = 0);

  std::uint64_t TickMs() override;
  std::int64_t UnixTimeMs() override;
  BrokenDownTime ToLocal(std::int64_t unix_ms) override;

  // Advances tick and wall clock by `ms` at once and adds `ms` to
  // total_slept(); never blocks.
  void Sleep(std::uint32_t ms) override;

  // -1 without a deadline, 0 once the fake tick has reached `deadline_tick`,
  // otherwise a real slice of kPollSliceMs after which the waiter looks again.
  int PollTimeoutMs(std::uint64_t deadline_tick) override;

  // Moves tick and wall clock forward together by `ms` milliseconds.
  void Advance(std::uint64_t ms);

  // Sets the wall clock alone (the user changing the system time); the tick
  // does not move.
  void SetUnixTimeMs(std::int64_t unix_ms);

  // The sum of all Sleep() requests so far, in milliseconds.
  std::uint64_t total_slept() const;

  static constexpr int kPollSliceMs = 1;

 private:
  mutable std::mutex lock_;
  std::uint64_t tick_ms_;
  std::int64_t unix_ms_;
  const std::int64_t utc_offset_ms_;
  std::uint64_t total_slept_ms_ = 0;
};

}  // namespace platform
