// A depth-first walk of a folder tree for the scans of program folders:
// every file of the tree is handed to the caller in the order a recursive
// listing would meet it (a sub-folder is walked where it appears among its
// parent's entries, before the entries after it). The walk keeps its own
// stack, so a deep tree cannot overflow the thread's stack; it never
// follows a symbolic link, never enters a folder on another file system
// than the root's (no mount point is crossed), skips a folder it cannot
// list, and checks the caller's stop flag between entries.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/fs/dir_list.h"

namespace platform {

// Where walks read folders from: ListFolder and FolderDevice unless a test
// puts its own in place with ScopedFolderSource.
struct FolderSource {
  std::function<Status(std::string_view, std::vector<DirEntry>*)> list = ListFolder;
  std::function<Status(std::string_view, std::uint64_t*)> device = FolderDevice;
};

// The source walks use now. Set before a walk starts, not during one.
const FolderSource& CurrentFolderSource();

// Puts `source` in place for its lifetime (tests).
class ScopedFolderSource {
 public:
  explicit ScopedFolderSource(FolderSource source);
  ~ScopedFolderSource();
  ScopedFolderSource(const ScopedFolderSource&) = delete;
  ScopedFolderSource& operator=(const ScopedFolderSource&) = delete;

 private:
  FolderSource previous_;
};

struct FolderVisitor {
  // A folder (Windows or host form as the root was given, ending with the
  // root's separator) is about to be listed. May be empty.
  std::function<void(const std::string& folder)> on_folder;
  // A regular file `name` in `folder`. May be empty.
  std::function<void(const std::string& folder, std::string_view name)> on_file;
  // Whether the sub-folder `folder` is to be walked (after the walk's own
  // checks). Empty: every one.
  std::function<bool(const std::string& folder)> enter;
};

// Walks the tree under `root`, which ends with "\" or "/" (that character
// joins sub-folder names). Returns at once when the root cannot be read or
// `stop` is set; otherwise when every folder is walked or `stop` is seen.
void WalkFolders(const std::string& root, const std::atomic<bool>& stop, const FolderVisitor& visitor);

}  // namespace platform
