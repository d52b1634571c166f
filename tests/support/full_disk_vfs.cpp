/*
 * Registers a copy of SQLite's default VFS whose Open gives each file a method table with Write in
 * place of xWrite. Write fails while disk_full is set, else it finds the original table through
 * wrapped and calls that.
 */
#include "tests/support/full_disk_vfs.h"

#include <sqlite3.h>

#include <atomic>

namespace rlx_test {
namespace {

// The default VFS gives main databases and their logs different method
// tables: each gets a copy whose xWrite can fail, the rest as it was.
struct WrappedMethods {
  const sqlite3_io_methods* real = nullptr;
  sqlite3_io_methods copy{};
};

sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs full_disk_vfs{};
WrappedMethods wrapped[4];
std::atomic<bool> disk_full = false;

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  if (disk_full) return SQLITE_FULL;
  for (const WrappedMethods& methods : wrapped) {
    if (file->pMethods == &methods.copy) return methods.real->xWrite(file, data, amount, offset);
  }
  return SQLITE_IOERR_WRITE;
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  const int code = real_vfs->xOpen(real_vfs, name, file, flags, out_flags);
  if (code != SQLITE_OK || file->pMethods == nullptr) return code;
  for (WrappedMethods& methods : wrapped) {
    // The first file with a given method table claims the first free slot; later files with the
    // same table stop at that slot.
    if (methods.real == nullptr) {
      methods.real = file->pMethods;
      methods.copy = *file->pMethods;
      methods.copy.xWrite = &Write;
    }
    if (methods.real == file->pMethods) {
      file->pMethods = &methods.copy;
      break;
    }
  }
  return code;
}

}  // namespace

ScopedFullDiskVfs::ScopedFullDiskVfs() {
  // Looked up before the wrapper is registered: afterwards the default would be the wrapper
  // itself, and Open would call itself without end.
  if (real_vfs == nullptr) real_vfs = sqlite3_vfs_find(nullptr);
  full_disk_vfs = *real_vfs;
  full_disk_vfs.zName = "rlx-full-disk";
  full_disk_vfs.xOpen = &Open;
  sqlite3_vfs_register(&full_disk_vfs, 1);
}

ScopedFullDiskVfs::~ScopedFullDiskVfs() {
  disk_full = false;
  sqlite3_vfs_unregister(&full_disk_vfs);
  sqlite3_vfs_register(real_vfs, 1);
}

void ScopedFullDiskVfs::SetFull(bool full) { disk_full = full; }

}  // namespace rlx_test
