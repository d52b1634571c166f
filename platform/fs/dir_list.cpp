/*
 * Reads one folder's entries, or just its device number, through POSIX calls that look at a link
 * itself and never at its target. A path is first mapped by HostPathOf, and an empty result ends
 * the call. Entries collect in a local vector that replaces the caller's only after a complete
 * read, so a failed listing leaves the caller's as it was.
 */
#include "platform/fs/dir_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs/path_map.h"

namespace platform {
namespace {

// Can yield kSymlink only for a mode taken without following links, as the fstatat call below
// does.
EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  if (S_ISLNK(mode)) return EntryKind::kSymlink;
  return EntryKind::kOther;
}

// tv_nsec counts forward even before 1970, so adding it is right for negative seconds too: -1 s
// and 500000000 ns give -1000 + 500 = -500.
std::int64_t UnixMs(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

}  // namespace

Status ListFolder(std::string_view path, std::vector<DirEntry>* entries) {
  std::filesystem::path host = HostPathOf(path);
  if (host.empty()) return kErrorPathNotFound;

  int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, as the lstat below may overwrite errno.
    int error_number = errno;
    // With O_DIRECTORY a link fails as "not a folder" (ENOTDIR) rather than
    // ELOOP; tell it apart, since a link is refused, not absent.
    struct stat info;
    if (error_number == ELOOP ||
        (error_number == ENOTDIR && lstat(host.c_str(), &info) == 0 && S_ISLNK(info.st_mode))) {
      return kErrorAccessDenied;
    }
    return StatusFromErrno(error_number);
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // Taken before close, which may change errno; fd is still ours because fdopendir failed.
    Status status = StatusFromErrno(errno);
    close(fd);
    return status;
  }

  std::vector<DirEntry> found;
  Status status = kSuccess;
  for (;;) {
    // readdir tells the end from an error only through errno.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      // At the plain end errno is still 0, which must map to kSuccess for the list to be
      // delivered.
      status = StatusFromErrno(errno);
      break;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    DirEntry item;
    item.name = std::string(name);
    item.kind = KindOf(info.st_mode);
    item.size = item.kind == EntryKind::kFile ? static_cast<std::uint64_t>(info.st_size) : 0;
    item.modified_ms = UnixMs(info.st_mtim);
    item.device = static_cast<std::uint64_t>(info.st_dev);
    found.push_back(std::move(item));
  }
  closedir(dir);  // also closes fd
  if (status != kSuccess) return status;

  // readdir promises no order; by bytes, "B" sorts before "a".
  std::sort(found.begin(), found.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  *entries = std::move(found);
  return kSuccess;
}

Status FolderDevice(std::string_view path, std::uint64_t* device) {
  std::filesystem::path host = HostPathOf(path);
  if (host.empty()) return kErrorPathNotFound;
  struct stat info;
  if (lstat(host.c_str(), &info) != 0) return StatusFromErrno(errno);
  if (S_ISLNK(info.st_mode)) return kErrorAccessDenied;
  if (!S_ISDIR(info.st_mode)) return kErrorPathNotFound;
  *device = static_cast<std::uint64_t>(info.st_dev);
  return kSuccess;
}

}  // namespace platform
