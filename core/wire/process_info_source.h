// Who answers "which program is process N": the agent over its pipe in the
// console, a scripted table in tests.
#pragma once

#include <cstdint>

#include "core/wire/agent_records.h"
#include "platform/io/pipe.h"

class CProcessInfoSource {
 public:
  virtual ~CProcessInfoSource() = default;
  // What is known of process `process_id` (with the engine's
  // `process_tag`); `want_digests` 1 asks for both digests. True when an
  // answer came; *info is then the answer, otherwise the empty reply (no
  // paths, zero digests).
  virtual bool QueryProcess(std::uint32_t process_id, std::uint32_t process_tag, std::uint32_t want_digests,
                            AgentProcessInfo* info) = 0;
};

// The agent over a pipe that the caller opened (or not: a closed pipe
// answers nothing). The pipe is not owned and is used by one thread at a
// time: the engine read thread while the link runs.
class CAgentPipeSource : public CProcessInfoSource {
 public:
  explicit CAgentPipeSource(platform::PipeClient* pipe) : pipe_(pipe) {}
  bool QueryProcess(std::uint32_t process_id, std::uint32_t process_tag, std::uint32_t want_digests,
                    AgentProcessInfo* info) override;

 private:
  platform::PipeClient* pipe_;
};
