// Events: a flag that threads wait for, set by another thread. Built on an
// eventfd, so a loop that polls a socket can watch an event in the same
// poll().
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "platform/base/status.h"

namespace platform {

// Wait for ever.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

enum class ResetMode {
  kAuto,    // a successful wait consumes the signal: one Set releases one waiter
  kManual,  // stays set, releasing every waiter, until Reset
};

class Event {
 public:
  // A new event in the given state. When the host refuses a descriptor
  // (descriptor limit reached), the event starts closed: is_open() is false
  // and every operation fails as after Close().
  explicit Event(ResetMode mode = ResetMode::kAuto, bool initially_set = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Signals the event. Setting an event that is already set leaves it set
  // once: signals do not add up. Any thread. Returns false after Close().
  bool Set();

  // Clears the event. Any thread. Returns false after Close().
  bool Reset();

  // Waits until the event is set, at most `timeout_ms` milliseconds of the
  // current platform clock (kInfinite: no limit). kSuccess when it was set
  // (consuming the signal for auto-reset), kWaitTimeout when the time ran
  // out, kErrorInvalidHandle after Close(). Any thread.
  Status Wait(std::uint32_t timeout_ms);

  // For a loop that polls fd() itself: after poll() reports the descriptor
  // readable, returns true when the event was set, consuming the signal for
  // auto-reset (another waiter may have taken it first: then false). For
  // manual reset it only checks. Never blocks.
  bool TryConsume();

  // Releases the descriptor. Afterwards Set and Reset are harmless no-ops
  // returning false, so a thread may still set the event of a worker that
  // has finished. Close must not run while a Wait, WaitAny or poll on fd()
  // is in progress on another thread: the descriptor number could be
  // reused under it. Idempotent.
  void Close();

  // The descriptor to poll for POLLIN (readable while set), -1 after Close.
  // Owned by the event; do not read, write or close it.
  int fd() const { return fd_.load(std::memory_order_acquire); }
  bool is_open() const { return fd() >= 0; }
  ResetMode mode() const { return mode_; }

 private:
  const ResetMode mode_;
  std::atomic<int> fd_;
  // Orders Set/Reset/TryConsume against Close so none of them uses a
  // descriptor number that Close has already given back.
  std::mutex lock_;
};

struct WaitResult {
  Status status = kWaitTimeout;  // kSuccess, kWaitTimeout, or an error
  std::size_t index = 0;         // on kSuccess, which event released the wait
};

// Waits until any of `events` is set, at most `timeout_ms` milliseconds of
// the current platform clock (kInfinite: no limit). When several are set,
// the lowest index wins; only that one's signal is consumed. Returns
// kErrorInvalidParameter for an empty list and kErrorInvalidHandle when an
// entry is null or closed. The events are not owned; the same rules as for
// Event::Wait apply. Any thread.
WaitResult WaitAny(std::span<Event* const> events, std::uint32_t timeout_ms);

}  // namespace platform
