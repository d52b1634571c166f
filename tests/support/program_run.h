// Runs one of the system's programs as its own process on a test's prefix
// and collects what it said, for tests of command-line answers (exit
// status, standard output and standard error).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rlx_test {

struct ProgramRun {
  int exit_code = -1;  // -1 when the program could not start or a signal ended it
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs `args` (args[0] is the program's host path) with RLX_PREFIX set to
// `prefix` and without the environment variables named in `unset`, with
// standard input from /dev/null, and waits for it to end.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::filesystem::path& prefix,
                      const std::vector<std::string>& unset = {});

// Waits up to `limit_ms` of real time, polling, for the child `pid` to
// end, and stores its wait status in `*status`. A child still running at
// the limit is killed and reaped, and the answer is false: a test that
// waits for a program to end fails instead of hanging.
bool WaitForChild(pid_t pid, int limit_ms, int* status);

}  // namespace rlx_test
