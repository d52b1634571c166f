// The engine read thread's work on a read batch from a hostile engine:
// every record of the batch through the event dispatch (requests, notices,
// connection events, version and rule signs), with the program of every
// process named by an agent reply that is itself arbitrary bytes. The
// queues and the connection table are emptied after each input.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "core/engine/engine_queues.h"
#include "core/engine/event_dispatch.h"
#include "core/monitor/connection_post_throttle.h"
#include "core/monitor/connection_table.h"
#include "core/wire/agent_records.h"
#include "core/wire/app_engine_records.h"
#include "fuzz/support/fuzz_prefix.h"

namespace {

// Answers every question with one reply as the agent's pipe delivered it.
class ReplyBytesSource : public CProcessInfoSource {
 public:
  explicit ReplyBytesSource(std::span<const std::uint8_t> reply) : reply_(reply) {}
  bool QueryProcess(std::uint32_t, std::uint32_t, std::uint32_t, AgentProcessInfo* info) override {
    *info = AgentProcessInfo{};
    if (!DecodeAgentProcessInfo(kAgentCommandProcessInfo, reply_, info)) {
      *info = AgentProcessInfo{};
      return false;
    }
    return true;
  }

 private:
  std::span<const std::uint8_t> reply_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlx_fuzz::FuzzPrefix();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first 592 bytes are the agent's reply, the rest the read batch.
  const std::size_t reply_size = size < kAgentProcessInfoSize ? size : kAgentProcessInfoSize;
  const std::span<const std::uint8_t> reply(data, reply_size);
  const std::span<const std::uint8_t> batch(data + reply_size, size - reply_size);

  CConnectionTable table;
  CConnectionPostThrottle throttle;
  ReplyBytesSource agent(reply);
  EngineDispatchContext context;
  context.connections.table = &table;
  context.connections.agent = &agent;
  context.connections.throttle = &throttle;
  context.connections.monitoring_on = [] { return true; };
  context.connections.long_path = [](const std::string& path) { return path; };
  context.own_process_id = 1000;
  bool stopped = false;
  context.stop_link = [&stopped] { stopped = true; };
  context.wake_writer = [] {};
  context.settings_changed = [](std::int32_t) {};

  for (const EngineEvent& event : DecodeReadBatch(batch, batch.size())) {
    DispatchEngineEvent(event, context);
    if (stopped) break;
  }
  PendingRequests.Clear();
  KnownProcesses.Clear();
  CommandQueue.Clear();
  return 0;
}
