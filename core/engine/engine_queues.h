// The three lists that carry requests and commands between the engine
// threads, the request matching and the application prompt, each guarded by
// a critical section of its own. Every access holds the list's lock, only
// for the list operation and the copying of an entry's fields; no holder
// takes two of these locks at once. The lists and locks live for the whole
// program.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <vector>

#include "core/engine/app_request.h"
#include "platform/sync/critical_section.h"

// The prompt queue: requests that wait for the user or a learning run, in
// order of arrival.
extern std::vector<std::unique_ptr<CAppRequest>> PendingRequests;
extern platform::CriticalSection PendingRequestsLock;

// Requests whose process matched an application rule: a cache of program
// and parent paths and digests by process id.
extern std::vector<std::unique_ptr<CAppRequest>> KnownProcesses;
extern platform::CriticalSection KnownProcessesLock;

// Outgoing 24-byte items (AppVerdict, ForgetConnection) in order of
// arrival; the write thread removes them from the head.
using CommandItem = std::array<std::uint8_t, kCommandItemSize>;
extern std::deque<CommandItem> CommandQueue;
extern platform::CriticalSection CommandQueueLock;

// Under PendingRequestsLock: replaces the program and parent path of every
// pending request by its long form (a path that does not exist on disk
// stays as it is), then sorts the queue with ComparePendingRequests. Called
// by the learning wizard's application page.
void SortPendingRequests();
