/*
 * Finds one line of the process's status text; stol skips the padding and stops at the unit.
 */
#include "bench/support/resident_size.h"

#include <fstream>
#include <string>

namespace rlx_bench {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace rlx_bench
