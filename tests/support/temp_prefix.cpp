/*
 * Makes uniquely named temporary folders and deletes them with their owners; the prefix kind also
 * sets one process-wide root, so two alive together would overwrite each other's.
 */
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <system_error>

#include "platform/fs/prefix.h"

namespace rlx_test {
namespace {

std::filesystem::path MakeTempFolder(const char* stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + ".XXXXXX";
  // mkdtemp fills in the X's in place, so it needs this writable buffer, and the result points
  // into it.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
    return {};
  }
  return made;
}

void RemoveTree(const std::filesystem::path& path) {
  // Empty when mkdtemp failed, so there is nothing to remove.
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

ScopedTempPrefix::ScopedTempPrefix() : root_(MakeTempFolder("rlx-prefix")) {
  std::string error;
  if (!platform::EnsurePrefix(root_, &error)) ADD_FAILURE() << "EnsurePrefix: " << error;
  platform::SetPrefixRoot(root_);
}

ScopedTempPrefix::~ScopedTempPrefix() {
  // Cleared first, so the root does not name a deleted folder.
  platform::SetPrefixRoot({});
  RemoveTree(root_);
}

ScopedTempDir::ScopedTempDir() : path_(MakeTempFolder("rlx-test")) {}

ScopedTempDir::~ScopedTempDir() { RemoveTree(path_); }

}  // namespace rlx_test
