// peak_rss <program> [args...]: runs the program with stdout to /dev/null
// and prints its peak resident size in kB. A process's peak size counts
// the memory of the process that spawned it when it was started by vfork
// (the kernel folds the spawner's peak into it at exec), so a large
// benchmark reads the size of a small program through this one: the
// program is a child of this small process, never of the benchmark.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

#include "bench/support/bounded_wait.h"

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak_rss <program> [args...]\n");
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  if (spawned != 0 || !rlx_bench::WaitForChildWithin(pid, &status, &usage) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "peak_rss: %s failed\n", argv[1]);
    return 1;
  }
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}
