// A fresh prefix in a temporary folder for one run of a benchmark program,
// so that figures never depend on a user's own prefix.
#pragma once

namespace rlx_bench {

// Creates the prefix on the first call and points the process at it; later
// calls do nothing. The folder is left for inspection after the run.
void UseBenchPrefix();

}  // namespace rlx_bench
