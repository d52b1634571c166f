#include "platform/process/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// One message from a child to the caller through the report pipe. It is
// far below PIPE_BUF, so the writes of the two children of a detached
// start never interleave.
struct ChildReport {
  int kind;
  int value;
};

constexpr int kReportPid = 1;    // value: pid of the started program
constexpr int kReportErrno = 2;  // value: errno of the step that failed

// Everything the child needs, prepared before fork(): between fork() and
// exec the child of a multithreaded process may only make
// async-signal-safe calls, so nothing here allocates.
struct ChildPlan {
  std::vector<char*> argv;  // null-terminated
  const char* working_directory = nullptr;
  int report_fd = -1;
  int read_fd = -1;  // the caller's end, closed in the child
  int max_fd = 0;    // bound of the descriptor sweep when close_range is missing
};

Status PreparePlan(const std::vector<std::string>& args, const SpawnOptions& options, ChildPlan* plan) {
  if (args.empty() || args[0].empty()) return kErrorInvalidParameter;
  for (const std::string& arg : args) {
    // The kernel would cut the argument at the NUL and pass something else.
    if (arg.find('\0') != std::string::npos) return kErrorInvalidParameter;
    plan->argv.push_back(const_cast<char*>(arg.c_str()));
  }
  plan->argv.push_back(nullptr);
  if (!options.working_directory.empty()) plan->working_directory = options.working_directory.c_str();
  rlimit limit{};
  constexpr rlim_t kSweepCap = 1 << 20;
  plan->max_fd = static_cast<int>(
      getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kSweepCap ? limit.rlim_cur : kSweepCap);
  return kSuccess;
}

void Report(int fd, int kind, int value) {
  ChildReport report{kind, value};
  // A lost report only costs detail: the caller then sees a plain failure.
  while (write(fd, &report, sizeof report) < 0 && errno == EINTR) {
  }
}

// Runs in the forked child: resets what the program must not inherit and
// executes it. Never returns; a failure is reported and ends the child.
[[noreturn]] void ExecChild(const ChildPlan& plan) {
  // The caller blocked every signal around fork() so that none of its
  // handlers can run in here. Back to defaults before unblocking; exec would
  // keep ignored signals ignored (SIGPIPE is commonly ignored by servers).
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number)
    sigaction(signal_number, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (plan.read_fd >= 0) close(plan.read_fd);
  // Every descriptor above stderr closes at exec, including ones the caller
  // (or a library it uses) opened without O_CLOEXEC. Marking rather than
  // closing keeps the report pipe usable until exec succeeds.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < plan.max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }

  if (plan.working_directory != nullptr && chdir(plan.working_directory) != 0) {
    Report(plan.report_fd, kReportErrno, errno);
    _exit(127);
  }
  execv(plan.argv[0], plan.argv.data());
  Report(plan.report_fd, kReportErrno, errno);
  _exit(127);
}

// Blocks every signal of the calling thread for its lifetime, so that a
// freshly forked child runs none of the caller's handlers.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous_);
  }
  ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Reads the children's reports until every write end has closed, which
// happens when the program has been executed or the children have ended.
void ReadReports(int fd, int* pid, int* error_number) {
  ChildReport report{};
  for (;;) {
    ssize_t got = read(fd, &report, sizeof report);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof report)) return;
    if (report.kind == kReportPid) *pid = report.value;
    if (report.kind == kReportErrno) *error_number = report.value;
  }
}

bool WaitForChild(pid_t child, int* wait_status) {
  for (;;) {
    if (waitpid(child, wait_status, 0) == child) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

Status Spawn(const std::vector<std::string>& args, const SpawnOptions& options, std::uint32_t* pid) {
  ChildPlan plan;
  if (Status status = PreparePlan(args, options, &plan); status != kSuccess) return status;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return StatusFromErrno(errno);
  plan.read_fd = fds[0];
  plan.report_fd = fds[1];

  // Double fork: the middle child starts the program and exits at once, so
  // the program is re-parented to init (or a subreaper) and this process
  // never has to reap it.
  pid_t middle;
  int fork_errno = 0;
  {
    AllSignalsBlocked blocked;
    middle = fork();
    if (middle == 0) {
      // _Fork, unlike fork, is async-signal-safe: no atfork handlers run.
      pid_t program = _Fork();
      if (program == 0) ExecChild(plan);
      if (program < 0)
        Report(plan.report_fd, kReportErrno, errno);
      else
        Report(plan.report_fd, kReportPid, program);
      _exit(0);
    }
    fork_errno = errno;
  }
  close(fds[1]);
  if (middle < 0) {
    close(fds[0]);
    return StatusFromErrno(fork_errno);
  }
  int program = -1;
  int error_number = 0;
  ReadReports(fds[0], &program, &error_number);
  close(fds[0]);
  int ignored;
  WaitForChild(middle, &ignored);

  if (error_number != 0) return StatusFromErrno(error_number);
  if (program <= 0) return kErrorGenFailure;
  if (pid != nullptr) *pid = static_cast<std::uint32_t>(program);
  return kSuccess;
}

Status SpawnAndWait(const std::vector<std::string>& args, int* exit_code) {
  ChildPlan plan;
  if (Status status = PreparePlan(args, SpawnOptions{}, &plan); status != kSuccess) return status;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return StatusFromErrno(errno);
  plan.read_fd = fds[0];
  plan.report_fd = fds[1];

  pid_t child;
  int fork_errno = 0;
  {
    AllSignalsBlocked blocked;
    child = fork();
    if (child == 0) ExecChild(plan);
    fork_errno = errno;
  }
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    return StatusFromErrno(fork_errno);
  }
  int unused_pid = -1;
  int error_number = 0;
  ReadReports(fds[0], &unused_pid, &error_number);
  close(fds[0]);
  int wait_status = 0;
  bool waited = WaitForChild(child, &wait_status);

  if (error_number != 0) return StatusFromErrno(error_number);
  if (!waited) return kErrorGenFailure;
  int code;
  if (WIFEXITED(wait_status)) {
    code = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    code = -WTERMSIG(wait_status);
  } else {
    return kErrorGenFailure;
  }
  if (exit_code != nullptr) *exit_code = code;
  return kSuccess;
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::filesystem::path CurrentProgramPath() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program;
}

}  // namespace platform
