// The generated tree of the program-search benchmarks: 200,000 empty files
// in 20,000 folders, up to 12 deep, ten files per folder.
#pragma once

#include <filesystem>

namespace rlx_bench {

inline constexpr int kWalkTreeFolders = 20000;
inline constexpr int kWalkTreeFilesPerFolder = 10;
inline constexpr int kWalkTreeMaxDepth = 12;

// Makes the tree under `root` (created if missing).
void MakeWalkTree(const std::filesystem::path& root);

}  // namespace rlx_bench
