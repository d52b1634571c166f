// rlx-engines: the stand-in for the application engine, the network engine
// and the agent, serving the sockets of a prefix.
//
//   rlx-engines [--prefix DIR] [--scenario FILE] [--no-app] [--no-net] [--no-agent]
//               [--agent-delay SECONDS]
//       serve until SIGINT or SIGTERM, after running FILE once; the agent
//       starts SECONDS late
//   rlx-engines [--prefix DIR] ctl COMMAND [ARGS...]
//       send one command line to the running instance and print its answer
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/prefix.h"
#include "platform/io/unix_socket.h"
#include "platform/sync/stop_signals.h"
#include "sim/engines.h"

namespace {

// Returns 2, so a caller can tell a wrong command line from the 1 of a failure at run time.
int Usage() {
  std::fprintf(stderr,
               "usage: rlx-engines [--prefix DIR] [--scenario FILE] [--no-app] [--no-net] [--no-agent]\n"
               "                   [--agent-delay SECONDS]\n"
               "       rlx-engines [--prefix DIR] ctl COMMAND [ARGS...]\n");
  return 2;
}

// Joins the words into one line, because the serving side takes a line and splits it again: the
// arguments a and "b c" travel as a "b c". Returns the exit status of the program.
int SendControl(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    // Words with blanks were one argument: keep them one word.
    line += word.find(' ') != std::string::npos ? "\"" + word + "\"" : word;
  }
  platform::UniqueFd fd;
  if (platform::ConnectMessageSocket(sim::ControlSocketPath(), &fd) != platform::kSuccess) {
    std::fprintf(stderr, "rlx-engines: no running instance in %s\n", platform::PrefixRoot().c_str());
    return 1;
  }
  const std::vector<std::uint8_t> message(line.begin(), line.end());
  std::vector<std::uint8_t> answer;
  // Sending and receiving each get a deadline of their own, so the two together can take twice the
  // timeout. When only the answer is missing, the command may still have run.
  if (platform::SendWholeMessage(fd.get(), message, platform::DeadlineAfter(platform::IoTimeoutMs())) !=
          platform::kSuccess ||
      platform::ReceiveWholeMessage(fd.get(), 1 << 20, &answer,
                                    platform::DeadlineAfter(platform::IoTimeoutMs())) != platform::kSuccess) {
    std::fprintf(stderr, "rlx-engines: no answer\n");
    return 1;
  }
  const std::string text(answer.begin(), answer.end());
  std::printf("%s\n", text.c_str());
  // The answer is printed either way, errors included; the exit status is 0 only when it begins
  // with "ok".
  return text.rfind("ok", 0) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  sim::EnginesOptions options;
  std::string scenario;
  std::string prefix;
  int i = 1;
  // The index outlives the loop: after a break at ctl it points at that word, and otherwise it
  // ends equal to argc. An option that needs a value but stands last matches no branch and ends in
  // Usage.
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--prefix" && i + 1 < argc) {
      prefix = argv[++i];
    } else if (arg == "--scenario" && i + 1 < argc) {
      scenario = argv[++i];
    } else if (arg == "--no-app") {
      options.app_engine = false;
    } else if (arg == "--no-net") {
      options.net_engine = false;
    } else if (arg == "--no-agent") {
      options.agent = false;
    } else if (arg == "--agent-delay" && i + 1 < argc) {
      const std::string seconds = argv[++i];
      // Only digits pass, so stoul cannot throw, and at most six of them: 999999 seconds are
      // 999999000 ms, which still fits in 32 bits.
      if (seconds.empty() || seconds.find_first_not_of("0123456789") != std::string::npos || seconds.size() > 6)
        return Usage();
      options.agent_delay_ms = static_cast<std::uint32_t>(std::stoul(seconds) * 1000);
    } else if (arg == "ctl") {
      // What follows ctl belongs to the command and is not read as options, so --prefix has to
      // come before it.
      break;
    } else {
      return Usage();
    }
  }
  // Must come before SendControl and Start, as both find the control socket through the current
  // prefix.
  if (!prefix.empty()) platform::SetPrefixRoot(prefix);
  if (i < argc) {
    // ctl without a command is a usage error. The ctl branch returns before EnsurePrefix and
    // starts no engine.
    if (i + 1 >= argc) return Usage();
    return SendControl(std::vector<std::string>(argv + i + 1, argv + argc));
  }

  std::string error;
  if (!platform::EnsurePrefix(platform::PrefixRoot(), &error)) {
    std::fprintf(stderr, "rlx-engines: %s\n", error.c_str());
    return 1;
  }
  // Created before the engines, so a failure here leaves nothing to stop.
  platform::StopSignals stop;
  if (!stop.event().is_open()) {
    std::fprintf(stderr, "rlx-engines: cannot create the stop event\n");
    return 1;
  }

  sim::Engines engines;
  if (engines.Start(options, &error) != platform::kSuccess) {
    std::fprintf(stderr, "rlx-engines: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(stderr, "rlx-engines: serving %s\n", platform::PrefixRoot().c_str());
  // A failing scenario is reported but does not end the program: the engines go on serving, and
  // ctl can still send commands.
  if (!scenario.empty() && !engines.RunScenario(scenario, &error)) {
    std::fprintf(stderr, "rlx-engines: %s\n", error.c_str());
  }
  stop.event().Wait(platform::kInfinite);
  engines.Stop();
  return 0;
}
