// The user-interface loop of a benchmark, run until an awaited event or a
// time limit (bounded_wait.h), so that a page that never loads or binds is
// an error of the benchmark instead of a hang.
#pragma once

#include <chrono>
#include <climits>
#include <functional>

#include "bench/support/bounded_wait.h"
#include "platform/ui/message_queue.h"

namespace rlx_bench {

// Runs the loop until `done` answers true or `limit` has passed; true when
// `done` did. RunLoopForTest's periodic wake-up lets the limit end a loop
// that nothing else wakes. UI thread only.
inline bool RunLoopWithin(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
  const WaitClock::time_point deadline = WaitClock::now() + limit;
  platform::ui::RunLoopForTest([&] { return done() || WaitClock::now() >= deadline; }, INT_MAX);
  return done();
}

}  // namespace rlx_bench
