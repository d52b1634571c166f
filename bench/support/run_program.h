// Running a program in a process of its own, as the fresh-process
// benchmarks time it, within the wait limit (bounded_wait.h), and reading
// its peak resident size through the peak_rss program.
#pragma once

#include <string>
#include <vector>

namespace rlx_bench {

struct RunOptions {
  int out_fd = -1;              // standard output; /dev/null when negative
  int expected_exit = 0;        // the exit status of a good run
  bool discard_errors = false;  // standard error to /dev/null (a usage text)
};

// Runs args[0] (a path) with `args` as its argument list; true when it
// exits with the expected status within the wait limit.
bool RunProgram(const std::vector<std::string>& args, const RunOptions& options = {});

// The peak resident size in MB of one run of `args` (which must exit with
// 0), read through the peak_rss program at `peak_tool`: a process spawned
// by a large benchmark would count the benchmark's size as its own.
// Negative when the run failed.
double PeakMegabytes(const std::string& peak_tool, const std::vector<std::string>& args);

// The path of the program `name` on $PATH, or "" when there is none.
std::string FindOnPath(const std::string& name);

}  // namespace rlx_bench
