// Time limits on the waits of the benchmark programs. A benchmark that waits
// for an answer which never comes (a verdict the engine link dropped, a
// child process that never writes back) stops at the limit and reports an
// error (state.SkipWithError or a failed exit) instead of hanging, so a
// broken benchmark cannot pass a run unnoticed or stall it for ever. Waits
// on the user-interface loop are in bounded_loop.h.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <functional>

namespace rlx_bench {

// Far beyond any one answer a benchmark waits for (the longest, a walk of
// 200,000 files, takes seconds), short enough that a lost answer ends a
// run well inside the smoke run's bound on one program.
inline constexpr std::chrono::milliseconds kWaitLimit{30000};

using WaitClock = std::chrono::steady_clock;

// Asks `done` again and again, yielding the processor between tries, until
// it answers true or `limit` has passed; true when `done` ended it. For a
// wait on another thread of this process where a pause between tries
// would change what is measured.
bool SpinWithin(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit);

// Reads one byte of `fd` (a pipe from a helper process) into `*byte`,
// waiting at most `limit`. False at the limit, at end of file or on an
// error.
bool ReadByteWithin(int fd, char* byte, std::chrono::milliseconds limit = kWaitLimit);

// Waits at most `limit` for the child `pid` to end, without polling, and
// stores its wait status in `*status` and its resource use in `*usage`
// (either may be null). A child still running at the limit is killed and
// reaped, and the answer is false; false too when `pid` is no child.
bool WaitForChildWithin(pid_t pid, int* status, struct rusage* usage = nullptr,
                        std::chrono::milliseconds limit = kWaitLimit);

}  // namespace rlx_bench
