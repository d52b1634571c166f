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
//
// Access: the prefix is shared by the users of its group and closed to
// everybody else, who can neither read a hive nor open a lock file (a read
// lock is enough to stall the holders of a lock). Folders carry the
// set-group-id bit, so what is made below them belongs to the prefix's
// group. The per-user hive is its owner's alone.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline constexpr mode_t kPrefixFolderMode = 02770;
inline constexpr mode_t kPrefixFileMode = 0660;  // files and sockets
// The per-user hive, registry/<kPerUserHivePrefix><uid>.*, with its side
// files (-wal, -shm, the change counter).
inline constexpr mode_t kPerUserFileMode = 0600;
inline constexpr std::string_view kPerUserHivePrefix = "hkcu-";

// The permission bits NarrowMode keeps: all but the other users', or the
// owner's alone.
inline constexpr mode_t kKeepGroupAccess = 07770;
inline constexpr mode_t kKeepOwnerAccess = 07700;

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
// default settings. Existing files keep their contents. The prefix's folders
// get kPrefixFolderMode; what a prefix made by an older, more open build
// holds is narrowed: the folders' and the files' in registry/, run/, dev/
// and pipe/, dosdevices and settings lose the other users' bits, the
// per-user hive's files the group's too. Owners are never changed; a file
// this user may not change keeps its mode. Returns false and sets *error
// on failure.
bool EnsurePrefix(const std::filesystem::path& root, std::string* error);

// Takes from the file or folder at `path` the permission bits that `keep`
// lacks (kKeepGroupAccess, kKeepOwnerAccess); a mode within `keep` is left
// alone. A symbolic link is never followed nor changed: a link that a
// group member planted in the prefix cannot make the caller narrow a file
// elsewhere. False when there is no such file or its mode could not be
// changed (not this user's to change).
bool NarrowMode(const std::filesystem::path& path, mode_t keep);

// A setting of the current prefix from its "settings" file, or `fallback`
// when the file or the key is missing. Keys compare exactly.
std::string PrefixSetting(std::string_view key, std::string_view fallback);

// Makes the next PrefixSetting read the "settings" file again: the file is
// read once per prefix, and a test that changes a setting while the
// prefix's other users run calls this instead of setting the prefix anew.
// Any thread.
void ReloadPrefixSettings();

}  // namespace platform
