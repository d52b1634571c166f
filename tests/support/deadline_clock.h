// A fake clock that tells a test when a worker waits for a given moment:
// every wait on the platform clock asks PollTimeoutMs with its deadline, so
// AwaitWaiter(tick) returns once a worker is waiting until `tick`. This is
// how a test knows that a worker has reached a wait before it moves time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

#include "platform/base/fake_clock.h"

namespace rlx_test {

class DeadlineClock : public platform::FakeClock {
 public:
  using FakeClock::FakeClock;

  int PollTimeoutMs(std::uint64_t deadline_tick) override {
    {
      std::lock_guard guard(lock_);
      deadlines_.insert(deadline_tick);
    }
    changed_.notify_all();
    return FakeClock::PollTimeoutMs(deadline_tick);
  }

  // True once a worker has waited with deadline `tick` since the last
  // AwaitWaiter that saw it (a waiter that goes on waiting is seen again);
  // false when none does within a generous real bound, which fails the test
  // instead of hanging it.
  bool AwaitWaiter(std::uint64_t tick) {
    std::unique_lock guard(lock_);
    const bool seen =
        changed_.wait_for(guard, std::chrono::seconds(20), [&] { return deadlines_.count(tick) > 0; });
    deadlines_.erase(tick);
    return seen;
  }

  // AwaitWaiter for a wait of `ms` that starts at the current fake time.
  bool AwaitWaitOf(std::uint64_t ms) { return AwaitWaiter(TickMs() + ms); }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::set<std::uint64_t> deadlines_;
};

// While it lives, a thread of its own ends every wait of `ms` that starts
// on `clock`: it sees the waiter and moves the clock by `ms`. For a test
// whose own thread is the one that waits (the user-interface thread), with
// no other thread moving the clock meanwhile.
class WaitEnder {
 public:
  WaitEnder(DeadlineClock& clock, std::uint64_t ms) : clock_(clock), ms_(ms), thread_([this] { Run(); }) {}
  ~WaitEnder() {
    stop_ = true;
    clock_.PollTimeoutMs(clock_.TickMs() + ms_);  // wakes the thread's own AwaitWaitOf
    thread_.join();
  }
  WaitEnder(const WaitEnder&) = delete;
  WaitEnder& operator=(const WaitEnder&) = delete;

  // How many waits it has ended.
  int ended() const { return ended_; }

 private:
  void Run() {
    while (!stop_) {
      if (clock_.AwaitWaitOf(ms_) && !stop_) {
        ++ended_;  // first, so the waiter, once woken, reads it counted
        clock_.Advance(ms_);
      }
    }
  }

  DeadlineClock& clock_;
  const std::uint64_t ms_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ended_{0};
  std::thread thread_;
};

}  // namespace rlx_test
