#include "platform/fs/file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/fs/path_map.h"
#include "platform/fs/prefix.h"

namespace platform {
namespace {

// The prefix's modes: its drives hold the system's files for its group.
constexpr mode_t kFileMode = kPrefixFileMode;
constexpr mode_t kFolderMode = kPrefixFolderMode;

Status WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return kSuccess;
}

// Reads until `size` bytes came or the file ended. False on an error, with
// errno set and *count holding what came before it.
bool ReadFull(int fd, char* out, std::size_t size, std::size_t* count) {
  *count = 0;
  while (*count < size) {
    ssize_t got = read(fd, out + *count, size - *count);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    *count += static_cast<std::size_t>(got);
  }
  return true;
}

std::int64_t UnixMs(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// Opens `host`, creating it when `may_create` and it is missing. Creation
// goes through O_EXCL so that we know whether this call made the file (and
// so owes it its mode); if the file vanishes between the two attempts we
// try again.
int OpenHost(const std::filesystem::path& host, int access, bool may_create, bool* created) {
  *created = false;
  if (!may_create) return open(host.c_str(), access | O_CLOEXEC);
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(host.c_str(), access | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd >= 0) {
      *created = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = open(host.c_str(), access | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  return -1;
}

Status OpenStatus(int error_number) {
  return error_number == EISDIR ? kErrorAccessDenied : StatusFromErrno(error_number);
}

}  // namespace

File::File() = default;

File::~File() { Close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    can_read_ = std::exchange(other.can_read_, false);
    can_write_ = std::exchange(other.can_write_, false);
    text_ = std::exchange(other.text_, false);
    buffer_ = std::move(other.buffer_);
    buffer_pos_ = std::exchange(other.buffer_pos_, 0);
    buffer_len_ = std::exchange(other.buffer_len_, 0);
  }
  return *this;
}

Status File::Open(std::string_view path, OpenMode mode, unsigned flags) {
  Close();
  std::filesystem::path host = HostPathOf(path);
  if (host.empty()) return kErrorPathNotFound;

  bool exclusive = (flags & kExclusive) != 0;
  // Write modes open read-write too: the shared lock every open takes is a
  // read lock, which needs a readable descriptor; the exclusive lock needs
  // a writable one, also for an exclusive read.
  int access = (mode == OpenMode::kRead && !exclusive) ? O_RDONLY : O_RDWR;
  bool may_create = mode == OpenMode::kWrite || mode == OpenMode::kCreateAlways;
  bool created = false;
  int fd = OpenHost(host, access, may_create, &created);
  if (fd < 0) return OpenStatus(errno);

  // A folder opens for reading on the host; as a File it is refused, as
  // the host platform refuses it.
  struct stat info;
  Status status = fstat(fd, &info) != 0   ? StatusFromErrno(errno)
                  : S_ISDIR(info.st_mode) ? kErrorAccessDenied
                                          : kSuccess;
  if (status != kSuccess) {
    close(fd);
    return status;
  }

  struct flock lock = {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;  // l_start 0 and l_len 0: the whole file, also as it grows
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    int error_number = errno;
    bool conflict = error_number == EAGAIN || error_number == EACCES;
    // A file system without locks still serves plain shared opens (a
    // program on a host disk is read all the same); an exclusive open
    // promises more than it could keep, so it fails.
    if (conflict || exclusive) {
      close(fd);
      return conflict ? kErrorSharingViolation : StatusFromErrno(error_number);
    }
  }

  // Only now, holding the lock, may the file change.
  // fchmod because the umask would otherwise strip the group's write bit.
  if (created && fchmod(fd, kFileMode) != 0) status = StatusFromErrno(errno);
  // Only a regular file has a length to cut; a device (/dev/null) opens as
  // it is, where ftruncate would fail with EINVAL.
  if (status == kSuccess && mode == OpenMode::kCreateAlways && !created && S_ISREG(info.st_mode) &&
      ftruncate(fd, 0) != 0) {
    status = StatusFromErrno(errno);
  }
  if (status != kSuccess) {
    close(fd);
    return status;
  }

  fd_ = fd;
  can_read_ = mode == OpenMode::kRead || mode == OpenMode::kReadWrite;
  can_write_ = mode != OpenMode::kRead;
  text_ = (flags & kText) != 0;
  return kSuccess;
}

std::ptrdiff_t File::FillBuffer(std::size_t keep) {
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  std::size_t got = 0;
  bool ok = ReadFull(fd_, buffer_.get() + keep, kBufferSize - keep, &got);
  buffer_pos_ = 0;
  buffer_len_ = keep + got;
  return ok ? static_cast<std::ptrdiff_t>(got) : -1;
}

Status File::DropReadBuffer() {
  std::size_t ahead = buffer_len_ - buffer_pos_;
  buffer_pos_ = buffer_len_ = 0;
  if (ahead > 0 && lseek(fd_, -static_cast<off_t>(ahead), SEEK_CUR) < 0) return StatusFromErrno(errno);
  return kSuccess;
}

Status File::ReadText(char* out, std::size_t size, std::size_t* bytes_read) {
  std::size_t count = 0;
  Status status = kSuccess;
  while (count < size) {
    if (buffer_pos_ == buffer_len_) {
      std::ptrdiff_t got = FillBuffer(0);
      if (got < 0) status = StatusFromErrno(errno);
      if (got <= 0) break;
    }
    char c = buffer_[buffer_pos_];
    if (c != '\r') {
      out[count++] = c;
      ++buffer_pos_;
      continue;
    }
    if (buffer_pos_ + 1 == buffer_len_) {
      // A "\r" ends the buffer: whether it starts a "\r\n" depends on the
      // next byte, so move it to the front and read on behind it.
      buffer_[0] = '\r';
      std::ptrdiff_t got = FillBuffer(1);
      if (got < 0) {
        // The "\r" and whatever came before the error stay buffered.
        status = StatusFromErrno(errno);
        break;
      }
      if (got == 0) {
        out[count++] = '\r';
        buffer_pos_ = 1;
        continue;
      }
    }
    bool pair = buffer_[buffer_pos_ + 1] == '\n';
    out[count++] = pair ? '\n' : '\r';
    buffer_pos_ += pair ? 2 : 1;
  }
  *bytes_read = count;
  return status;
}

Status File::Read(void* buffer, std::size_t size, std::size_t* bytes_read) {
  *bytes_read = 0;
  if (fd_ < 0) return kErrorInvalidHandle;
  if (!can_read_) return kErrorAccessDenied;
  char* out = static_cast<char*>(buffer);
  if (text_) return ReadText(out, size, bytes_read);

  // Binary: first what ReadLine left in the buffer, then straight from the
  // file.
  std::size_t buffered = std::min(size, buffer_len_ - buffer_pos_);
  if (buffered > 0) {
    std::memcpy(out, buffer_.get() + buffer_pos_, buffered);
    buffer_pos_ += buffered;
  }
  std::size_t got = 0;
  bool ok = ReadFull(fd_, out + buffered, size - buffered, &got);
  *bytes_read = buffered + got;
  return ok ? kSuccess : StatusFromErrno(errno);
}

bool File::ReadExact(void* buffer, std::size_t size, std::size_t* bytes_read) {
  std::size_t got = 0;
  Status status = Read(buffer, size, &got);
  if (bytes_read != nullptr) *bytes_read = got;
  return status == kSuccess && got == size;
}

bool File::ReadLine(std::string* line) {
  line->clear();
  if (fd_ < 0 || !can_read_) return false;
  bool any = false;
  for (;;) {
    if (buffer_pos_ == buffer_len_) {
      std::ptrdiff_t got = FillBuffer(0);
      if (got < 0) return false;
      if (got == 0) break;
    }
    any = true;
    const char* start = buffer_.get() + buffer_pos_;
    std::size_t left = buffer_len_ - buffer_pos_;
    const void* newline = std::memchr(start, '\n', left);
    std::size_t take = newline ? static_cast<const char*>(newline) - start : left;
    line->append(start, take);
    buffer_pos_ += take;
    if (newline) {
      ++buffer_pos_;
      // Checked on the whole line, so a "\r\n" split by a refill is found.
      if (text_ && !line->empty() && line->back() == '\r') line->pop_back();
      return true;
    }
  }
  return any;
}

Status File::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return kErrorInvalidHandle;
  if (!can_write_) return kErrorAccessDenied;
  if (Status status = DropReadBuffer(); status != kSuccess) return status;
  const char* in = static_cast<const char*>(data);
  if (!text_) return WriteAll(fd_, in, size);

  // Translate in slices so a large write needs only a bounded copy.
  constexpr std::size_t kSlice = 4096;
  std::string out;
  out.reserve(2 * kSlice);
  for (std::size_t done = 0; done < size; done += kSlice) {
    out.clear();
    std::size_t end = std::min(size, done + kSlice);
    for (std::size_t i = done; i < end; ++i) {
      if (in[i] == '\n') out += '\r';
      out += in[i];
    }
    if (Status status = WriteAll(fd_, out.data(), out.size()); status != kSuccess) return status;
  }
  return kSuccess;
}

Status File::Seek(std::int64_t offset, SeekOrigin origin, std::uint64_t* position) {
  if (fd_ < 0) return kErrorInvalidHandle;
  if (Status status = DropReadBuffer(); status != kSuccess) return status;
  int whence = origin == SeekOrigin::kBegin ? SEEK_SET : origin == SeekOrigin::kCurrent ? SEEK_CUR : SEEK_END;
  off_t moved = lseek(fd_, static_cast<off_t>(offset), whence);
  if (moved < 0) return StatusFromErrno(errno);
  if (position != nullptr) *position = static_cast<std::uint64_t>(moved);
  return kSuccess;
}

Status File::Tell(std::uint64_t* position) {
  if (fd_ < 0) return kErrorInvalidHandle;
  off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) return StatusFromErrno(errno);
  *position = static_cast<std::uint64_t>(at) - (buffer_len_ - buffer_pos_);
  return kSuccess;
}

