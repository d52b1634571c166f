// The pace of WM_CONNECTION_EVENT posts. While connection monitoring is on
// the views get at most one opened-or-updated post per 100 ms; what
// arrives in between is merged into one kConnectionRefreshAll post, sent
// when the interval has passed. The read thread never sleeps for it: it
// bounds its wait for the next batch by WaitTimeoutMs() and calls
// FlushIfDue() when that wait ends. Closed connections are posted at once.
// Times come from the platform clock.
#pragma once

#include <cstdint>

#include "platform/ui/ui_types.h"

// Used by the engine read thread alone.
class CConnectionPostThrottle {
 public:
  static constexpr std::uint64_t kIntervalMs = 100;

  // Notes the current tick as the time of the last post (the read thread's
  // start).
  void Start();

  // An opened (kConnectionOpened) or updated (kConnectionUpdated)
  // connection. `monitoring` is the link's current monitoring value: while
  // it is off every post goes out at once.
  void PostChange(platform::ui::WParam kind, std::uint32_t connection_id, bool monitoring);
  // A closed connection: posted at once.
  void PostClosed(std::uint32_t connection_id);

  // Milliseconds the read thread may wait before a merged post falls due;
  // platform::kInfinite when none is owed.
  std::uint32_t WaitTimeoutMs() const;
  // Sends the merged post when one is owed and the interval has passed.
  void FlushIfDue();

 private:
  std::uint64_t last_post_tick_ = 0;
  bool refresh_owed_ = false;
};
