// Small icons for programs, by path. A host program (a Windows-form path on
// the drive of the host's root, or a host path) shows the icon of the
// desktop entry whose Exec names it, else the theme's generic executable
// icon; a program inside the prefix shows the generic program icon. UI
// thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/ui/image_list.h"

namespace platform::ui {

// The generic icons (icon-theme names).
inline constexpr char kGenericExecutableIcon[] = "application-x-executable";
inline constexpr char kGenericProgramIcon[] = "application-x-executable";

// The image source (see image_list.h) of the icon for the program at
// `path`. The desktop entries are read once, on first use, and each path's
// answer is kept for the process.
std::string ProgramIconSource(std::string_view path);

// One list's icons: each program's icon is added to the list's images once
// and found again by path, compared without regard to ASCII case.
class ProgramIcons {
 public:
  explicit ProgramIcons(ImageList& images) : images_(images) {}
  // The image index of the icon for `path`, adding it on first use.
  int IconIndex(std::string_view path);

 private:
  ImageList& images_;
  std::map<std::string, int> by_path_;   // folded path -> image index
  std::map<std::string, int> by_source_;  // image source -> image index
};

}  // namespace platform::ui
