#include "platform/fs/drive_map.h"

#include <array>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/fs/prefix.h"

namespace platform {
namespace {

struct TypeName {
  std::string_view name;
  DriveType type;
};

constexpr std::array<TypeName, 5> kTypeNames = {{
    {"fixed", DriveType::kFixed},
    {"remote", DriveType::kRemote},
    {"removable", DriveType::kRemovable},
    {"cdrom", DriveType::kCdrom},
    {"ramdisk", DriveType::kRamdisk},
}};

using DriveTable = std::array<std::optional<Drive>, 26>;

struct DriveMapCache {
  std::mutex lock;
  bool loaded = false;
  std::filesystem::path root;  // the prefix the table was read from
  DriveTable drives;
};

DriveMapCache& Cache() {
  static DriveMapCache cache;
  return cache;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

int LetterIndex(char letter) {
  char lower = AsciiLower(letter);
  return (lower >= 'a' && lower <= 'z') ? lower - 'a' : -1;
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::optional<DriveType> ParseType(std::string_view word) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.name.size() != word.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size() && same; ++i) same = AsciiLower(word[i]) == entry.name[i];
    if (same) return entry.type;
  }
  return std::nullopt;
}

// One "<letter>: <type> <host folder>" line; nothing for anything else, so a
// bad line costs only itself.
std::optional<Drive> ParseLine(std::string_view line, const std::filesystem::path& prefix_root) {
  line = Trim(line);
  if (line.size() < 2 || line[1] != ':' || LetterIndex(line[0]) < 0) return std::nullopt;
  std::string_view rest = line.substr(2);
  if (rest.empty() || (rest[0] != ' ' && rest[0] != '\t')) return std::nullopt;
  rest = Trim(rest);
  size_t blank = rest.find_first_of(" \t");
  if (blank == std::string_view::npos) return std::nullopt;
  std::optional<DriveType> type = ParseType(rest.substr(0, blank));
  std::string_view folder = Trim(rest.substr(blank));
  if (!type || folder.empty()) return std::nullopt;

  std::filesystem::path host(folder);
  if (host.is_relative()) host = prefix_root / host;
  host = host.lexically_normal();
  // "a/b/" normalises to "a/b/" with an empty last element; drop it so that
  // prefix comparisons work component by component.
  if (host.has_relative_path() && !host.has_filename()) host = host.parent_path();
  return Drive{static_cast<char>('A' + LetterIndex(line[0])), *type, host};
}

DriveTable ReadDriveMap(const std::filesystem::path& prefix_root) {
  DriveTable drives;
  std::ifstream in(prefix_root / "dosdevices");
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    // A later line for the same letter replaces the earlier one.
    if (std::optional<Drive> drive = ParseLine(text, prefix_root)) drives[drive->letter - 'A'] = drive;
  }
  return drives;
}

// Runs `use` on the table of the current prefix under the cache lock. The
// prefix root is read before the lock is taken, so this lock never nests
// inside the prefix's own.
template <typename Use>
auto WithDrives(Use use) {
  std::filesystem::path root = PrefixRoot();
  DriveMapCache& cache = Cache();
  std::lock_guard guard(cache.lock);
  if (!cache.loaded || cache.root != root) {
    cache.drives = ReadDriveMap(root);
    cache.root = root;
    cache.loaded = true;
  }
  return use(cache.drives);
}

}  // namespace

std::optional<Drive> FindDrive(char letter) {
  int index = LetterIndex(letter);
  if (index < 0) return std::nullopt;
  return WithDrives([index](const DriveTable& drives) { return drives[index]; });
}

std::vector<Drive> ListDrives() {
  return WithDrives([](const DriveTable& drives) {
    std::vector<Drive> list;
    for (const std::optional<Drive>& drive : drives) {
      if (drive) list.push_back(*drive);
    }
    return list;
  });
}

DriveType GetDriveType(char letter) {
  std::optional<Drive> drive = FindDrive(letter);
  return drive ? drive->type : DriveType::kNoRootDir;
}

void ReloadDriveMap() {
  DriveMapCache& cache = Cache();
  std::lock_guard guard(cache.lock);
  cache.loaded = false;
  cache.drives = {};
}

}  // namespace platform
