/*
 * Spawns programs, waits for them within a time limit and judges them by their exit status.
 * PeakMegabytes builds on RunProgram: it puts the measuring tool in front of the command and reads
 * the printed figure back through a pipe. FindOnPath yields a full path, which RunProgram needs
 * because posix_spawn does not search PATH.
 */
#include "bench/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "bench/support/bounded_wait.h"

extern char** environ;

namespace rlx_bench {

bool RunProgram(const std::vector<std::string>& args, const RunOptions& options) {
  // argv needs writable strings, so its pointers go into this copy, which must stay unchanged
  // until the spawn.
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.out_fd < 0) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, options.out_fd, 1);
  }
  if (options.discard_errors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && WaitForChildWithin(pid, &status) && WIFEXITED(status) &&
         WEXITSTATUS(status) == options.expected_exit;
}

double PeakMegabytes(const std::string& peak_tool, const std::vector<std::string>& args) {
  std::vector<std::string> peak_args = {peak_tool};
  peak_args.insert(peak_args.end(), args.begin(), args.end());
  int out[2];
  char text[32] = {};
  if (pipe(out) != 0) return -1;
  const bool ran = RunProgram(peak_args, {.out_fd = out[1]});
  // With the last write end closed, a tool that printed nothing gives end of file instead of a
  // read that blocks.
  close(out[1]);
  const bool read_it = ran && read(out[0], text, sizeof text - 1) > 0;
  close(out[0]);
  // The tool prints kB, so 20480 becomes 20.0 MB.
  return read_it ? std::strtod(text, nullptr) / 1024.0 : -1;
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    // Without a colon the rest is the last folder, and removing all of it ends the loop.
    folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

}  // namespace rlx_bench
