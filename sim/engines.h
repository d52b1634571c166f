// The stand-in for the components outside the system, in one object: the
// application engine (\\.\OSTMON), the network engine (\\.\Rezudaz), the
// agent (\\.\pipe\kelagent) and a control socket (<prefix>/run/
// rlx-engines.ctl) that takes the command lines of sim/README.md. The
// program rlx-engines runs one; tests run one inside their own process.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/io/pipe_server.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"
#include "sim/agent.h"
#include "sim/app_engine.h"
#include "sim/net_engine.h"

namespace sim {

struct EnginesOptions {
  bool app_engine = true;
  bool net_engine = true;
  bool agent = true;
  bool control_socket = true;
  // The agent's pipe opens this many milliseconds (of the platform clock)
  // after Start, as an agent service that starts late; 0: at once.
  std::uint32_t agent_delay_ms = 0;
};

class Engines {
 public:
  Engines() = default;
  ~Engines() { Stop(); }
  Engines(const Engines&) = delete;
  Engines& operator=(const Engines&) = delete;

  // Starts the parts chosen in `options` on the sockets of the current
  // prefix. On failure stops what was started, sets *error and returns the
  // failing status.
  platform::Status Start(const EnginesOptions& options, std::string* error);
  // Stops serving and removes the sockets. Idempotent.
  void Stop();

  // Runs one command line and returns the answer: "ok" or "error: <why>"
  // on the first line, then any lines the command reports. Any thread.
  std::string Execute(std::string_view line);

  // Runs a scenario file line by line ("sleep" pauses on the platform
  // clock). False with *error naming the line at the first line that fails.
  bool RunScenario(const std::filesystem::path& file, std::string* error);

  AppEngine& app() { return app_; }
  NetEngine& net() { return net_; }
  Agent& agent() { return agent_; }

 private:
  AppEngine app_;
  NetEngine net_;
  Agent agent_;
  platform::PipeServer control_;
  // Starts a late agent; its wait ends early when Stop sets the event.
  platform::Event stop_late_agent_{platform::ResetMode::kManual};
  platform::Thread late_agent_;
};

// The host path of the control socket of the current prefix.
std::filesystem::path ControlSocketPath();

}  // namespace sim
