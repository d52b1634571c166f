#include "core/engine/request_completion.h"

#include "core/config/app_rule.h"

#include <mutex>
#include <vector>

#include "core/engine/engine_queues.h"

namespace {

// Copies the paths and digests of the first request of the same process.
bool CopyFromList(const std::vector<std::unique_ptr<CAppRequest>>& list, CAppRequest* request) {
  for (const auto& entry : list) {
    if (entry->process_id != request->process_id || entry->process_tag != request->process_tag) continue;
    request->program_path = entry->program_path;
    request->program_file_name = entry->program_file_name;
    request->program_folder = entry->program_folder;
    request->parent_path = entry->parent_path;
    request->program_digest = entry->program_digest;
    request->parent_digest = entry->parent_digest;
    return true;
  }
  return false;
}

}  // namespace

bool CompleteRequest(CAppRequest* request, CProcessInfoSource* agent, bool* found) {
  *found = true;
  {
    std::lock_guard guard(PendingRequestsLock);
    if (CopyFromList(PendingRequests, request)) return true;
  }
  {
    std::lock_guard guard(KnownProcessesLock);
    if (CopyFromList(KnownProcesses, request)) return true;
  }
  *found = false;
  AgentProcessInfo info;
  if (agent != nullptr) agent->QueryProcess(request->process_id, request->process_tag, 1, &info);
  request->program_path = GetLongPath(info.program_path);
  const std::size_t slash = info.program_path.rfind('\\');
  request->program_file_name =
      slash == std::string::npos ? info.program_path : info.program_path.substr(slash + 1);
  if (slash != std::string::npos && slash != 0) request->program_folder = info.program_path.substr(0, slash);
  request->program_digest = info.program_digest;
  request->parent_path = GetLongPath(info.parent_path);
  request->parent_digest = info.parent_digest;
  return !request->program_path.empty();
}
