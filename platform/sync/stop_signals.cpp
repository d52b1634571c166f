#include "platform/sync/stop_signals.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

// SIGHUP: the terminal or the session the program ran in has gone.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The event's descriptor for the handler: a lock-free atomic, so reading it
// in a signal handler is safe.
std::atomic<int> g_stop_fd{-1};
struct sigaction g_previous[std::size(kStopSignals)];

// Only async-signal-safe calls: one write() to the eventfd, which is what
// Event::Set does without its lock. errno is kept for the interrupted code.
void OnStopSignal(int) {
  const int saved_errno = errno;
  const int fd = g_stop_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const eventfd_t one = 1;
    [[maybe_unused]] const ssize_t wrote = write(fd, &one, sizeof(one));
  }
  errno = saved_errno;
}

}  // namespace

StopSignals::StopSignals() {
  g_stop_fd.store(event_.fd(), std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals() {
  watch_end_.Set();
  watch_.Join();
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &g_previous[i], nullptr);
  g_stop_fd.store(-1, std::memory_order_relaxed);
}

StopSignals& ProcessStopSignals() {
  static StopSignals* const stop = new StopSignals;
  return *stop;
}

bool StopSignals::CallOnStop(std::function<void()> on_stop) {
  if (!on_stop || watch_.joinable() || !event_.is_open() || !watch_end_.is_open()) return false;
  return watch_.Start("stop-signals", [this, on_stop = std::move(on_stop)](std::stop_token) {
    Event* const events[] = {&event_, &watch_end_};
    const WaitResult woken = WaitAny(events, kInfinite);
    if (woken.status == kSuccess && woken.index == 0) on_stop();
  });
}

}  // namespace platform
