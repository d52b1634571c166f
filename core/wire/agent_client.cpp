#include "core/wire/agent_client.h"

#include <vector>

namespace {

// After a failed exchange the agent may still send the reply it owes (a
// late one, or the rest of a bad one): on the same connection that reply
// would be read as the answer to the next request. A new connection
// carries nothing of the old one.
bool FailExchange(platform::PipeClient& pipe) {
  pipe.Reopen();
  return false;
}

// One exchange: the request, then the reply read into a buffer one byte
// larger than the expected reply, so that an oversized reply is noticed.
bool Exchange(platform::PipeClient& pipe, const std::vector<std::uint8_t>& request, std::size_t reply_size,
              std::vector<std::uint8_t>* reply) {
  if (pipe.Write(request) != platform::kSuccess) return FailExchange(pipe);
  reply->assign(reply_size + 1, 0);
  std::uint32_t bytes = 0;
  if (pipe.Read(*reply, &bytes) != platform::kSuccess) return FailExchange(pipe);
  reply->resize(bytes);
  if (bytes != reply_size) return FailExchange(pipe);
  return true;
}

}  // namespace

platform::Status OpenAgentPipe(platform::PipeClient* pipe) { return pipe->Open(kAgentPipeName); }

bool AgentQueryVersion(platform::PipeClient& pipe, AgentVersion* version) {
  std::vector<std::uint8_t> reply;
  if (!Exchange(pipe, EncodeAgentVersionRequest(), kAgentVersionReplySize, &reply)) return false;
  if (!DecodeAgentVersionReply(reply, version)) return FailExchange(pipe);
  return true;
}

AgentProcessInfo EmptyAgentProcessInfo() { return AgentProcessInfo{}; }

bool AgentQueryProcess(platform::PipeClient& pipe, std::uint32_t process_id, std::uint32_t process_tag,
                       std::uint32_t want_digests, AgentProcessInfo* info) {
  *info = EmptyAgentProcessInfo();
  std::vector<std::uint8_t> reply;
  if (!Exchange(pipe, EncodeAgentProcessRequest(process_id, process_tag, want_digests), kAgentProcessInfoSize,
                &reply)) {
    return false;
  }
  AgentProcessInfo decoded;
  if (!DecodeAgentProcessInfo(kAgentCommandProcessInfo, reply, &decoded)) return FailExchange(pipe);
  *info = std::move(decoded);
  return true;
}

bool AgentQueryFileDigests(platform::PipeClient& pipe, std::string_view program_path,
                           std::string_view parent_path, AgentProcessInfo* info) {
  *info = EmptyAgentProcessInfo();
  std::vector<std::uint8_t> request;
  if (!EncodeAgentFileDigestRequest(program_path, parent_path, &request)) return false;
  std::vector<std::uint8_t> reply;
  if (!Exchange(pipe, request, kAgentFileDigestReplySize, &reply)) return false;
  AgentProcessInfo decoded;
  if (!DecodeAgentProcessInfo(kAgentCommandFileDigests, reply, &decoded)) return FailExchange(pipe);
  *info = std::move(decoded);
  return true;
}
