#include "platform/fs/prefix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/fs/drive_map.h"

namespace platform {
namespace {

constexpr const char kDefaultDriveMap[] =
    "# Drive map: <letter>: <type> <host folder>\n"
    "# Types: fixed, remote, removable, cdrom, ramdisk. A relative host folder\n"
    "# lies inside the prefix. Scans of the disks skip remote drives.\n"
    "C: fixed drive_c\n"
    "Z: remote /\n";

constexpr const char kDefaultSettings[] =
    "# Settings of this prefix, one key=value a line.\n"
    "# The emulated operating system: platform 2 is the NT line.\n"
    "os_platform=2\n"
    "os_version=5.1\n"
    "os_build=2600\n";

struct PrefixState {
  std::mutex lock;
  std::filesystem::path root;  // empty: the environment's choice
  std::optional<std::map<std::string, std::string, std::less<>>> settings;
};

PrefixState& State() {
  static PrefixState state;
  return state;
}

std::filesystem::path EnvironmentPrefix() {
  if (const char* chosen = std::getenv("RLX_PREFIX"); chosen && *chosen) return chosen;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::filesystem::path(data) / "rlx" / "prefix";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share" / "rlx" / "prefix";
}

// Sets the mode of the file or folder at `path` to change(its mode), never
// following a symbolic link (a link is left as it is, and counts as done).
// 0, or the errno of the failure.
template <class Change>
int ChangeModeNoFollow(const std::filesystem::path& path, Change change) {
  const int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat info {};
  int error = fstat(fd, &info) == 0 ? 0 : errno;
  const mode_t mode = info.st_mode & 07777;
  if (error == 0 && !S_ISLNK(info.st_mode) && change(mode) != mode) {
    // fchmod refuses an O_PATH descriptor; its name under /proc/self/fd
    // stands for the very file opened, whatever happens to `path` meanwhile.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    if (chmod(opened.c_str(), change(mode)) != 0) error = errno;
  }
  close(fd);
  return error;
}

// Whether `path` is, without following a link, a file or folder whose
// permission bits `fits` accepts: then there is nothing to make or change
// there, which one look tells (a prefix in use is nearly always whole). A
// link where a file belongs counts as done (it is never followed nor
// changed); where a folder belongs, it is left to the full check.
template <class Fits>
bool AlreadyFits(const std::filesystem::path& path, bool folder, Fits fits) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (S_ISLNK(info.st_mode)) return !folder;
  return (folder ? S_ISDIR(info.st_mode) : !S_ISDIR(info.st_mode)) && fits(info.st_mode & 07777);
}

bool MakeFolder(const std::filesystem::path& path, std::string* error) {
  if (AlreadyFits(path, true, [](mode_t mode) { return mode == kPrefixFolderMode; })) return true;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) {
    *error = "cannot create " + path.string() + ": " + ec.message();
    return false;
  }
  // Set rather than left to mkdir, whose umask would strip group write and
  // which drops the set-group-id bit. EPERM: a folder of another member of
  // the group, which its owner sets.
  const int failed = ChangeModeNoFollow(path, [](mode_t) { return kPrefixFolderMode; });
  if (failed != 0 && failed != EPERM) {
    *error = "cannot set the mode of " + path.string() + ": " + std::strerror(failed);
    return false;
  }
  return true;
}

// A prefix made by an older build left its files open to every local
// user: they lose the other users' bits, the per-user hive the group's.
void NarrowOlderModes(const std::filesystem::path& root) {
  // Each file is looked at first: one that is narrow already (any file a
  // current build made) is left alone.
  auto narrow = [](const std::filesystem::path& path, mode_t keep) {
    if (!AlreadyFits(path, false, [keep](mode_t mode) { return (mode & keep) == mode; }))
      NarrowMode(path, keep);
  };
  for (const char* file : {"dosdevices", "settings"}) narrow(root / file, kKeepGroupAccess);
  for (const std::string folder : {"registry", "run", "dev", "pipe"}) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root / folder, ec), end; !ec && it != end; it.increment(ec)) {
      const bool per_user =
          folder == "registry" && it->path().filename().string().starts_with(kPerUserHivePrefix);
      narrow(it->path(), per_user ? kKeepOwnerAccess : kKeepGroupAccess);
    }
  }
}

bool WriteIfMissing(const std::filesystem::path& path, std::string_view text, std::string* error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrefixFileMode);
  if (fd < 0) {
    if (errno == EEXIST) return true;
    *error = "cannot create " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  fchmod(fd, kPrefixFileMode);
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = (fsync(fd) == 0) && ok;
  ok = (close(fd) == 0) && ok;
  if (!ok) *error = "cannot write " + path.string() + ": " + std::strerror(errno);
  return ok;
}

std::map<std::string, std::string, std::less<>> ReadSettings(const std::filesystem::path& file) {
  std::map<std::string, std::string, std::less<>> settings;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    settings[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return settings;
}

}  // namespace

bool NarrowMode(const std::filesystem::path& path, mode_t keep) {
  return ChangeModeNoFollow(path, [keep](mode_t mode) { return mode & keep; }) == 0;
}

std::filesystem::path PrefixRoot() {
  PrefixState& state = State();
  std::lock_guard guard(state.lock);
  return state.root.empty() ? EnvironmentPrefix() : state.root;
}

void SetPrefixRoot(const std::filesystem::path& root) {
  PrefixState& state = State();
  {
    std::lock_guard guard(state.lock);
    state.root = root;
    state.settings.reset();
  }
  // Outside our lock: the drive map takes its own lock and reads PrefixRoot.
  ReloadDriveMap();
}

std::filesystem::path PrefixPath(PrefixFolder folder) {
  std::filesystem::path root = PrefixRoot();
  switch (folder) {
    case PrefixFolder::kRoot: return root;
    case PrefixFolder::kRegistry: return root / "registry";
    case PrefixFolder::kDriveC: return root / "drive_c";
    case PrefixFolder::kDev: return root / "dev";
    case PrefixFolder::kPipe: return root / "pipe";
    case PrefixFolder::kRun: return root / "run";
  }
  return root;
}

bool EnsurePrefix(const std::filesystem::path& root, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  // The links on the way to the root are the user's own choice and are
  // followed; inside the prefix, where every member of the group can
  // write, none is.
  const std::filesystem::path base = ec ? root : std::filesystem::canonical(root, ec);
  if (ec) {
    *error = "cannot create " + root.string() + ": " + ec.message();
    return false;
  }
  for (const char* folder : {"", "registry", "drive_c", "drive_c/Windows", "drive_c/Windows/System32",
                             "drive_c/Program Files", "dev", "pipe", "run"}) {
    if (!MakeFolder(*folder ? base / folder : base, error)) return false;
  }
  NarrowOlderModes(base);
  return WriteIfMissing(base / "dosdevices", kDefaultDriveMap, error) &&
         WriteIfMissing(base / "settings", kDefaultSettings, error);
}

std::string PrefixSetting(std::string_view key, std::string_view fallback) {
  std::filesystem::path file = PrefixPath(PrefixFolder::kRoot) / "settings";
  PrefixState& state = State();
  std::lock_guard guard(state.lock);
  if (!state.settings) state.settings = ReadSettings(file);
  auto found = state.settings->find(key);
  return found == state.settings->end() ? std::string(fallback) : found->second;
}

void ReloadPrefixSettings() {
  PrefixState& state = State();
  std::lock_guard guard(state.lock);
  state.settings.reset();
}

}  // namespace platform
