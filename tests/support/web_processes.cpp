/*
 * Takes a snapshot of the process table, keeps direct children by image name, and signals those.
 */
#include "tests/support/web_processes.h"

#include <signal.h>
#include <unistd.h>

#include "platform/process/process_table.h"

namespace rlx_test {

std::set<std::uint32_t> OwnWebProcesses() {
  std::set<std::uint32_t> pids;
  for (const platform::ProcessEntry& p : platform::HostProcesses().Snapshot()) {
    if (p.parent_pid == static_cast<std::uint32_t>(getpid()) && p.image.filename() == "WebKitWebProcess") {
      pids.insert(p.pid);
    }
  }
  return pids;
}

int KillOwnWebProcesses() {
  int killed = 0;
  // A pid gone since the snapshot makes kill fail and adds 0; a counted one may still be ending.
  for (std::uint32_t pid : OwnWebProcesses()) killed += kill(static_cast<pid_t>(pid), SIGKILL) == 0 ? 1 : 0;
  return killed;
}

}  // namespace rlx_test
