/*
 * Lays out and parses the agent's messages at fixed byte offsets. Encoders start from AgentHead,
 * which writes the tag and command into the first 8 bytes, and reply decoders check that head with
 * HasAgentHead before reading further. A reply carries its request's command plus one, so an
 * answer to another kind of request is refused. Requests may be longer than their command needs,
 * but replies must match their size exactly.
 */
#include "core/wire/agent_records.h"

#include <algorithm>

#include "platform/base/bytes.h"

using platform::GetLe32;
using platform::PutLe32;

namespace {

// The vector starts zeroed, so bytes no encoder writes go out as zeros.
std::vector<std::uint8_t> AgentHead(std::size_t size, std::uint32_t command) {
  std::vector<std::uint8_t> message(size);
  PutLe32(message, 0, kAgentProtocolTag);
  PutLe32(message, 4, command);
  return message;
}

// The size is compared first, so the two words are read only from a message long enough to hold
// them.
bool HasAgentHead(std::span<const std::uint8_t> message, std::size_t size, std::uint32_t command) {
  return message.size() == size && GetLe32(message, 0) == kAgentProtocolTag && GetLe32(message, 4) == command;
}

std::span<const std::uint8_t> Field(std::span<const std::uint8_t> message, std::size_t offset,
                                    std::size_t size) {
  return message.subspan(offset, size);
}

}  // namespace

std::vector<std::uint8_t> EncodeAgentVersionRequest() {
  return AgentHead(kAgentVersionRequestSize, kAgentCommandVersion);
}

std::vector<std::uint8_t> EncodeAgentProcessRequest(std::uint32_t process_id, std::uint32_t process_tag,
                                                    std::uint32_t want_digests) {
  std::vector<std::uint8_t> r = AgentHead(kAgentProcessRequestSize, kAgentCommandProcessInfo);
  PutLe32(r, 8, process_id);
  PutLe32(r, 12, want_digests);
  PutLe32(r, 16, process_tag);
  // The flag is sent at both 12 and 20; DecodeAgentRequest takes it from 12.
  PutLe32(r, 20, want_digests);
  return r;
}

bool EncodeAgentFileDigestRequest(std::string_view program_path, std::string_view parent_path,
                                  std::vector<std::uint8_t>* request) {
  // 259 characters pass and 260 are refused, leaving room for the NUL. The check comes before
  // *request is touched, so a refusal leaves the caller's vector as it was.
  if (program_path.size() >= kAgentPathFieldSize || parent_path.size() >= kAgentPathFieldSize) return false;
  std::vector<std::uint8_t> r = AgentHead(kAgentFileDigestRequestSize, kAgentCommandFileDigests);
  platform::WriteFixedString(std::span(r).subspan(8, kAgentPathFieldSize), program_path);
  platform::WriteFixedString(std::span(r).subspan(268, kAgentPathFieldSize), parent_path);
  *request = std::move(r);
  return true;
}

// The result is cleared first, so no field of an earlier request survives. On a false return the
// command may already be set, but the other fields are still empty or zero.
bool DecodeAgentRequest(std::span<const std::uint8_t> m, AgentRequest* request) {
  *request = AgentRequest{};
  if (m.size() < 8 || GetLe32(m, 0) != kAgentProtocolTag) return false;
  request->command = GetLe32(m, 4);
  switch (request->command) {
    case kAgentCommandVersion:
      return m.size() >= kAgentVersionRequestSize;
    case kAgentCommandProcessInfo:
      if (m.size() < kAgentProcessRequestSize) return false;
      request->process_id = GetLe32(m, 8);
      request->want_digests = GetLe32(m, 12);
      request->process_tag = GetLe32(m, 16);
      return true;
    case kAgentCommandFileDigests:
      if (m.size() < kAgentFileDigestRequestSize) return false;
      request->program_path = platform::ReadFixedString(Field(m, 8, kAgentPathFieldSize));
      request->parent_path = platform::ReadFixedString(Field(m, 268, kAgentPathFieldSize));
      return true;
    default:
      return false;
  }
}

std::vector<std::uint8_t> EncodeAgentVersionReply(const AgentVersion& version) {
  std::vector<std::uint8_t> r = AgentHead(kAgentVersionReplySize, kAgentCommandVersion + 1);
  PutLe32(r, 8, version.major);
  PutLe32(r, 12, version.minor);
  PutLe32(r, 16, version.build);
  return r;
}

// *version is left unchanged when the head does not match.
bool DecodeAgentVersionReply(std::span<const std::uint8_t> r, AgentVersion* version) {
  if (!HasAgentHead(r, kAgentVersionReplySize, kAgentCommandVersion + 1)) return false;
  *version = AgentVersion{GetLe32(r, 8), GetLe32(r, 12), GetLe32(r, 16)};
  return true;
}

std::vector<std::uint8_t> EncodeAgentProcessInfo(std::uint32_t command, const AgentProcessInfo& info) {
  // Both replies share one layout up to byte 592; the file-digest form adds 8 zero bytes. Any
  // command other than 5 gets the 592-byte size.
  const std::size_t size =
      command == kAgentCommandFileDigests ? kAgentFileDigestReplySize : kAgentProcessInfoSize;
  std::vector<std::uint8_t> r = AgentHead(size, command + 1);
  std::span<std::uint8_t> s(r);
  PutLe32(r, 12, info.found);
  PutLe32(r, 16, info.program_digest_valid);
  platform::WriteFixedString(s.subspan(20, kAgentPathFieldSize), info.program_path);
  // The path field ends at 20 + 260 = 280, where the digest starts. The digest ends at 300, and
  // bytes 300 to 307 stay zero before the parent's part at 308.
  std::copy(info.program_digest.begin(), info.program_digest.end(), r.begin() + 280);
  PutLe32(r, 308, info.parent_digest_valid);
  platform::WriteFixedString(s.subspan(312, kAgentPathFieldSize), info.parent_path);
  std::copy(info.parent_digest.begin(), info.parent_digest.end(), r.begin() + 572);
  return r;
}

bool DecodeAgentProcessInfo(std::uint32_t command, std::span<const std::uint8_t> r, AgentProcessInfo* info) {
  const std::size_t size =
      command == kAgentCommandFileDigests ? kAgentFileDigestReplySize : kAgentProcessInfoSize;
  // The exact size match is what keeps every fixed offset below in range; the last digest ends at
  // 572 + 20 = 592. On a mismatch *info is not touched.
  if (!HasAgentHead(r, size, command + 1)) return false;
  info->found = GetLe32(r, 12);
  info->program_digest_valid = GetLe32(r, 16);
  // Reading one byte less than the field bounds the path to 259 characters even when the field
  // holds no NUL.
  info->program_path = platform::ReadFixedString(Field(r, 20, kAgentPathFieldSize - 1));
  std::copy_n(r.begin() + 280, kDigestSize, info->program_digest.begin());
  info->parent_digest_valid = GetLe32(r, 308);
  info->parent_path = platform::ReadFixedString(Field(r, 312, kAgentPathFieldSize - 1));
  std::copy_n(r.begin() + 572, kDigestSize, info->parent_digest.begin());
  return true;
}
