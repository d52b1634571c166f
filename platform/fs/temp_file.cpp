/*
 * Makes a private temporary file through mkstemp and ties its life to a TempFile, which holds just
 * the path. Creating again, calling Remove or destroying the object unlinks the file.
 */
#include "platform/fs/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/base/status.h"

namespace platform {

std::filesystem::path UserTempFolder() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && dir[0] == '/') return dir;
  return "/tmp";
}

TempFile::~TempFile() { Remove(); }

Status TempFile::Create(std::string_view prefix) {
  Remove();
  const std::string pattern = (UserTempFolder() / (std::string(prefix) + "XXXXXX")).string();
  // mkstemp overwrites the six X characters in place, so it needs a writable, null-terminated
  // copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp creates the file with O_EXCL and mode 0600 whatever the umask.
  const int fd = mkstemp(name.data());
  if (fd < 0) return StatusFromErrno(errno);
  close(fd);
  path_ = name.data();
  return kSuccess;
}

void TempFile::Remove() {
  if (path_.empty()) return;
  unlink(path_.c_str());
  path_.clear();
}

}  // namespace platform
