// The console's side of the agent's pipe \\.\pipe\kelagent: the version
// exchange, the process-information request and the file-digest request.
// Each is one request written whole and one reply read whole on a pipe the
// caller has opened; nothing may come between them on that pipe, so a pipe
// is used by one thread at a time. The pipe itself checks that the agent
// runs as the prefix's owner or root and limits each read and write in time.
// After any failed exchange (time-out, short, long or malformed reply) the
// pipe is reopened, so that a reply the agent still sends can never be
// taken as the answer to a later request; when the agent cannot be reached
// again the pipe stays closed.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/wire/agent_records.h"
#include "platform/base/status.h"
#include "platform/io/pipe.h"

// Opens the agent's pipe once, without retrying. kSuccess or the pipe's
// failure (kErrorFileNotFound when the agent does not run).
platform::Status OpenAgentPipe(platform::PipeClient* pipe);

// Asks for the agent's version. True when the request was written and a
// whole reply with the right tag and command was read; *version is written
// only then.
bool AgentQueryVersion(platform::PipeClient& pipe, AgentVersion* version);

// The reply that means "nothing is known": no paths, no digests, nothing
// found. The process request leaves it in *info whenever it fails.
AgentProcessInfo EmptyAgentProcessInfo();

// Asks what the agent knows of process `process_id` (with the engine's
// `process_tag`); `want_digests` 1 asks for both digests. True when the
// request was written and a whole 592-byte reply to it was read (a shorter
// reply, or one with another tag or command, is a failure); *info then
// holds the reply, paths bounded to their fields, otherwise the empty reply.
bool AgentQueryProcess(platform::PipeClient& pipe, std::uint32_t process_id, std::uint32_t process_tag,
                       std::uint32_t want_digests, AgentProcessInfo* info);

// Asks for the digests of two named files ("-" as the parent path names no
// file). A path of more than 259 characters is not sent at all: the call
// fails with the empty reply, so the digests stay zero rather than being
// taken from a file whose name is the cut path. True when a whole 600-byte
// reply was read; the valid words tell which digests hold.
bool AgentQueryFileDigests(platform::PipeClient& pipe, std::string_view program_path,
                           std::string_view parent_path, AgentProcessInfo* info);
