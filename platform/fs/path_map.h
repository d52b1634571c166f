// Mapping between Windows-form paths and host paths through the drive map
// of the current prefix. "C:\Program Files\App" lies in <prefix>/drive_c;
// "Z:\usr\bin\curl" is the host's /usr/bin/curl.
//
// Windows compares names without regard to case, so each component of a
// Windows-form path is looked up in its folder ignoring ASCII case and the
// host path uses the case found on disk. All functions are thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/status.h"

namespace platform {

struct MappedPath {
  // kSuccess, kErrorPathNotFound for a drive the map does not list, or
  // kErrorInvalidParameter for text that is not a drive path.
  Status status = kSuccess;
  std::filesystem::path host;  // set on success
  bool exists = false;         // every component was found on disk
};

// Maps a Windows-form path ("X:\a\b", "X:/a/b" or the bare "X:") to a host
// path. Components that exist come back in their on-disk case; from the
// first missing one on, components are kept as written, so the result can
// name a file that is about to be created. "." and ".." are resolved
// lexically before any lookup and never climb above the drive's root.
// Each existing component costs one lstat, plus a scan of its folder
// only when the exact spelling is not there.
MappedPath MapToHost(std::string_view windows_path);

// The Windows-form path of an absolute host path: the drive whose host
// folder is the longest leading part of the (lexically normalised) path
// wins, Z: catching everything under "/". Uppercase letter, "\" separators;
// the root of a drive is "X:\". Nothing for a relative path or when no
// drive covers the path. No disk access.
std::optional<std::string> MapToWindows(const std::filesystem::path& host_path);

// The host path for a path in either form: a Windows-form path is mapped
// with MapToHost, an absolute host path ("/...") is returned as it is.
// Empty for anything else (relative paths, unknown drives). Every file
// function of the platform accepts paths through this one function.
std::filesystem::path HostPathOf(std::string_view path);

// The long form of a Windows-form path: every component in its on-disk
// case and "." / ".." resolved. kErrorFileNotFound when a component does
// not exist; the MapToHost statuses otherwise. `long_path` is written only
// on success.
Status LongPathName(std::string_view windows_path, std::string* long_path);

// LongPathName for many paths in a row (the program paths of a rule list,
// most of them in a few folders), sharing what it learns of the disk: each
// host path is looked at once, and a folder is read at most once, when a
// name's exact spelling is not there; from then on the folder's names
// answer for it. It answers as the disk was when it looked, so keep one
// for one pass over a list. Not thread-safe.
class LongPathNames {
 public:
  LongPathNames();
  ~LongPathNames();
  LongPathNames(const LongPathNames&) = delete;
  LongPathNames& operator=(const LongPathNames&) = delete;

  // As LongPathName.
  Status Find(std::string_view windows_path, std::string* long_path);

 private:
  class Disk;
  std::unique_ptr<Disk> disk_;
};

// The Windows folder and the system folder of the prefix, in Windows form
// ("C:\Windows" and "C:\Windows\System32").
std::string WindowsFolder();
std::string SystemFolder();

}  // namespace platform
