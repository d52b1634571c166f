// A recursive lock: the thread that holds it may enter again, and must leave
// as often as it entered.
#pragma once

#include <mutex>

namespace platform {

// Enter/Leave/TryEnter, plus lock/unlock/try_lock so that std::lock_guard,
// std::unique_lock and std::scoped_lock work with it. Leave must be called by
// the thread that entered; leaving a section not held is undefined, as with
// any mutex. Neither copyable nor movable.
class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Blocks until this thread holds the section.
  void Enter() { mutex_.lock(); }
  // Gives up one level of holding.
  void Leave() { mutex_.unlock(); }
  // Takes the section if it is free or already held by this thread; never
  // blocks. True when taken.
  bool TryEnter() { return mutex_.try_lock(); }

  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace platform
