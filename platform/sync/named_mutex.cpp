#include "platform/sync/named_mutex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/fs/prefix.h"

namespace platform {
namespace {

// Group-writable like everything in the prefix, never world-writable.
constexpr mode_t kMutexFileMode = 0664;

bool IsSafeInFileName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// Escapes every other byte as %XX, so that distinct names ("Local\App",
// "Local/App", "Local_App") stay distinct files and none can leave the run
// folder.
std::string FileNameFor(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file = "mutex." + std::to_string(geteuid()) + ".";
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

}  // namespace

NamedMutex::~NamedMutex() { Release(); }

Status NamedMutex::Create(std::string_view name) {
  Release();
  if (name.empty()) return kErrorInvalidParameter;
  const std::filesystem::path path = PrefixPath(PrefixFolder::kRun) / FileNameFor(name);

  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kMutexFileMode);
  if (fd < 0) return StatusFromErrno(errno);
  // The umask may have taken group write away. Failing here only matters
  // for other users of the group, so it is not an error.
  fchmod(fd, kMutexFileMode);

  // An open-file-description lock belongs to this open() alone: a second
  // open() in the same process conflicts with it (a classic POSIX record
  // lock would not), and it goes away when the descriptor is closed,
  // including by the kernel when the process dies.
  struct flock whole_file {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  whole_file.l_start = 0;
  whole_file.l_len = 0;
  if (fcntl(fd, F_OFD_SETLK, &whole_file) != 0) {
    const int error = errno;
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

}  // namespace platform
