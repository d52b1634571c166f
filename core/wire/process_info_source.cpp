/*
 * Answers a process query through the agent's pipe while that is open; otherwise the caller gets
 * the empty reply and false.
 */
#include "core/wire/process_info_source.h"

#include "core/wire/agent_client.h"

bool CAgentPipeSource::QueryProcess(std::uint32_t process_id, std::uint32_t process_tag,
                                    std::uint32_t want_digests, AgentProcessInfo* info) {
  if (pipe_ == nullptr || !pipe_->is_open()) {
    *info = EmptyAgentProcessInfo();
    return false;
  }
  return AgentQueryProcess(*pipe_, process_id, process_tag, want_digests, info);
}
