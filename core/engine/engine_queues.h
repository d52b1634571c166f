// The three lists that carry requests and commands between the engine
// threads, the request matching and the application prompt. Each guards
// itself with a lock of its own that no caller sees: an operation holds it
// only for the list operation and the copying of an entry's fields, so no
// holder takes two of these locks at once. The lists live for the whole
// program.
#pragma once

#include "core/engine/command_queue.h"
#include "core/engine/request_queue.h"

// The prompt queue: requests that wait for the user or a learning run, in
// order of arrival.
extern CRequestQueue PendingRequests;

// Requests whose process matched an application rule: a cache of program
// and parent paths and digests by process id.
extern CRequestQueue KnownProcesses;

// Outgoing 24-byte items (AppVerdict, ForgetConnection) in order of
// arrival; the write thread removes them from the head.
extern CCommandQueue CommandQueue;
