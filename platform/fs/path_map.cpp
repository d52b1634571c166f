#include "platform/fs/path_map.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fs/drive_map.h"
#include "platform/fs/win_path.h"

namespace platform {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The on-disk name in `folder` that equals `name` without regard to ASCII
// case. When several do ("App" and "APP" on a case-sensitive disk), the
// first in byte order wins so the answer does not depend on the order in
// which the folder lists them.
std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (!EqualIgnoringAsciiCase(candidate, name)) continue;
    if (!found || candidate < *found) found = std::string(candidate);
  }
  closedir(dir);
  return found;
}

struct Resolved {
  Status status = kSuccess;
  char letter = 0;
  std::string host;  // made a path object only by those that want one
  std::vector<std::string> components;  // on-disk case where found
  bool exists = false;
};

// What Resolve asks of the disk, asked of it each time.
struct DirectDisk {
  bool Exists(const std::string& path) { return EntryExists(path); }
  std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name) {
    return platform::FindIgnoringCase(folder, name);
  }
};

template <class Disk>
Resolved Resolve(std::string_view windows_path, Disk& disk) {
  Resolved result;
  bool bare_drive = windows_path.size() == 2 && windows_path[1] == ':';
  if (!bare_drive && !IsDriveAbsolute(windows_path)) {
    result.status = kErrorInvalidParameter;
    return result;
  }
  std::optional<Drive> drive = FindDrive(windows_path[0]);
  if (!drive) {
    result.status = kErrorPathNotFound;
    return result;
  }
  result.letter = drive->letter;

  // "." and ".." are settled on the text first, as the host platform does,
  // so "C:\..\..\etc" stays on C: however many levels it tries to climb.
  std::vector<std::string_view> parts;
  std::string_view rest = windows_path.substr(2);
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsWinSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    if (part.find('\0') != std::string_view::npos) {
      result.status = kErrorInvalidParameter;
      return result;
    }
    parts.push_back(part);
  }

  // The host path grows as text, a component at a time (a path object
  // would parse itself again at each step).
  std::string& host = result.host;
  host = drive->host_root.native();
  result.exists = disk.Exists(host);
  for (std::string_view part : parts) {
    std::string name(part);
    const std::size_t folder_size = host.size();
    if (host.empty() || host.back() != '/') host += '/';
    const std::size_t name_at = host.size();
    host += name;
    // The exact spelling is the common case and costs one lstat; only a
    // miss pays for reading the folder.
    if (result.exists && !disk.Exists(host)) {
      std::optional<std::string> on_disk = disk.FindIgnoringCase(host.substr(0, folder_size), name);
      if (on_disk) {
        host.replace(name_at, std::string::npos, *on_disk);
        name = std::move(*on_disk);
      } else {
        result.exists = false;
      }
    }
    result.components.push_back(std::move(name));
  }
  return result;
}

Resolved Resolve(std::string_view windows_path) {
  DirectDisk disk;
  return Resolve(windows_path, disk);
}

// The long form of a resolved path, when it exists.
Status LongPathOf(const Resolved& resolved, std::string* long_path) {
  if (resolved.status != kSuccess) return resolved.status;
  if (!resolved.exists) return kErrorFileNotFound;
  std::string text{resolved.letter, ':', '\\'};
  for (size_t i = 0; i < resolved.components.size(); ++i) {
    if (i > 0) text += '\\';
    text += resolved.components[i];
  }
  *long_path = std::move(text);
  return kSuccess;
}

}  // namespace

// The disk as LongPathNames remembers it: each host path looked at once,
// each folder listed once, when a name's exact spelling is not there.
// From then on its listing answers for the names of that folder, the
// exact spelling too (a folder of many programs that do not exist costs
// one read, not an lstat each).
class LongPathNames::Disk {
 public:
  bool Exists(const std::string& path) {
    auto [at, added] = exists_.try_emplace(path, false);
    if (added) {
      const std::size_t slash = path.rfind('/');
      const Listing* listing =
          slash == std::string::npos ? nullptr : Listed(slash == 0 ? std::string("/") : path.substr(0, slash));
      at->second = listing != nullptr ? listing->names.contains(path.substr(slash + 1)) : EntryExists(path);
    }
    return at->second;
  }
  std::optional<std::string> FindIgnoringCase(const std::string& folder, std::string_view name) {
    auto [at, added] = listings_.try_emplace(folder);
    if (added) at->second = List(folder);
    if (!at->second) return std::nullopt;
    auto found = at->second->by_fold.find(Fold(name));
    if (found == at->second->by_fold.end()) return std::nullopt;
    return found->second;
  }

