// Helpers for Windows-form paths ("C:\Program Files\App\app.exe") as the
// system's records hold them. Pure text operations: nothing here touches
// the disk. Both "\" and "/" count as separators.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A path split at its last separator. Both parts view the text passed to
// SplitWinPath, which must outlive them.
struct WinPathParts {
  std::string_view folder;  // everything before the last separator ("C:\App" of "C:\App\a.exe")
  std::string_view name;    // everything after it; the whole path when there is no separator
};

// Splits `path` at its last "\" or "/"; the separator belongs to neither
// part ("C:\a.exe" gives "C:" and "a.exe").
WinPathParts SplitWinPath(std::string_view path);

// `folder` and `name` with exactly one "\" between them, whatever separators
// either side already has. An empty folder gives `name` unchanged.
std::string JoinWinPath(std::string_view folder, std::string_view name);

// The last component of `path` (the name part of SplitWinPath).
std::string_view WinFileName(std::string_view path);

// True for "X:\..." and "X:/..." with X an ASCII letter.
bool IsDriveAbsolute(std::string_view path);

// True for "\" and "/".
constexpr bool IsWinSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace platform
