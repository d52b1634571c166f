/*
 * Makes the process's scratch folder, sets it as the platform's prefix and writes input files; the
 * static path behind Root() is the shared state, and while it is empty the folder has not been
 * made.
 */
#include "fuzz/support/fuzz_prefix.h"

#include <stdlib.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/fs/file.h"
#include "platform/fs/prefix.h"

namespace rlx_fuzz {
namespace {

std::filesystem::path TempBase() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

std::filesystem::path& Root() {
  static std::filesystem::path root;
  return root;
}

void RemoveRoot() {
  std::error_code ignored;
  if (!Root().empty()) std::filesystem::remove_all(Root(), ignored);
}

}  // namespace

const std::filesystem::path& FuzzPrefix() {
  if (!Root().empty()) return Root();
  std::string pattern = (TempBase() / "rlx-fuzz").string() + ".XXXXXX";
  // mkdtemp replaces the six X's in place, so the pattern must be a writable string.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    abort();
  }
  Root() = pattern;
  std::string error;
  if (!platform::EnsurePrefix(Root(), &error)) {
    std::fprintf(stderr, "EnsurePrefix: %s\n", error.c_str());
    abort();
  }
  platform::SetPrefixRoot(Root());
  // Root()'s static was constructed before this registration, so at exit RemoveRoot runs before
  // that path is destroyed.
  atexit(RemoveRoot);
  return Root();
}

void WriteInputFile(const std::string& path, const void* data, std::size_t size) {
  platform::File file;
  if (file.Open(path, platform::OpenMode::kCreateAlways) != platform::kSuccess ||
      file.Write(data, size) != platform::kSuccess || file.Close() != platform::kSuccess)
    abort();
}

}  // namespace rlx_fuzz
