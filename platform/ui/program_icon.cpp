/*
 * Finds the icon source for a program path and hands it out either as an index into an image list
 * or as a decimal id for pages. ProgramIconSource makes the choice for both: paths off the host
 * drive get the generic icon at once, others are matched by canonical path against the desktop
 * entries. PageIconId issues ids and IssuedPageIcon turns a resource name back into its source,
 * both through one shared table. The process-wide caches have no lock and rely on use from a
 * single thread.
 */
#include "platform/ui/program_icon.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "platform/fs/path_map.h"

namespace platform::ui {
namespace {

// Folds byte by byte; taking each as unsigned char matters because tolower is undefined for
// negative values other than EOF.
std::string Folded(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Resolves symbolic links, so a desktop entry and a path that reach one file by different links
// share a key. On an error the path's own spelling is the key.
std::string Canonical(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path.string() : resolved.string();
}

// Host program -> icon source, from every desktop entry with an icon.
const std::map<std::string, std::string>& DesktopIcons() {
  static const std::map<std::string, std::string> icons = [] {
    std::map<std::string, std::string> found;
    GList* apps = g_app_info_get_all();
    for (GList* it = apps; it != nullptr; it = it->next) {
      auto* app = G_APP_INFO(it->data);
      const char* executable = g_app_info_get_executable(app);
      GIcon* icon = g_app_info_get_icon(app);
      if (executable == nullptr || icon == nullptr) continue;
      // An entry may give a bare command name, which is searched for in PATH. Both branches return
      // a string that g_free must release.
      gchar* program = g_path_is_absolute(executable) ? g_strdup(executable) : g_find_program_in_path(executable);
      if (program == nullptr) continue;
      std::string source;
      if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        if (names != nullptr && names[0] != nullptr) source = names[0];
      } else if (G_IS_FILE_ICON(icon)) {
        if (gchar* file = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)))) {
          source = file;
          g_free(file);
        }
      }
      // emplace keeps the first entry found when several name the same program. Icons of other
      // kinds leave `source` empty and are passed over.
      if (!source.empty()) found.emplace(Canonical(program), source);
      g_free(program);
    }
    // The executable and icon are borrowed from the app objects, so the list is freed only after
    // the loop has copied what it needs.
    g_list_free_full(apps, g_object_unref);
    return found;
  }();
  return icons;
}

bool OnHostDrive(std::string_view path) {
  return !path.empty() && (path[0] == '/' || (path.size() >= 2 && path[1] == ':' && (path[0] == 'Z' || path[0] == 'z')));
}

}  // namespace

std::string ProgramIconSource(std::string_view path) {
  if (!OnHostDrive(path)) return kGenericProgramIcon;
  // Mapping a host path looks up each component without case, which reads
  // whole folders: each path's answer is kept, as the desktop entries are,
  // so a list refilled with hundreds of host programs reads no folder.
  static std::map<std::string, std::string, std::less<>> known;
  if (auto it = known.find(path); it != known.end()) return it->second;
  const std::filesystem::path host = HostPathOf(path);
  std::string source = kGenericExecutableIcon;
  if (!host.empty()) {
    auto it = DesktopIcons().find(Canonical(host));
    if (it != DesktopIcons().end()) source = it->second;
  }
  // The generic answer is kept as well, so a program without a desktop entry is not mapped again.
  // Keys are exact spellings: two casings of a path take two entries.
  known.emplace(std::string(path), source);
  return source;
}

namespace {

// Issued icons: id - 1 indexes the sources, a source finds its id.
struct PageIcons {
  std::vector<std::string> sources;
  std::map<std::string, std::size_t> ids;
};

PageIcons& IssuedIcons() {
  static PageIcons icons;
  return icons;
}

constexpr std::string_view kPageIconSuffix = ".png";

}  // namespace

std::string PageIconId(const std::string& source) {
  if (source.empty()) return {};
  PageIcons& icons = IssuedIcons();
  // The first source gets 1, the next 2; asking for the first again inserts nothing and yields its
  // 1.
  auto [it, added] = icons.ids.emplace(source, icons.sources.size() + 1);
  if (added) icons.sources.push_back(source);
  return std::to_string(it->second);
}

std::string ProgramIconId(std::string_view path) {
  const std::string source = ProgramIconSource(path);
  if (source == kGenericProgramIcon || source == kGenericExecutableIcon) return {};
  return PageIconId(source);
}

bool IsPageIconName(std::string_view name) {
  const std::string_view folder = kPageIconFolder;
  return name.size() >= folder.size() && Folded(name.substr(0, folder.size())) == folder;
}

std::optional<std::string> IssuedPageIcon(std::string_view name) {
  const std::size_t folder = std::string_view(kPageIconFolder).size();
  // The folder spelled as the pages spell it: one text for each icon.
  if (!name.starts_with(kPageIconFolder) || name.size() < folder + kPageIconSuffix.size() ||
      !name.ends_with(kPageIconSuffix))
    return std::nullopt;
  // For "program-icons/12.png", 20 characters less 14 for the folder and 4 for the suffix leave
  // "12". The length test above keeps this subtraction from wrapping.
  const std::string_view id = name.substr(folder, name.size() - folder - kPageIconSuffix.size());
  // Digits only, no leading zero, at most as many as an issued id can have.
  if (id.empty() || id.size() > 9 || id[0] == '0') return std::nullopt;
  std::size_t number = 0;
  for (const char c : id) {
    if (c < '0' || c > '9') return std::nullopt;
    // "12" gives 1, then 1 * 10 + 2 = 12. The limit of nine digits keeps the value below
    // 1000000000.
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  const PageIcons& icons = IssuedIcons();
  // The number is at least 1, since a leading zero was refused, so `number - 1` cannot wrap.
  if (number > icons.sources.size()) return std::nullopt;
  return icons.sources[number - 1];
}

// Looks by folded path first, then by source, so programs with the same icon share one image. The
// source is asked for with the path as given, since case can matter on the host.
int ProgramIcons::IconIndex(std::string_view path) {
  const std::string key = Folded(path);
  auto known = by_path_.find(key);
  if (known != by_path_.end()) return known->second;
  const std::string source = ProgramIconSource(path);
  auto shared = by_source_.find(source);
  const int index = shared != by_source_.end() ? shared->second : images_.Add(source);
  by_source_.emplace(source, index);
  by_path_.emplace(key, index);
  return index;
}

}  // namespace platform::ui