 private:
  struct Listing {
    std::unordered_set<std::string> names;
    // By folded spelling, the first in byte order of the names that fold
    // alike.
    std::unordered_map<std::string, std::string> by_fold;
  };
  static std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = AsciiLower(c);
    return folded;
  }
  // The folder's names; nothing when it cannot be read.
  static std::optional<Listing> List(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return std::nullopt;
    Listing listing;
    while (const dirent* entry = readdir(dir)) {
      std::string_view candidate = entry->d_name;
      listing.names.emplace(candidate);
      auto [at, added] = listing.by_fold.try_emplace(Fold(candidate), candidate);
      if (!added && candidate < at->second) at->second = std::string(candidate);
    }
    closedir(dir);
    return listing;
  }
  // The listing of `folder` when it was read already.
  const Listing* Listed(const std::string& folder) const {
    auto at = listings_.find(folder);
    return at != listings_.end() && at->second ? &*at->second : nullptr;
  }

  std::unordered_map<std::string, bool> exists_;
  std::unordered_map<std::string, std::optional<Listing>> listings_;
};

LongPathNames::LongPathNames() : disk_(std::make_unique<Disk>()) {}

LongPathNames::~LongPathNames() = default;

Status LongPathNames::Find(std::string_view windows_path, std::string* long_path) {
  return LongPathOf(Resolve(windows_path, *disk_), long_path);
}

namespace {

std::filesystem::path WithoutTrailingSeparator(std::filesystem::path path) {
  if (path.has_relative_path() && !path.has_filename()) return path.parent_path();
  return path;
}

}  // namespace

MappedPath MapToHost(std::string_view windows_path) {
  Resolved resolved = Resolve(windows_path);
  MappedPath mapped;
  mapped.status = resolved.status;
  if (resolved.status != kSuccess) return mapped;
  mapped.host = std::move(resolved.host);
  mapped.exists = resolved.exists;
  return mapped;
}

std::optional<std::string> MapToWindows(const std::filesystem::path& host_path) {
  if (!host_path.is_absolute()) return std::nullopt;
  std::filesystem::path normal = WithoutTrailingSeparator(host_path.lexically_normal());

  const Drive* best = nullptr;
  std::ptrdiff_t best_depth = -1;
  std::vector<Drive> drives = ListDrives();
  for (const Drive& drive : drives) {
    auto root_it = drive.host_root.begin();
    auto path_it = normal.begin();
    std::ptrdiff_t depth = 0;
    while (root_it != drive.host_root.end() && path_it != normal.end() && *root_it == *path_it) {
      ++root_it;
      ++path_it;
      ++depth;
    }
    // Strictly longer only: on a tie the lower letter, listed first, stays.
    if (root_it == drive.host_root.end() && depth > best_depth) {
      best = &drive;
      best_depth = depth;
    }
  }
  if (best == nullptr) return std::nullopt;

  std::string windows{best->letter, ':', '\\'};
  auto it = normal.begin();
  std::advance(it, best_depth);
  bool first = true;
  for (; it != normal.end(); ++it) {
    if (!first) windows += '\\';
    windows += it->native();
    first = false;
  }
  return windows;
}

std::filesystem::path HostPathOf(std::string_view path) {
  if (!path.empty() && path[0] == '/') return std::filesystem::path(path);
  MappedPath mapped = MapToHost(path);
  return mapped.status == kSuccess ? std::move(mapped.host) : std::filesystem::path();
}

Status LongPathName(std::string_view windows_path, std::string* long_path) {
  return LongPathOf(Resolve(windows_path), long_path);
}

std::string WindowsFolder() { return "C:\\Windows"; }

std::string SystemFolder() { return "C:\\Windows\\System32"; }

}  // namespace platform
