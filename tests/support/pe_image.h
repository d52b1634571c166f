// Builds small PE program images with a version resource, for the tests of
// the version reader and the seeds of its fuzz target. The layout is the
// host platform's: DOS header, PE header, optional header (PE32 or PE32+),
// one ".rsrc" section holding the resource directory (type 16, name 1, one
// language) and the VS_VERSIONINFO block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rlx_test {

struct PeImageLayout {
  bool pe32_plus = false;
  bool with_version = true;  // false: a resource directory without RT_VERSION
  std::array<std::uint16_t, 4> file_version{1, 2, 3, 4};
  // String tables by translation ("040904b0") with their name/value pairs.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> tables = {
      {"040904b0", {{"CompanyName", "Tessaro Software"}, {"FileDescription", "App updater"}}}};
};

std::vector<std::uint8_t> BuildPeImage(const PeImageLayout& layout);

}  // namespace rlx_test
