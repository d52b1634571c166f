// A full disk for the registry's hives, without a full file system:
// SQLite's default VFS wrapped so that, while switched on, every write
// fails with SQLITE_FULL (what the unix VFS answers for ENOSPC). It is the
// default VFS while the object lives, so a hive opened meanwhile (a fresh
// prefix's) writes through it. One at a time per process.
#pragma once

namespace rlx_test {

class ScopedFullDiskVfs {
 public:
  ScopedFullDiskVfs();
  ~ScopedFullDiskVfs();
  ScopedFullDiskVfs(const ScopedFullDiskVfs&) = delete;
  ScopedFullDiskVfs& operator=(const ScopedFullDiskVfs&) = delete;

  // While true, every write of a file opened through the VFS fails.
  void SetFull(bool full);
};

}  // namespace rlx_test
