#include "platform/sync/named_mutex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "platform/fs/prefix.h"
#include "platform/sync/lock_wait.h"

namespace platform {
namespace {

// The prefix's group's, like everything in it. Nobody else may open it:
// even a read lock of an outsider would stall every holder.
constexpr mode_t kLockFileMode = kPrefixFileMode;

std::atomic<void (*)(const NamedCriticalSection&)> wait_hook{nullptr};

bool IsSafeInFileName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// `stem` followed by `name` with every other byte escaped as %XX, so that
// distinct names ("Local\App", "Local/App", "Local_App") stay distinct
// files and none can leave the run folder.
std::string FileNameFor(std::string stem, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file = std::move(stem);
  for (char c : name) {
    if (IsSafeInFileName(c)) {
      file += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      file += '%';
      file += kHex[byte >> 4];
      file += kHex[byte & 0x0F];
    }
  }
  return file;
}

// Opens (creating) the lock file `file_name` in the run folder; the
// descriptor, or -1 with errno set.
int OpenLockFile(const std::string& file_name) {
  const std::filesystem::path path = PrefixPath(PrefixFolder::kRun) / file_name;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kLockFileMode);
  // The umask may have taken group write away, and a file of an older
  // build may be open to everybody. Failing here (a file of another member
  // of the group) only matters to others, so it is not an error.
  if (fd >= 0) fchmod(fd, kLockFileMode);
  return fd;
}

// Locks the whole file for writing, without waiting. An
// open-file-description lock belongs to one open() alone: a second open()
// in the same process conflicts with it (a classic POSIX record lock would
// not), and it goes away when the descriptor is closed, including by the
// kernel when the process dies. 0, or the errno of the failure (EAGAIN or
// EACCES: held elsewhere).
int LockWholeFile(int fd) {
  struct flock whole_file {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  whole_file.l_start = 0;
  whole_file.l_len = 0;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &whole_file) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

NamedMutex::~NamedMutex() { Release(); }

Status NamedMutex::Create(std::string_view name) {
  Release();
  if (name.empty()) return kErrorInvalidParameter;
  const int fd = OpenLockFile(FileNameFor("mutex." + std::to_string(geteuid()) + ".", name));
  if (fd < 0) return StatusFromErrno(errno);
  if (const int error = LockWholeFile(fd); error != 0) {
    close(fd);
    if (error == EAGAIN || error == EACCES) return kErrorAlreadyExists;
    return StatusFromErrno(error);
  }
  fd_ = fd;
  return kSuccess;
}

void NamedMutex::Release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

NamedCriticalSection::NamedCriticalSection(std::string name) : file_name_(FileNameFor("lock.", name)) {}

int NamedCriticalSection::LockFile(bool wait, bool* busy) const {
  *busy = false;
  const int fd = OpenLockFile(file_name_);
  if (fd < 0) return -1;
  // Tries without blocking, paced and bounded: a blocking lock could not
  // be given up when another process keeps the file locked.
  LockWaitBound bound;
  for (;;) {
    const int error = LockWholeFile(fd);
    if (error == 0) return fd;
    if (error != EAGAIN && error != EACCES) break;
    if (!wait || !bound.PauseBeforeRetry()) {
      *busy = true;
      break;
    }
  }
  close(fd);
  return -1;
}

void NamedCriticalSection::SetWaitHookForTesting(void (*hook)(const NamedCriticalSection& lock)) {
  wait_hook.store(hook);
}

bool NamedCriticalSection::Enter() {
  if (!mutex_.try_lock()) {
    if (auto* hook = wait_hook.load()) hook(*this);
    mutex_.lock();
  }
  if (depth_++ == 0) fd_ = LockFile(true, &gave_up_);
  return !gave_up_;
}

void NamedCriticalSection::Leave() {
  if (--depth_ == 0) {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    gave_up_ = false;
  }
  mutex_.unlock();
}

bool NamedCriticalSection::TryEnter() {
  if (!mutex_.try_lock()) return false;
  if (depth_ == 0) {
    bool busy = false;
    fd_ = LockFile(false, &busy);
    if (busy) {
      mutex_.unlock();
      return false;
    }
  }
  ++depth_;
  return true;
}

}  // namespace platform