Status File::Size(std::uint64_t* size) const {
  struct stat info;
  if (fd_ < 0) return kErrorInvalidHandle;
  if (fstat(fd_, &info) != 0) return StatusFromErrno(errno);
  *size = static_cast<std::uint64_t>(info.st_size);
  return kSuccess;
}

Status File::ModificationTime(std::int64_t* unix_ms) const {
  struct stat info;
  if (fd_ < 0) return kErrorInvalidHandle;
  if (fstat(fd_, &info) != 0) return StatusFromErrno(errno);
  *unix_ms = UnixMs(info.st_mtim);
  return kSuccess;
}

Status File::SetModificationTime(std::int64_t unix_ms) {
  if (fd_ < 0) return kErrorInvalidHandle;
  std::int64_t seconds = unix_ms / 1000;
  std::int64_t ms = unix_ms % 1000;
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(seconds), static_cast<long>(ms * 1'000'000)}};
  return futimens(fd_, times) == 0 ? kSuccess : StatusFromErrno(errno);
}

Status File::Sync() {
  if (fd_ < 0) return kErrorInvalidHandle;
  return fsync(fd_) == 0 ? kSuccess : StatusFromErrno(errno);
}

Status File::Close() {
  buffer_pos_ = buffer_len_ = 0;
  can_read_ = can_write_ = text_ = false;
  if (fd_ < 0) return kSuccess;
  // Closing the only descriptor of the open file description drops its lock.
  int fd = std::exchange(fd_, -1);
  return close(fd) == 0 ? kSuccess : StatusFromErrno(errno);
}

