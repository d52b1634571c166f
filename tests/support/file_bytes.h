// The whole content of a host file, for tests that check bytes on disk.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace rlx_test {

inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::string bytes(std::filesystem::file_size(path), '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

}  // namespace rlx_test
