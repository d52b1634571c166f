// Splitting a key name as people write it into its root and path. Plain
// functions of their input; no shared state (see key_name.h).
#include "platform/registry/rlxreg/key_name.h"

#include <array>
#include <utility>

#include "platform/registry/key_tree.h"

namespace rlxreg {
namespace {

struct RootSpelling {
  std::string_view text;
  platform::RegRoot root;
};

// The long spellings equal what RootName returns, so a name built by FullKeyName can be parsed
// again by ParseKeyName.
constexpr std::array<RootSpelling, 6> kRoots = {{
    {"HKEY_LOCAL_MACHINE", platform::RegRoot::kLocalMachine},
    {"HKLM", platform::RegRoot::kLocalMachine},
    {"HKEY_CURRENT_USER", platform::RegRoot::kCurrentUser},
    {"HKCU", platform::RegRoot::kCurrentUser},
    {"HKEY_CLASSES_ROOT", platform::RegRoot::kClassesRoot},
    {"HKCR", platform::RegRoot::kClassesRoot},
}};

}  // namespace

// Cuts at the first backslash: "HKLM\Software\App" gives head "HKLM" and path "Software\App".
// "HKLM" and "HKLM\" both give an empty path. On false neither output has been written.
bool ParseKeyName(std::string_view text, platform::RegRoot* root, std::string* path) {
  std::size_t slash = text.find('\\');
  // With no backslash, slash is npos and the head is the whole text.
  std::string_view head = text.substr(0, slash);
  for (const RootSpelling& spelling : kRoots) {
    if (!platform::RegNameEqual(head, spelling.text)) continue;
    *root = spelling.root;
    *path = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1));
    return true;
  }
  return false;
}

std::string_view RootName(platform::RegRoot root) {
  switch (root) {
    case platform::RegRoot::kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case platform::RegRoot::kCurrentUser:
      return "HKEY_CURRENT_USER";
    case platform::RegRoot::kClassesRoot:
      return "HKEY_CLASSES_ROOT";
  }
  // Reached only by a number outside the enum. Leaving out a default label lets compilers warn
  // when a new root has no case.
  return "?";
}

std::string FullKeyName(platform::RegRoot root, std::string_view path) {
  std::string name(RootName(root));
  // The separator is added only before a path, so a root alone carries no trailing backslash.
  if (!path.empty()) name.append("\\").append(path);
  return name;
}

std::string StatusText(platform::Status status) {
  switch (status) {
    case platform::kErrorFileNotFound:
      return "the key or value does not exist";
    case platform::kErrorAccessDenied:
      // DeleteSubKey gives this same status for a key that still has sub-keys, hence the hint; it
      // is printed for other refusals too.
      return "access denied (a key with sub-keys needs /tree)";
    case platform::kErrorInvalidParameter:
      return "invalid parameter";
    case platform::kErrorBadDb:
      return "the hive is damaged";
    case platform::kErrorTimeout:
      return "the hive is busy (timed out waiting for other writers)";
    case platform::kErrorKeyDeleted:
      return "the key was deleted";
    default:
      // The platform:: qualifier picks the system's function over this one of the same name.
      return platform::StatusText(status);
  }
}

}  // namespace rlxreg
