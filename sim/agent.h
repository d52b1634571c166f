// The stand-in agent: serves \\.\pipe\kelagent with version 1.0, the
// program and parent paths and SHA-1 digests of processes (scripted ones,
// matched by id and process tag, first, then the host's real processes through the process table, their
// paths in Windows form through the drive map) and the digests of named
// files. Several clients are served at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "core/wire/agent_records.h"
#include "platform/io/pipe_server.h"

namespace sim {

class Agent {
 public:
  static constexpr AgentVersion kVersion{1, 0, 1};

  Agent() = default;
  ~Agent() { Stop(); }
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  platform::Status Start();
  void Stop();

  // A scripted process: its program and parent in Windows form (the parent
  // may be empty) and the process tag the engine gives it. A request for
  // its id with another tag asks about an earlier process that had the same
  // id and is gone: it is answered as an unknown process. Replaces an
  // earlier one with the same id. Any thread.
  void AddProcess(std::uint32_t process_id, std::string program, std::string parent,
                  std::uint32_t process_tag = 0);

  // The answer to one request message; empty for a message that is not a
  // request of the console. Any thread.
  std::vector<std::uint8_t> Answer(std::span<const std::uint8_t> message);

  std::uint32_t RequestsServed() const;

  // The version the agent reports (kVersion until set), so that tests can
  // play an agent of another release. Any thread.
  void SetVersion(const AgentVersion& version);

 private:
  AgentProcessInfo ProcessInfo(const AgentRequest& request);

  mutable std::mutex lock_;
  struct Scripted {
    std::string program;
    std::string parent;
    std::uint32_t tag = 0;
  };
  std::map<std::uint32_t, Scripted> scripted_;
  std::uint32_t served_ = 0;
  AgentVersion version_ = kVersion;
  platform::PipeServer server_;  // last: stops before the state it uses goes
};

}  // namespace sim
