// The drive map of the current prefix: which host folder stands for each
// drive letter, and what kind of drive it is. Read from <prefix>/dosdevices,
// one "<letter>: <type> <host folder>" a line (see prefix.cpp for the
// default text); a relative host folder lies inside the prefix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace platform {

// Drive types with the host platform's numbers, since the system compares
// them as numbers.
enum class DriveType : std::uint32_t {
  kUnknown = 0,
  kNoRootDir = 1,
  kRemovable = 2,
  kFixed = 3,
  kRemote = 4,
  kCdrom = 5,
  kRamdisk = 6,
};

struct Drive {
  char letter = 'C';  // always uppercase
  DriveType type = DriveType::kFixed;
  std::filesystem::path host_root;  // absolute and lexically normal, no trailing "/" except for "/"
};

// The drive for `letter` (either case), or nothing when the map does not
// list it. The map is read once per prefix root and cached; thread-safe.
std::optional<Drive> FindDrive(char letter);

// All drives of the map in letter order. Thread-safe.
std::vector<Drive> ListDrives();

// The type of the drive for `letter` (either case); kNoRootDir when the map
// does not list it. Thread-safe.
DriveType GetDriveType(char letter);

// Drops the cached map so that the next lookup reads the file again. Called
// when the process moves to another prefix and by anyone who rewrites the
// dosdevices file. Thread-safe.
void ReloadDriveMap();

}  // namespace platform
