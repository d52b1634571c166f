#include "bench/support/bounded_wait.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace rlx_bench {
namespace {

// Milliseconds left until `deadline`, for poll: 0 once it has passed.
int MsLeft(WaitClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - WaitClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1000 * 1000));
}

// Waits until `fd` is readable or `deadline` passes; true when readable.
bool PollReadable(int fd, WaitClock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, MsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

pid_t Reap(pid_t pid, int* status, struct rusage* usage, int options) {
  int ignored = 0;
  pid_t ended;
  do {
    ended = wait4(pid, status != nullptr ? status : &ignored, options, usage);
  } while (ended < 0 && errno == EINTR);
  return ended;
}

}  // namespace

bool SpinWithin(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const WaitClock::time_point deadline = WaitClock::now() + limit;
  while (!done()) {
    if (WaitClock::now() >= deadline) return done();
    std::this_thread::yield();
  }
  return true;
}

bool ReadByteWithin(int fd, char* byte, std::chrono::milliseconds limit) {
  const WaitClock::time_point deadline = WaitClock::now() + limit;
  for (;;) {
    if (!PollReadable(fd, deadline)) return false;
    const ssize_t got = read(fd, byte, 1);
    if (got == 1) return true;
    if (got == 0 || errno != EINTR) return false;
  }
}

bool WaitForChildWithin(pid_t pid, int* status, struct rusage* usage, std::chrono::milliseconds limit) {
  const WaitClock::time_point deadline = WaitClock::now() + limit;
  // Only a child of this process may be killed at the limit (0 and
  // negative ids name groups of processes).
  if (pid <= 0) return false;
  const pid_t ended_already = Reap(pid, status, usage, WNOHANG);
  if (ended_already != 0) return ended_already == pid;
  // A process descriptor turns readable when the child ends, so the end is
  // seen at once: a paced poll would add its pause to the timed runs of
  // short programs.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (process < 0) return Reap(pid, status, usage, 0) == pid;  // kernels before 5.3
  const bool ended = PollReadable(process, deadline);
  close(process);
  if (!ended) {
    kill(pid, SIGKILL);
    Reap(pid, nullptr, nullptr, 0);
    return false;
  }
  return Reap(pid, status, usage, 0) == pid;
}

}  // namespace rlx_bench
