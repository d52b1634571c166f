// Starting other programs. A program is always started from an argument
// list, never through a shell: args[0] is the host path of the program and
// every argument reaches it exactly as given, blanks and quotes included.
//
// The child inherits no descriptor of the caller except standard input,
// output and error, starts with an empty signal mask and default signal
// dispositions, and keeps the caller's environment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/status.h"

namespace platform {

struct SpawnOptions {
  // Folder the program starts in; empty keeps the caller's.
  std::filesystem::path working_directory;
};

// Starts args[0] with `args` as its argument vector and does not wait for
// it. The program runs detached: it is not a child of this process, so
// nothing has to reap it and it leaves no zombie behind. Returns once the
// program has been executed (or failed to be), so a missing program is
// reported here: kErrorFileNotFound, kErrorAccessDenied when it is not
// executable, kErrorInvalidParameter for an empty `args`. On success stores
// the program's process id in *pid when `pid` is not null. Any thread.
Status Spawn(const std::vector<std::string>& args, const SpawnOptions& options, std::uint32_t* pid = nullptr);

// Starts args[0] like Spawn, as a child, and waits for it to end. On
// success *exit_code holds the program's exit status (0..255) or, when a
// signal ended it, the negated signal number (-9 for SIGKILL), which no
// normal exit can produce. Failures to start are reported as for Spawn;
// kErrorGenFailure when the child cannot be waited for (e.g. the process
// ignores SIGCHLD). `exit_code` may be null. Any thread; blocks the caller
// until the program ends.
Status SpawnAndWait(const std::vector<std::string>& args, int* exit_code);

// The id of the calling process.
std::uint32_t CurrentProcessId();

// The host path of the calling process's program file; empty when it cannot
// be read.
std::filesystem::path CurrentProgramPath();

}  // namespace platform
