/*
 * Forks a child that takes the lock and then sleeps, so the kernel sees another process as the
 * holder. The child reports 0 or an errno through a pipe, and the constructor blocks on that, so
 * the outcome is settled when it returns.
 */
#include "tests/support/foreign_lock.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace rlx_test {

ForeignLock::ForeignLock(const std::filesystem::path& file, short type, off_t start, off_t length,
                         const std::optional<ForeignUser>& as) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return;
  // Only async-signal-safe calls after the fork: the test process may run
  // threads.
  const char* path = file.c_str();
  pid_ = fork();
  if (pid_ == 0) {
    close(report[0]);
    int error = 0;
    // The user id goes last: once root is given up, changing the groups would be refused.
    if (as && (setgroups(as->groups.size(), as->groups.data()) != 0 || setgid(as->gid) != 0 ||
               setuid(as->uid) != 0)) {
      error = errno;
    }
    int fd = -1;
    if (error == 0) {
      fd =
          type == F_RDLCK ? open(path, O_RDONLY | O_CLOEXEC) : open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0660);
      if (fd < 0) error = errno;
    }
    if (error == 0) {
      struct flock range {};
      range.l_type = type;
      range.l_whence = SEEK_SET;
      range.l_start = start;
      range.l_len = length;
      if (fcntl(fd, F_OFD_SETLK, &range) != 0) error = errno;
    }
    if (write(report[1], &error, sizeof(error)) != sizeof(error)) _exit(1);
    for (;;) pause();
  }
  // With this copy open, the read below would never see end of file if the child died before
  // reporting.
  close(report[1]);
  int error = -1;
  if (pid_ > 0 && read(report[0], &error, sizeof(error)) == sizeof(error)) error_ = error;
  close(report[0]);
}

ForeignLock::~ForeignLock() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace rlx_test
