// Temporary files of one user: created new and private, and removed when
// their owner is done with them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/status.h"

namespace platform {

// The user's temporary folder: $TMPDIR when it names an absolute path,
// otherwise /tmp.
std::filesystem::path UserTempFolder();

// A new empty file in UserTempFolder(), named `prefix` plus six random
// characters, created by mkstemp with mode 0600 (readable and writable by
// its owner alone), so no other user can read it, replace it or have it
// created for them beforehand. The destructor deletes the file. One thread
// at a time per object.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the file (deleting any file this object made before).
  // kSuccess, or the status of the host error.
  Status Create(std::string_view prefix);

  // Deletes the file now; harmless when there is none.
  void Remove();

  // The host path of the file; empty before Create and after Remove.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace platform
