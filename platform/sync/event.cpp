#include "platform/sync/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

#include "platform/base/clock.h"

namespace platform {
namespace {

constexpr eventfd_t kOne = 1;

// True when the descriptor is readable right now, i.e. the counter is
// non-zero.
bool IsReadable(int fd) {
  struct pollfd entry {};
  entry.fd = fd;
  entry.events = POLLIN;
  int ready = 0;
  do {
    ready = poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (entry.revents & POLLIN) != 0;
}

// Reads the counter, resetting it to 0. A non-semaphore eventfd hands the
// whole counter to one reader, which is what makes an auto-reset event
// release exactly one waiter however often it was set.
bool Drain(int fd) {
  eventfd_t value = 0;
  ssize_t got = 0;
  do {
    got = read(fd, &value, sizeof(value));
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof(value));
}

std::uint64_t DeadlineFor(Clock& clock, std::uint32_t timeout_ms) {
  if (timeout_ms == kInfinite) return std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t now = clock.TickMs();
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max() - 1;
  return now > max - timeout_ms ? max : now + timeout_ms;
}

}  // namespace

Event::Event(ResetMode mode, bool initially_set)
    : mode_(mode), fd_(eventfd(initially_set ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Event::~Event() { Close(); }

bool Event::Set() {
  std::lock_guard guard(lock_);
  const int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0) return false;
  ssize_t wrote = 0;
  do {
    wrote = write(fd, &kOne, sizeof(kOne));
  } while (wrote < 0 && errno == EINTR);
  // EAGAIN: the counter is at its ceiling, so the event is set anyway.
  return wrote == static_cast<ssize_t>(sizeof(kOne)) || errno == EAGAIN;
}

bool Event::Reset() {
  std::lock_guard guard(lock_);
  const int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0) return false;
  Drain(fd);  // EAGAIN: already clear
  return true;
}

bool Event::TryConsume() {
  std::lock_guard guard(lock_);
  const int fd = fd_.load(std::memory_order_acquire);
  if (fd < 0) return false;
  return mode_ == ResetMode::kAuto ? Drain(fd) : IsReadable(fd);
}

void Event::Close() {
  std::lock_guard guard(lock_);
  const int fd = fd_.exchange(-1, std::memory_order_acq_rel);
  if (fd >= 0) close(fd);
}

Status Event::Wait(std::uint32_t timeout_ms) {
  Event* self = this;
  return WaitAny(std::span<Event* const>(&self, 1), timeout_ms).status;
}

WaitResult WaitAny(std::span<Event* const> events, std::uint32_t timeout_ms) {
  if (events.empty()) return {kErrorInvalidParameter, 0};
  std::vector<struct pollfd> entries(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i] == nullptr || !events[i]->is_open()) return {kErrorInvalidHandle, 0};
    entries[i].fd = events[i]->fd();
    entries[i].events = POLLIN;
  }

  Clock& clock = CurrentClock();
  const std::uint64_t deadline = DeadlineFor(clock, timeout_ms);
  for (;;) {
    // Checked in order on every round, not just those poll() flagged, so the
    // lowest set index wins even when several became set together.
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (events[i]->TryConsume()) return {kSuccess, i};
    }
    const int slice = clock.PollTimeoutMs(deadline);
    if (slice == 0) return {kWaitTimeout, 0};
    if (poll(entries.data(), entries.size(), slice) < 0 && errno != EINTR) {
      return {StatusFromErrno(errno), 0};
    }
  }
}

}  // namespace platform
