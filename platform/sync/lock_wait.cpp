#include "platform/sync/lock_wait.h"

#include <poll.h>

#include <algorithm>

#include "platform/base/clock.h"

namespace platform {
namespace {

constexpr int kLongestPauseMs = 50;

}  // namespace

LockWaitBound::LockWaitBound(std::uint32_t bound_ms) : deadline_(TickCount64() + bound_ms) {}

bool LockWaitBound::PauseBeforeRetry() {
  const int left = CurrentClock().PollTimeoutMs(deadline_);
  if (left == 0) return false;
  // poll without descriptors: a sleep that the clock measures out, as
  // every other wait of the platform does.
  poll(nullptr, 0, std::min(left, pause_ms_));
  pause_ms_ = std::min(pause_ms_ * 2, kLongestPauseMs);
  return true;
}

}  // namespace platform
