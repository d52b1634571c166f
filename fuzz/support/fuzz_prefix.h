// A fresh prefix for one fuzzing process: made on first use in a temporary
// folder (in memory where /dev/shm exists, so registry commits cost no disk
// flushes), pointed at for the rest of the run and removed at exit.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace rlx_fuzz {

// The prefix's root; every call returns the same folder.
const std::filesystem::path& FuzzPrefix();

// Replaces the file at `path` (either path form) with the input's bytes,
// for targets whose parser reads a file. Aborts when it cannot.
void WriteInputFile(const std::string& path, const void* data, std::size_t size);

}  // namespace rlx_fuzz
