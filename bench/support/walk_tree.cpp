#include "bench/support/walk_tree.h"

#include <fstream>
#include <string>
#include <vector>

namespace rlx_bench {

void MakeWalkTree(const std::filesystem::path& root) {
  std::filesystem::create_directories(root);
  // Folder i hangs under folder (i - 1) / 3 unless that makes it deeper
  // than the limit, where it starts again under the root.
  std::vector<std::filesystem::path> folders;
  std::vector<int> depth;
  for (int i = 0; i < kWalkTreeFolders; ++i) {
    std::filesystem::path parent = root;
    int d = 1;
    if (i > 0) {
      const auto p = static_cast<std::size_t>((i - 1) / 3);
      if (depth[p] < kWalkTreeMaxDepth) {
        parent = folders[p];
        d = depth[p] + 1;
      }
    }
    folders.push_back(parent / ("folder" + std::to_string(i)));
    depth.push_back(d);
    std::filesystem::create_directory(folders.back());
    for (int f = 0; f < kWalkTreeFilesPerFolder; ++f) {
      std::ofstream(folders.back() / ("file" + std::to_string(f) + ".exe"));
    }
  }
}

}  // namespace rlx_bench
