// Small icons for programs, by path. A host program (a Windows-form path on
// the drive of the host's root, or a host path) shows the icon of the
// desktop entry whose Exec names it, else the theme's generic executable
// icon; a program inside the prefix shows the generic program icon. UI
// thread only.
#pragma once

#include <map>
#include <optional>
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

// Program icons in pages. A page shows a program's icon through its host's
// res: scheme, by an id the host issued: it asks for
// "program-icons/<id>.png" beside itself, and the host answers with the
// icon drawn as a PNG. Ids are decimal numbers issued by this process, one
// per icon source. Any other name in that folder, or an id never issued,
// is answered with nothing, so nothing a page sends can make the host read
// another image or file; and no resource of the program is ever looked up
// there.
inline constexpr char kPageIconFolder[] = "program-icons/";
// The pixels an icon is drawn with for a page: twice the 40 CSS pixels the
// pages show it at, so it stays sharp on a monitor of scale 2.
inline constexpr int kPageIconSize = 80;

// The id under which pages show `source` (an image source, image_list.h),
// issuing one on first use; "" for an empty source.
std::string PageIconId(const std::string& source);
// The id of the icon for the program at `path` (ProgramIconSource); "" when
// the program has only the generic icon, for which a page shows its own
// picture.
std::string ProgramIconId(std::string_view path);
// True for a resource name in the folder of page icons, compared without
// regard to ASCII case, whatever follows.
bool IsPageIconName(std::string_view name);
// The image source issued under `name`, which must be exactly
// "program-icons/<id>.png" (in that case) with an id issued before;
// nullopt otherwise.
std::optional<std::string> IssuedPageIcon(std::string_view name);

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
