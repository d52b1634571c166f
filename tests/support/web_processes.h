// The web processes a test program's views run in, found among its own
// children, for tests of what a view does when its web process ends.
#pragma once

#include <cstdint>
#include <set>

namespace rlx_test {

// The web processes that are children of this test program.
std::set<std::uint32_t> OwnWebProcesses();

// Kills them (SIGKILL, as a crash would end them); the number killed.
int KillOwnWebProcesses();

}  // namespace rlx_test
