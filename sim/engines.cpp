/*
 * Starts and stops the simulated engines, the agent and the control socket as a group, and runs
 * command lines against them. Execute is the one path for commands: a message on the control
 * socket and a line of a scenario file both end there, and the start of the answer tells success
 * from failure. The handler fills a Command, and Execute passes its events and alert on once
 * nothing has failed.
 */
#include "sim/engines.h"

#include <cstdio>
#include <fstream>
#include <functional>

#include "core/wire/standin_control.h"
#include "platform/fs/prefix.h"
#include "sim/command_line.h"
#include "sim/commands.h"

namespace sim {

std::filesystem::path ControlSocketPath() {
  return platform::PrefixPath(platform::PrefixFolder::kRun) / kSimControlSocket;
}

platform::Status Engines::Start(const EnginesOptions& options, std::string* error) {
  struct Part {
    bool wanted;
    const char* name;
    std::function<platform::Status()> start;
  } parts[] = {
      {options.app_engine, "application engine", [this] { return app_.Start(); }},
      {options.net_engine, "network engine", [this] { return net_.Start(); }},
      {options.agent && options.agent_delay_ms == 0, "agent", [this] { return agent_.Start(); }},
      {options.control_socket, "control socket",
       [this] {
         return control_.StartAt(ControlSocketPath(), [this](std::span<const std::uint8_t> message) {
           const std::string answer = Execute(std::string(message.begin(), message.end()));
           return std::vector<std::uint8_t>(answer.begin(), answer.end());
         });
       }},
  };
  // The control socket comes last, so a command arriving on it finds the chosen engines started;
  // an agent with a delay may still be absent.
  for (Part& part : parts) {
    if (!part.wanted) continue;
    const platform::Status status = part.start();
    if (status != platform::kSuccess) {
      *error = std::string("cannot start the ") + part.name + ": status " + std::to_string(status);
      Stop();
      return status;
    }
  }
  if (options.agent && options.agent_delay_ms > 0) {
    // Stop leaves this manual-reset event set; without the reset, a Start after a Stop would end
    // the wait at once and no agent would come.
    stop_late_agent_.Reset();
    const std::uint32_t delay = options.agent_delay_ms;
    const bool started = late_agent_.Start("LateAgent", [this, delay](std::stop_token) {
      if (stop_late_agent_.Wait(delay) != platform::kWaitTimeout) return;
      const platform::Status status = agent_.Start();
      if (status != platform::kSuccess) {
        std::fprintf(stderr, "rlx-engines: cannot start the agent: status %d\n", static_cast<int>(status));
      }
    });
    if (!started) {
      *error = "cannot start the late agent's thread";
      Stop();
      return platform::kErrorGenFailure;
    }
  }
  return platform::kSuccess;
}

void Engines::Stop() {
  // Set before Join, or Join would sit out the whole delay; Join before agent_.Stop, or the thread
  // could start the agent after it was stopped.
  stop_late_agent_.Set();
  late_agent_.Join();
  control_.Stop();
  agent_.Stop();
  net_.Stop();
  app_.Stop();
}

std::string Engines::Execute(std::string_view line) {
  Command command;
  if (!SplitWords(line, &command.words)) return "error: unterminated quote";
  if (command.words.empty()) return "ok";
  const CommandVerb* verb = FindCommandVerb(command.words[0]);
  if (verb == nullptr) return "error: unknown command " + command.words[0];
  command.values = KeyValues(command.words, 1);
  std::string error = verb->handler(*this, command);
  // The handler's own error wins over a value that did not parse; either one keeps the events and
  // the alert from going out.
  if (error.empty()) error = command.value_error;
  if (!error.empty()) return "error: " + error;
  if (!command.events.empty()) app_.Inject(command.events);
  if (command.alert) net_.QueueAlert(*command.alert);
  return command.report.empty() ? "ok" : "ok\n" + command.report;
}

bool Engines::RunScenario(const std::filesystem::path& file, std::string* error) {
  std::ifstream input(file);
  if (!input) {
    *error = "cannot open " + file.string();
    return false;
  }
  std::string line;
  // Blank lines count too, so the number matches the file. What the lines before a failing one
  // sent is not taken back.
  for (int number = 1; std::getline(input, line); ++number) {
    const std::string answer = Execute(line);
    if (answer.rfind("error", 0) == 0) {
      *error = file.string() + ":" + std::to_string(number) + ": " + answer;
      return false;
    }
  }
  return true;
}

}  // namespace sim
