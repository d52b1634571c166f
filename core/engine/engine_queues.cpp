/*
 * Gives each shared list its single definition, with static storage duration.
 */
#include "core/engine/engine_queues.h"

CRequestQueue PendingRequests;
CRequestQueue KnownProcesses;
CCommandQueue CommandQueue;
