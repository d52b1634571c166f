/*
 * Decides whether a connection change is posted now or folded into a later refresh. A change
 * inside the interval only sets refresh_owed_; the debt is paid by the next change after the
 * interval or by FlushIfDue, whichever comes first.
 */
#include "core/monitor/connection_post_throttle.h"

#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "platform/base/clock.h"
#include "platform/sync/event.h"

void CConnectionPostThrottle::Start() {
  last_post_tick_ = platform::TickCount64();
  refresh_owed_ = false;
}

void CConnectionPostThrottle::PostChange(platform::ui::WParam kind, std::uint32_t connection_id,
                                         bool monitoring) {
  // Leaves the tick and the owed flag untouched, so a refresh already owed still goes out through
  // FlushIfDue.
  if (!monitoring) {
    PostToMainDialog(WM_CONNECTION_EVENT, kind, static_cast<platform::ui::LParam>(connection_id));
    return;
  }
  const std::uint64_t now = platform::TickCount64();
  // With the last post at tick 1000, a change at 1060 is held back and one at 1100 is posted.
  if (now - last_post_tick_ < kIntervalMs) {
    refresh_owed_ = true;
    return;
  }
  last_post_tick_ = now;
  if (refresh_owed_) {
    // The views have missed changes since the last post: one refresh
    // covers them and this one.
    refresh_owed_ = false;
    PostToMainDialog(WM_CONNECTION_EVENT, kConnectionRefreshAll, 0);
    return;
  }
  PostToMainDialog(WM_CONNECTION_EVENT, kind, static_cast<platform::ui::LParam>(connection_id));
}

void CConnectionPostThrottle::PostClosed(std::uint32_t connection_id) {
  PostToMainDialog(WM_CONNECTION_EVENT, kConnectionClosed, static_cast<platform::ui::LParam>(connection_id));
}

std::uint32_t CConnectionPostThrottle::WaitTimeoutMs() const {
  if (!refresh_owed_) return platform::kInfinite;
  const std::uint64_t elapsed = platform::TickCount64() - last_post_tick_;
  // The comparison keeps the unsigned subtraction from wrapping once the interval has passed; 60
  // ms after the last post the answer is 40.
  return elapsed >= kIntervalMs ? 0 : static_cast<std::uint32_t>(kIntervalMs - elapsed);
}

void CConnectionPostThrottle::FlushIfDue() {
  if (!refresh_owed_) return;
  const std::uint64_t now = platform::TickCount64();
  if (now - last_post_tick_ < kIntervalMs) return;
  refresh_owed_ = false;
  last_post_tick_ = now;
  PostToMainDialog(WM_CONNECTION_EVENT, kConnectionRefreshAll, 0);
}
