// The list of running processes, as the system's process scans see it: id,
// parent id and the program each one runs. Everything that enumerates
// processes asks CurrentProcessTable(), so a test can install a
// FakeProcessTable with exactly the processes it needs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/status.h"

namespace platform {

struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  // Host path of the executable; empty when it cannot be read (another
  // user's process, a kernel thread, a process that just ended).
  std::filesystem::path image;
};

class ProcessTable {
 public:
  virtual ~ProcessTable() = default;

  // The processes running now, in ascending pid order. A process that ends
  // while the list is taken may or may not appear. Any thread.
  virtual std::vector<ProcessEntry> Snapshot() = 0;
  // Ends the process `pid` at once, with this process's own rights (never
  // raised ones). kSuccess; kErrorInvalidParameter when no such process
  // runs (it has already ended); kErrorAccessDenied when it belongs to
  // someone this process may not signal. Any thread.
  virtual Status Terminate(std::uint32_t pid) = 0;
};

// The host's processes, read from /proc. Holds no state.
class HostProcessTable : public ProcessTable {
 public:
  std::vector<ProcessEntry> Snapshot() override;
  // SIGKILL: the host's equivalent of ending a process without asking it.
  Status Terminate(std::uint32_t pid) override;
};

// A small working table for tests: holds the entries it is given.
// Thread-safe.
class FakeProcessTable : public ProcessTable {
 public:
  // Adds `entry`, replacing any entry with the same pid.
  void Add(ProcessEntry entry);
  // Removes the entry with `pid`; false when there is none.
  bool Remove(std::uint32_t pid);
  std::vector<ProcessEntry> Snapshot() override;
  // Removes the entry and records its pid; a pid listed by DenyTerminate
  // stays and answers kErrorAccessDenied.
  Status Terminate(std::uint32_t pid) override;
  void DenyTerminate(std::uint32_t pid);
  // The pids ended through Terminate, in order.
  std::vector<std::uint32_t> Terminated();

 private:
  std::mutex lock_;
  std::map<std::uint32_t, ProcessEntry> entries_;
  std::vector<std::uint32_t> denied_;
  std::vector<std::uint32_t> terminated_;
};

// The host's process table (a process-wide HostProcessTable).
ProcessTable& HostProcesses();

// The table the process uses now: HostProcesses() unless a test has
// installed another with ScopedProcessTable.
ProcessTable& CurrentProcessTable();

// Installs `table` as the process table for the lifetime of this object and
// restores the previous one afterwards. Tests only; not to be nested across
// threads. `table` must outlive this object.
class ScopedProcessTable {
 public:
  explicit ScopedProcessTable(ProcessTable& table);
  ~ScopedProcessTable();
  ScopedProcessTable(const ScopedProcessTable&) = delete;
  ScopedProcessTable& operator=(const ScopedProcessTable&) = delete;

 private:
  ProcessTable* previous_;
};

}  // namespace platform
