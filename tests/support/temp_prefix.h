// A fresh prefix in a temporary folder for the lifetime of one test. The
// process is pointed at it while the object lives and the folder is removed
// afterwards.
#pragma once

#include <filesystem>

namespace rlx_test {

class ScopedTempPrefix {
 public:
  ScopedTempPrefix();
  ~ScopedTempPrefix();
  ScopedTempPrefix(const ScopedTempPrefix&) = delete;
  ScopedTempPrefix& operator=(const ScopedTempPrefix&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // <prefix>/drive_c, the host folder of C:.
  std::filesystem::path drive_c() const { return root_ / "drive_c"; }

 private:
  std::filesystem::path root_;
};

// A new empty temporary folder (not a prefix), removed by the destructor.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace rlx_test
