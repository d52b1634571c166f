// A lock on part of a file, held by another process (a forked child) for
// as long as the object lives: how a member of the prefix's group, or a
// user outside it, holds up the locks that the system waits for.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace rlx_test {

// The user a ForeignLock's child becomes (root tests only).
struct ForeignUser {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;  // supplementary groups
};

class ForeignLock {
 public:
  // The child opens `file` (for reading for an F_RDLCK, else for writing,
  // creating it), locks `length` bytes from `start` (0: to the end) with
  // an open-file-description lock of `type` without waiting, and keeps it
  // until this object goes. `as`: the user it becomes first, else this
  // process's own.
  ForeignLock(const std::filesystem::path& file, short type, off_t start, off_t length,
              const std::optional<ForeignUser>& as = std::nullopt);
  // Kills the child; the kernel drops its lock.
  ~ForeignLock();
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;

  bool held() const { return error_ == 0; }
  // The errno of the child's failing step (EACCES: it could not open the
  // file), 0 when it holds the lock, -1 when the child did not report.
  int error() const { return error_; }

 private:
  pid_t pid_ = -1;
  int error_ = -1;
};

}  // namespace rlx_test
