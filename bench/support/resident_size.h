// The benchmark process's own resident size, for memory figures taken
// while it runs.
#pragma once

namespace rlx_bench {

// VmRSS of /proc/self/status in kB; 0 when it cannot be read.
long ResidentKb();

}  // namespace rlx_bench
