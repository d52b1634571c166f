// Opening and mapping a hive's shared commit counter, and counting a
// commit. Thread rules in change_counter.h.
#include "platform/registry/change_counter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free,
              "the counter is shared between processes, so it must be lock-free");

}  // namespace

ChangeCounter::~ChangeCounter() {
  if (counter_ != nullptr) munmap(counter_, sizeof(std::uint64_t));
}

Status ChangeCounter::Open(const std::filesystem::path& file, mode_t mode) {
  int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd >= 0) {
    fchmod(fd, mode);  // whatever the umask
  } else if (errno == EEXIST) {
    fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0) {
    int error = errno;
    std::fprintf(stderr, "registry: cannot open %s: %s\n", file.c_str(), std::strerror(error));
    return StatusFromErrno(error);
  }
  // Growing a short file never loses a count: ftruncate only extends with
  // zeros, and every process that opens it extends it to the same size.
  struct stat info {};
  bool ok = fstat(fd, &info) == 0 && (info.st_size >= static_cast<off_t>(sizeof(std::uint64_t)) ||
                                      ftruncate(fd, sizeof(std::uint64_t)) == 0);
  void* mapped =
      ok ? mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  int error = errno;
  close(fd);
  if (mapped == MAP_FAILED) {
    std::fprintf(stderr, "registry: cannot map %s: %s\n", file.c_str(), std::strerror(error));
    return StatusFromErrno(error);
  }
  counter_ = static_cast<std::uint64_t*>(mapped);
  return kSuccess;
}

std::uint64_t ChangeCounter::Increment() {
  return std::atomic_ref<std::uint64_t>(*counter_).fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace platform
