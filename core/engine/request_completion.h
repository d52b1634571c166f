// Completing a request of the application engine with its program: the
// program and parent paths and digests come from a request of the same
// process that is pending or known, or else from the agent.
#pragma once

#include <string>

#include "core/engine/app_request.h"
#include "core/wire/process_info_source.h"

// Fills `request`'s program path, file name, folder and digest and its
// parent path and digest. A pending or known request counts as the same
// process only when both its process id and its process tag match, so a
// process id the system has reused never takes another program's paths.
// *found is true when the data came from PendingRequests or
// KnownProcesses, false when from the agent. False when the program stays
// unknown (no agent, no answer, no path): the caller drops the request.
// Engine read thread; asks PendingRequests and then KnownProcesses, each
// under its own lock, never both together.
bool CompleteRequest(CAppRequest* request, CProcessInfoSource* agent, bool* found);
