/*
 * Runs a program to its end and collects its exit code and output, or waits a limited time for a
 * child started elsewhere. RunProgram builds the environment and arguments, sends both output
 * streams to temporary files and reads them once the child has been reaped.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/base/clock.h"
#include "tests/support/temp_prefix.h"

extern char** environ;

namespace rlx_test {
namespace {

std::string ReadWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& args, const std::filesystem::path& prefix,
                      const std::vector<std::string>& unset) {
  std::vector<std::string> env_strings = {"RLX_PREFIX=" + prefix.string()};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // The inherited RLX_PREFIX is dropped because the list already starts with the new one.
    if (name == "RLX_PREFIX" || std::find(unset.begin(), unset.end(), name) != unset.end()) continue;
    env_strings.push_back(entry);
  }
  std::vector<char*> env;
  // Pointers are taken only when the list is complete: growing it could move the strings and leave
  // them dangling.
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_strings = args;
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  ScopedTempDir output;
  // Files, unlike pipes, cannot fill up and block the child while the parent only waits.
  const std::filesystem::path out_file = output.path() / "stdout";
  const std::filesystem::path err_file = output.path() / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  if (spawned != 0) return run;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and gives -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadWhole(out_file);
  run.err = ReadWhole(err_file);
  return run;
}

// Polls about every 10 ms: a limit of 25 gives three checks, at 0, 10 and 20. It returns false at
// once if waitpid fails, for example because the child was already reaped.
bool WaitForChild(pid_t pid, int limit_ms, int* status) {
  for (int waited = 0; waited < limit_ms; waited += 10) {
    const pid_t ended = waitpid(pid, status, WNOHANG);
    if (ended == pid) return true;
    if (ended < 0) return false;
    platform::SystemClock().Sleep(10);
  }
  // The child is killed and reaped, so a timeout leaves neither a running process nor a zombie.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

}  // namespace rlx_test
