// The bound on every wait for a lock that another process can hold: a
// named critical section's file lock, a hive's write lock. Such a lock can
// be held by a stuck or hostile member of the prefix's group, and a wait
// without end on the user-interface thread would freeze the console's
// windows; after the bound the caller fails its write and says so.
#pragma once

#include <cstdint>

namespace platform {

// Far beyond any write of the system (a list rewrite takes milliseconds),
// short enough that a wait on the user-interface thread ends while the
// user still waits for an answer.
inline constexpr std::uint32_t kOtherProcessLockWaitMs = 10000;

// Paces the tries of one bounded wait on the platform clock: the first
// pause is 1 ms and each next one doubles, up to 50 ms, so a lock given up
// at once is taken at once and a long wait costs few tries. The bound runs
// on the platform clock, so under a FakeClock the wait ends only when the
// test moves the clock past it (each pause is then a short real slice).
// One thread; one object per wait.
class LockWaitBound {
 public:
  // Starts the bound now; `bound_ms` is kOtherProcessLockWaitMs unless a
  // caller has a reason for less.
  explicit LockWaitBound(std::uint32_t bound_ms = kOtherProcessLockWaitMs);

  // Pauses before the next try and answers true, or answers false at once
  // when the bound has passed.
  bool PauseBeforeRetry();

 private:
  std::uint64_t deadline_;
  int pause_ms_ = 1;
};

}  // namespace platform
