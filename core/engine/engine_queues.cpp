#include "core/engine/engine_queues.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/fs/path_map.h"

std::vector<std::unique_ptr<CAppRequest>> PendingRequests;
platform::CriticalSection PendingRequestsLock;

std::vector<std::unique_ptr<CAppRequest>> KnownProcesses;
platform::CriticalSection KnownProcessesLock;

std::deque<CommandItem> CommandQueue;
platform::CriticalSection CommandQueueLock;

namespace {

void ToLongForm(std::string* path) {
  if (path->empty()) return;
  std::string long_path;
  if (platform::LongPathName(*path, &long_path) == platform::kSuccess) *path = std::move(long_path);
}

}  // namespace

void SortPendingRequests() {
  std::lock_guard guard(PendingRequestsLock);
  for (auto& request : PendingRequests) {
    ToLongForm(&request->program_path);
    ToLongForm(&request->parent_path);
  }
  if (PendingRequests.size() > 1) {
    std::stable_sort(PendingRequests.begin(), PendingRequests.end(),
                     [](const auto& a, const auto& b) { return ComparePendingRequests(*a, *b) < 0; });
  }
}
