// The version resource of a Windows program file (the stand-in for
// GetFileVersionInfo and VerQueryValue): a small reader of the Portable
// Executable format that finds the RT_VERSION resource and reads its fixed
// file version and the texts of one string table. Program files come from
// anywhere, so every offset, size and count is checked against the bytes
// that hold it; a damaged or hostile file gives "no version resource" or
// fewer fields, never a read outside the image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform::res {

struct ProgramVersionInfo {
  // The fixed file version, four 16-bit fields most significant first;
  // nullopt when the resource has no valid fixed part.
  std::optional<std::array<std::uint16_t, 4>> file_version;
  // Texts of the string table asked for (UTF-8); nullopt when missing.
  std::optional<std::string> company_name;
  std::optional<std::string> file_description;
};

// Reads the version resource of the PE image `image`. `string_table` names
// the string table by its language and code page in hexadecimal
// ("040904b0"), compared without regard to case. False when the image is
// not a PE file or has no version resource.
bool ReadVersionResource(std::span<const std::uint8_t> image, std::string_view string_table,
                         ProgramVersionInfo* info);

// The same for the file `path` (Windows or host form). False also when the
// file cannot be read or is larger than kMaxProgramFileSize.
bool ReadProgramVersion(std::string_view path, std::string_view string_table, ProgramVersionInfo* info);

inline constexpr std::uint64_t kMaxProgramFileSize = 256ull << 20;

}  // namespace platform::res
