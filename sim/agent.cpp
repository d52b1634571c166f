/*
 * Answers requests about processes and files that arrive over a named pipe. The pipe server calls
 * Answer, which decodes the message, counts it and picks the reply; ProcessInfo looks a process up
 * among the scripted ones and then in the host's table. One mutex guards the scripted processes,
 * the counter and the version, and it is not held while files are hashed.
 */
#include "sim/agent.h"

#include <algorithm>

#include "platform/fs/path_map.h"
#include "platform/process/process_table.h"
#include "sim/sha1.h"

namespace sim {
namespace {

// The digest of a file named in Windows or host form; "-" and empty names
// no file.
bool DigestOf(const std::string& path, Sha1Digest* digest) {
  if (path.empty() || path == "-") return false;
  const std::filesystem::path host = platform::HostPathOf(path);
  return !host.empty() && Sha1OfFile(host, digest);
}

std::string WindowsFormOf(const std::filesystem::path& host) {
  if (host.empty()) return {};
  return platform::MapToWindows(host).value_or(std::string());
}

}  // namespace

platform::Status Agent::Start() {
  // The handler keeps `this`, so the agent must stay in place until the server has stopped.
  return server_.Start(kAgentPipeName, [this](std::span<const std::uint8_t> m) { return Answer(m); });
}

void Agent::Stop() { server_.Stop(); }

void Agent::AddProcess(std::uint32_t process_id, std::string program, std::string parent,
                       std::uint32_t process_tag) {
  std::lock_guard guard(lock_);
  scripted_[process_id] = {std::move(program), std::move(parent), process_tag};
}

std::uint32_t Agent::RequestsServed() const {
  std::lock_guard guard(lock_);
  return served_;
}

void Agent::SetVersion(const AgentVersion& version) {
  std::lock_guard guard(lock_);
  version_ = version;
}

AgentProcessInfo Agent::ProcessInfo(const AgentRequest& request) {
  AgentProcessInfo info;
  bool scripted = false;
  {
    std::lock_guard guard(lock_);
    const auto found = scripted_.find(request.process_id);
    if (found != scripted_.end()) {
      // The id is scripted: the tag tells this process from an earlier one
      // with the same id, which the agent no longer knows.
      scripted = true;
      // With id 42 scripted under tag 7, a request with tag 8 skips this block. The host's table
      // is not asked either, since `scripted` is already true.
      if (found->second.tag == request.process_tag) {
        info.found = 1;
        info.program_path = found->second.program;
        info.parent_path = found->second.parent;
      }
    }
  }
  if (!scripted) {
    // Process and parent are looked up in the same snapshot. A parent that is not in it leaves
    // parent_path as it was, and the process still counts as found.
    const std::vector<platform::ProcessEntry> processes = platform::CurrentProcessTable().Snapshot();
    const auto find = [&](std::uint32_t pid) {
      return std::find_if(processes.begin(), processes.end(), [&](const auto& p) { return p.pid == pid; });
    };
    const auto process = find(request.process_id);
    if (process != processes.end()) {
      info.found = 1;
      info.program_path = WindowsFormOf(process->image);
      const auto parent = find(process->parent_pid);
      if (parent != processes.end()) info.parent_path = WindowsFormOf(parent->image);
    }
  }
  if (request.want_digests != 0) {
    info.program_digest_valid = DigestOf(info.program_path, &info.program_digest) ? 1 : 0;
    info.parent_digest_valid = DigestOf(info.parent_path, &info.parent_digest) ? 1 : 0;
  }
  return info;
}

std::vector<std::uint8_t> Agent::Answer(std::span<const std::uint8_t> message) {
  AgentRequest request;
  if (!DecodeAgentRequest(message, &request)) return {};
  AgentVersion version;
  {
    // Messages that decode are counted, even with an unknown command. The lock must be free again
    // before the switch, because ProcessInfo takes it and one thread cannot lock a std::mutex
    // twice.
    std::lock_guard guard(lock_);
    ++served_;
    version = version_;
  }
  switch (request.command) {
    case kAgentCommandVersion:
      return EncodeAgentVersionReply(version);
    case kAgentCommandProcessInfo:
      return EncodeAgentProcessInfo(kAgentCommandProcessInfo, ProcessInfo(request));
    case kAgentCommandFileDigests: {
      AgentProcessInfo info;
      info.program_path = request.program_path;
      info.parent_path = request.parent_path;
      info.program_digest_valid = DigestOf(request.program_path, &info.program_digest) ? 1 : 0;
      info.parent_digest_valid = DigestOf(request.parent_path, &info.parent_digest) ? 1 : 0;
      // Only the program decides `found`; a parent that cannot be hashed shows in its own flag.
      info.found = info.program_digest_valid;
      return EncodeAgentProcessInfo(kAgentCommandFileDigests, info);
    }
    default:
      return {};
  }
}

}  // namespace sim
