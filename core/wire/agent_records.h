// The agent's pipe \\.\pipe\kelagent, as the console, the stand-in agent and
// the tests see it: its three requests and their replies.
// Every multi-byte field is little-endian unless a comment says "network
// order". All functions are pure and thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char kAgentPipeName[] = "\\\\.\\pipe\\kelagent";
// The first word of every request; the agent answers requests without it
// with nothing. Replies carry it too, with the request's command plus one.
inline constexpr std::uint32_t kAgentProtocolTag = 0x52584C41;

inline constexpr std::uint32_t kAgentCommandVersion = 1;
inline constexpr std::uint32_t kAgentCommandProcessInfo = 3;
inline constexpr std::uint32_t kAgentCommandFileDigests = 5;

inline constexpr std::size_t kAgentVersionRequestSize = 8;
inline constexpr std::size_t kAgentVersionReplySize = 20;
inline constexpr std::size_t kAgentProcessRequestSize = 24;
inline constexpr std::size_t kAgentProcessInfoSize = 592;
inline constexpr std::size_t kAgentFileDigestRequestSize = 528;
inline constexpr std::size_t kAgentFileDigestReplySize = 600;
inline constexpr std::size_t kAgentPathFieldSize = 260;  // 259 characters and the NUL
inline constexpr std::size_t kDigestSize = 20;

using Sha1Digest = std::array<std::uint8_t, kDigestSize>;

struct AgentVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;
};

// What the agent knows of a process or of two named files.
struct AgentProcessInfo {
  std::uint32_t found = 0;
  std::uint32_t program_digest_valid = 0;
  std::string program_path;  // at most 259 characters
  Sha1Digest program_digest{};
  std::uint32_t parent_digest_valid = 0;
  std::string parent_path;  // at most 259 characters; empty when there is none
  Sha1Digest parent_digest{};
};

// A request as the agent receives it.
struct AgentRequest {
  std::uint32_t command = 0;
  // Process information.
  std::uint32_t process_id = 0;
  std::uint32_t process_tag = 0;
  std::uint32_t want_digests = 0;
  // File digests.
  std::string program_path;
  std::string parent_path;
};

std::vector<std::uint8_t> EncodeAgentVersionRequest();
std::vector<std::uint8_t> EncodeAgentProcessRequest(std::uint32_t process_id, std::uint32_t process_tag,
                                                    std::uint32_t want_digests);
// False, encoding nothing, when a path has more than 259 characters: it
// would be cut into the name of another file.
bool EncodeAgentFileDigestRequest(std::string_view program_path, std::string_view parent_path,
                                  std::vector<std::uint8_t>* request);
// The request of a whole message; false for a wrong tag, an unknown command
// or a message shorter than its command's size.
bool DecodeAgentRequest(std::span<const std::uint8_t> message, AgentRequest* request);

std::vector<std::uint8_t> EncodeAgentVersionReply(const AgentVersion& version);
// False unless `reply` is 20 bytes with the tag and the version command + 1.
bool DecodeAgentVersionReply(std::span<const std::uint8_t> reply, AgentVersion* version);

// A process-information reply (592 bytes) or, with `command` 5, a
// file-digest reply (600 bytes); paths longer than 259 characters are cut.
std::vector<std::uint8_t> EncodeAgentProcessInfo(std::uint32_t command, const AgentProcessInfo& info);
// Reads a reply to `command` (3 or 5): false unless it has the full size of
// that reply, the tag and the command + 1. Paths stop at the end of their
// 260-byte fields.
bool DecodeAgentProcessInfo(std::uint32_t command, std::span<const std::uint8_t> reply,
                            AgentProcessInfo* info);
