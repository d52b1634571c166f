/*
 * Splits, joins and tests Windows-form paths as plain text. Split results are views into the
 * caller's string, while joining builds a new one.
 */
#include "platform/fs/win_path.h"

namespace platform {

WinPathParts SplitWinPath(std::string_view path) {
  size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return {{}, path};
  return {path.substr(0, last), path.substr(last + 1)};
}

std::string JoinWinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  while (!folder.empty() && IsWinSeparator(folder.back())) folder.remove_suffix(1);
  while (!name.empty() && IsWinSeparator(name.front())) name.remove_prefix(1);
  // With both sides trimmed, "C:\" and "\a.exe" give "C:\a.exe"; a folder of separators alone
  // trims to nothing, so "\" and "a" give "\a".
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined.append(folder).append(1, '\\').append(name);
  return joined;
}

std::string_view WinFileName(std::string_view path) { return SplitWinPath(path).name; }

bool IsDriveAbsolute(std::string_view path) {
  if (path.size() < 3 || path[1] != ':' || !IsWinSeparator(path[2])) return false;
  char letter = path[0];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

}  // namespace platform
