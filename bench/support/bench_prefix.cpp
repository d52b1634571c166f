/*
 * Makes a new temporary folder into a prefix and points the process at it; the static's
 * initializer runs once, so later calls keep that folder.
 */
#include "bench/support/bench_prefix.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/fs/prefix.h"

namespace rlx_bench {

void UseBenchPrefix() {
  static const bool ready = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "rlx-bench.XXXXXX").string();
    std::filesystem::path made = mkdtemp(pattern.data());
    platform::EnsurePrefix(made, nullptr);
    platform::SetPrefixRoot(made);
    return true;
  }();
  (void)ready;
}

}  // namespace rlx_bench
