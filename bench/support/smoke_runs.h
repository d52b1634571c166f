// The number of runs of a benchmark that fixes its own: the full number,
// or one under scripts/bench_smoke.sh (RLX_BENCH_SMOKE_RUN=1), whose run
// only checks that each benchmark runs clean and ends, and where the
// longest such benchmark sets the time of the whole smoke run.
#pragma once

#include <cstdlib>
#include <string_view>

namespace rlx_bench {

inline int RunsOf(int full) {
  const char* smoke = std::getenv("RLX_BENCH_SMOKE_RUN");
  return smoke != nullptr && std::string_view(smoke) == "1" ? 1 : full;
}

}  // namespace rlx_bench
