/*
 * Resolves the program behind a request from three sources in turn, and works out the file name
 * and folder only when the agent had to be asked.
 */
#include "core/engine/request_completion.h"

#include "core/config/app_rule.h"
#include "core/engine/engine_queues.h"

bool CompleteRequest(CAppRequest* request, CProcessInfoSource* agent, bool* found) {
  *found = true;
  if (PendingRequests.CopyProcessOf(request)) return true;
  if (KnownProcesses.CopyProcessOf(request)) return true;
  *found = false;
  AgentProcessInfo info;
  if (agent != nullptr) agent->QueryProcess(request->process_id, request->process_tag, 1, &info);
  request->program_path = GetLongPath(info.program_path);
  // Name and folder are cut from the path as the agent gave it, before the long form: C:\a\b.exe
  // gives b.exe and C:\a. Without a backslash the whole path is the name.
  const std::size_t slash = info.program_path.rfind('\\');
  request->program_file_name =
      slash == std::string::npos ? info.program_path : info.program_path.substr(slash + 1);
  if (slash != std::string::npos && slash != 0) request->program_folder = info.program_path.substr(0, slash);
  request->program_digest = info.program_digest;
  request->parent_path = GetLongPath(info.parent_path);
  request->parent_digest = info.parent_digest;
  return !request->program_path.empty();
}
