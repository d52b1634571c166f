#include "platform/process/process_table.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace platform {
namespace {

std::atomic<ProcessTable*> g_current{nullptr};

std::optional<std::uint32_t> ParsePid(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The parent pid from /proc/<pid>/stat: "pid (comm) state ppid ...". The
// command name may itself hold blanks and parentheses, so the fields are
// counted from the last ')'.
std::uint32_t ReadParentPid(const std::filesystem::path& folder) {
  // One line. A process that ends between the open and the read fails the
  // read (ESRCH): getline leaves the stream failed, where reading through a
  // stream-buffer iterator would throw out of the snapshot.
  std::ifstream in(folder / "stat");
  std::string stat;
  std::getline(in, stat);
  auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::string_view rest = std::string_view(stat).substr(close + 1);
  // " S 1234 ..." : skip the state field, then read the parent pid.
  auto state = rest.find_first_not_of(' ');
  if (state == std::string_view::npos) return 0;
  auto ppid_start = rest.find_first_not_of(' ', rest.find(' ', state));
  if (ppid_start == std::string_view::npos) return 0;
  auto ppid_end = rest.find(' ', ppid_start);
  return ParsePid(rest.substr(ppid_start, ppid_end - ppid_start)).value_or(0);
}

}  // namespace

std::vector<ProcessEntry> HostProcessTable::Snapshot() {
  std::map<std::uint32_t, ProcessEntry> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::optional<std::uint32_t> pid = ParsePid(it->path().filename().native());
    if (!pid) continue;
    ProcessEntry entry;
    entry.pid = *pid;
    entry.parent_pid = ReadParentPid(it->path());
    std::error_code link_error;
    // A deleted executable reads with the kernel's " (deleted)" suffix.
    entry.image = std::filesystem::read_symlink(it->path() / "exe", link_error);
    if (link_error) entry.image.clear();
    found.emplace(entry.pid, std::move(entry));
  }
  std::vector<ProcessEntry> entries;
  entries.reserve(found.size());
  for (auto& [pid, entry] : found) entries.push_back(std::move(entry));
  return entries;
}

Status HostProcessTable::Terminate(std::uint32_t pid) {
  // Never pid 0 or a negative number: kill() would signal a whole group.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return kErrorInvalidParameter;
  if (kill(static_cast<pid_t>(pid), SIGKILL) == 0) return kSuccess;
  return errno == EPERM ? kErrorAccessDenied : kErrorInvalidParameter;
}

void FakeProcessTable::Add(ProcessEntry entry) {
  std::lock_guard guard(lock_);
  entries_[entry.pid] = std::move(entry);
}

bool FakeProcessTable::Remove(std::uint32_t pid) {
  std::lock_guard guard(lock_);
  return entries_.erase(pid) != 0;
}

std::vector<ProcessEntry> FakeProcessTable::Snapshot() {
  std::lock_guard guard(lock_);
  std::vector<ProcessEntry> entries;
  entries.reserve(entries_.size());
  for (const auto& [pid, entry] : entries_) entries.push_back(entry);
  return entries;
}

Status FakeProcessTable::Terminate(std::uint32_t pid) {
  std::lock_guard guard(lock_);
  if (entries_.count(pid) == 0) return kErrorInvalidParameter;
  if (std::find(denied_.begin(), denied_.end(), pid) != denied_.end()) return kErrorAccessDenied;
  entries_.erase(pid);
  terminated_.push_back(pid);
  return kSuccess;
}

void FakeProcessTable::DenyTerminate(std::uint32_t pid) {
  std::lock_guard guard(lock_);
  denied_.push_back(pid);
}

std::vector<std::uint32_t> FakeProcessTable::Terminated() {
  std::lock_guard guard(lock_);
  return terminated_;
}

ProcessTable& HostProcesses() {
  static HostProcessTable table;
  return table;
}

ProcessTable& CurrentProcessTable() {
  ProcessTable* table = g_current.load(std::memory_order_acquire);
  return table != nullptr ? *table : HostProcesses();
}

ScopedProcessTable::ScopedProcessTable(ProcessTable& table)
    : previous_(g_current.exchange(&table, std::memory_order_acq_rel)) {}

ScopedProcessTable::~ScopedProcessTable() { g_current.store(previous_, std::memory_order_release); }

}  // namespace platform