bool FileExists(std::string_view path) {
  std::filesystem::path host = HostPathOf(path);
  struct stat info;
  return !host.empty() && stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Status DeleteFile(std::string_view path) {
  std::filesystem::path host = HostPathOf(path);
  if (host.empty()) return kErrorPathNotFound;
  if (unlink(host.c_str()) == 0) return kSuccess;
  return errno == EISDIR ? kErrorAccessDenied : StatusFromErrno(errno);
}

Status CreateFolder(std::string_view path) {
  std::filesystem::path host = HostPathOf(path);
  if (host.empty()) return kErrorPathNotFound;
  if (mkdir(host.c_str(), kFolderMode) != 0) {
    if (errno == EEXIST) return kErrorAlreadyExists;
    if (errno == ENOENT) return kErrorPathNotFound;
    return StatusFromErrno(errno);
  }
  // mkdir drops the set-group-id bit and applies the umask; chmod sets what
  // we asked for. EPERM only means the bit cannot be ours to set here.
  if (chmod(host.c_str(), kFolderMode) != 0 && errno != EPERM) return StatusFromErrno(errno);
  return kSuccess;
}

Status AtomicReplaceFile(std::string_view path, std::string_view bytes) {
  AtomicFileWriter writer;
  Status status = writer.Open(path);
  if (status == kSuccess) status = writer.Write(bytes);
  if (status == kSuccess) status = writer.Commit();
  return status;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
    unlink(temp_.c_str());
  }
}

Status AtomicFileWriter::Open(std::string_view path) {
  Discard();
  std::filesystem::path host = HostPathOf(path);
  if (host.empty()) return kErrorPathNotFound;
  if (!host.has_filename()) return kErrorInvalidParameter;
  // A hidden name in the target's own folder, so the rename stays on one
  // file system and a folder listing does not show it as a real file.
  std::string temp = host.parent_path().string();
  temp.append("/.").append(host.filename().string()).append(".tmp-XXXXXX");
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kErrorPathNotFound : StatusFromErrno(errno);
  fd_ = fd;
  temp_ = std::move(temp);
  target_ = host.string();
  if (fchmod(fd_, kFileMode) != 0) {
    const Status status = StatusFromErrno(errno);
    Discard();
    return status;
  }
  return kSuccess;
}

Status AtomicFileWriter::Write(const void* data, std::size_t size) {
  if (fd_ < 0) return kErrorInvalidHandle;
  return WriteAll(fd_, static_cast<const char*>(data), size);
}

Status AtomicFileWriter::Commit() {
  if (fd_ < 0) return kErrorInvalidHandle;
  Status status = fsync(fd_) == 0 ? kSuccess : StatusFromErrno(errno);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && status == kSuccess) status = StatusFromErrno(errno);
  if (status == kSuccess && rename(temp_.c_str(), target_.c_str()) != 0) {
    status = errno == EISDIR ? kErrorAccessDenied : StatusFromErrno(errno);
  }
  if (status != kSuccess) {
    unlink(temp_.c_str());
    return status;
  }

  // The rename is durable only once the folder's entry is on the disk. A
  // failure here is reported although the new contents are already in place.
  const std::string folder = std::filesystem::path(target_).parent_path().string();
  const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return StatusFromErrno(errno);
  if (fsync(folder_fd) != 0) status = StatusFromErrno(errno);
  close(folder_fd);
  return status;
}

}  // namespace platform
