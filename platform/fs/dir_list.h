// Listing one folder without following symbolic links, for the scans of
// program folders: a link is reported as a link, never as what it points
// to, so a scan cannot be led out of the folder it was asked to read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"

namespace platform {

enum class EntryKind { kFile, kDirectory, kSymlink, kOther };

struct DirEntry {
  std::string name;  // the on-disk name, no folder part
  EntryKind kind = EntryKind::kOther;
  std::uint64_t size = 0;        // bytes for a regular file, 0 for anything else
  std::int64_t modified_ms = 0;  // modification time, milliseconds since 1970-01-01 UTC
  std::uint64_t device = 0;      // the file system it lies on (st_dev; a mount point has its mount's)
};

// Replaces *entries with the entries of the folder `path` (Windows or host
// form, see HostPathOf), "." and ".." left out, in byte order of their
// names. The folder itself must not be a symbolic link: it is opened with
// O_NOFOLLOW, and a link fails with kErrorAccessDenied. Other failures:
// kErrorPathNotFound when the path is not a folder or cannot be mapped,
// kErrorFileNotFound when it does not exist. An entry removed while the
// folder is being read is left out. Thread-safe.
Status ListFolder(std::string_view path, std::vector<DirEntry>* entries);

// *device := the file system the folder `path` lies on (st_dev), the
// folder itself not followed when it is a link. Same failures as ListFolder.
Status FolderDevice(std::string_view path, std::uint64_t* device);

}  // namespace platform
