// A fresh prefix for one fuzzing process: made on first use in a temporary
// folder (in memory where /dev/shm exists, so registry commits cost no disk
// flushes), pointed at for the rest of the run and removed at exit.
#pragma once

#include <filesystem>

namespace rlx_fuzz {

// The prefix's root; every call returns the same folder.
const std::filesystem::path& FuzzPrefix();

}  // namespace rlx_fuzz
