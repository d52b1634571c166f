// One binary resource of a program (an HTML page, a script, an image),
// embedded in the executable at build time by rlx_embed_files() in
// cmake/RlxResources.cmake. The generated code defines
//   std::span<const platform::res::BinaryResource> <symbol>();
// over static data, so names and bytes live as long as the program.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace platform::res {

struct BinaryResource {
  // "/"-separated path relative to the embedding's base folder, with the
  // case of the file on disk ("pages/Main.html").
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};

}  // namespace platform::res
