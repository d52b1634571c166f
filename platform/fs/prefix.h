// The prefix: one folder that stands for the emulated Windows machine.
//
//   <prefix>/registry/   the hives
//   <prefix>/drive_c/    the C: drive (Windows/, Windows/System32/, Program Files/)
//   <prefix>/dosdevices  the drive map (see drive_map.h)
//   <prefix>/settings    the prefix's own settings, "key=value" lines
//   <prefix>/dev/        one Unix socket per device
//   <prefix>/pipe/       one Unix socket per named pipe
//   <prefix>/run/        named mutexes and single-instance sockets
//
// The prefix is chosen by RLX_PREFIX; otherwise it is
// $XDG_DATA_HOME/rlx/prefix, falling back to ~/.local/share/rlx/prefix.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

enum class PrefixFolder { kRoot, kRegistry, kDriveC, kDev, kPipe, kRun };

// The prefix this process works in: the one set by SetPrefixRoot, else the
// environment's choice above. Thread-safe.
std::filesystem::path PrefixRoot();

// Points this process at `root` (tests build a fresh prefix per case); an
// empty path goes back to the environment's choice. Also drops the cached
// drive map and settings of the previous prefix.
void SetPrefixRoot(const std::filesystem::path& root);

// A folder of the current prefix.
std::filesystem::path PrefixPath(PrefixFolder folder);

// Creates the prefix at `root` when parts of it are missing: its folders,
// the default drive map (C: -> drive_c, fixed; Z: -> /, remote) and the
// default settings. Existing files are left as they are. Folders are made
// group-writable with the set-group-id bit so everything below them
// belongs to the prefix's group; nothing is world-writable.
// Returns false and sets *error on failure.
bool EnsurePrefix(const std::filesystem::path& root, std::string* error);

// A setting of the current prefix from its "settings" file, or `fallback`
// when the file or the key is missing. Keys compare exactly.
std::string PrefixSetting(std::string_view key, std::string_view fallback);

}  // namespace platform
