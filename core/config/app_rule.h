// CAppRule: one application rule, what a program (by path and SHA-1 digest,
// optionally with the parent program that started it) may do on the
// network; its sort order, and the long form of program paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/config/port_range.h"
#include "core/config/protocol_mask.h"
#include "core/config/rule_address.h"
#include "core/wire/agent_records.h"
#include "platform/fs/path_map.h"

// Rule types.
inline constexpr std::uint8_t kRuleList = 0;     // one rule of a program's rule list
inline constexpr std::uint8_t kRuleTrusted = 1;  // trusted program
inline constexpr std::uint8_t kRuleRecord = 2;
inline constexpr std::uint8_t kRuleUntil = 3;    // allowed until till_time
inline constexpr std::uint8_t kRuleTimes = 4;    // allowed num_times times
inline constexpr std::uint8_t kRuleDropped = 5;  // WriteAppRules' drop mark; never stored

// Responses.
inline constexpr std::int32_t kResponseAllow = 0;
inline constexpr std::int32_t kResponseDeny = 1;
inline constexpr std::int32_t kResponsePrompt = 2;
inline constexpr std::int32_t kResponseNotify = 3;

// A plain value; copy by assignment. The address, ports, protocol,
// response, limit and flags mean something for type 0 only.
class CAppRule {
 public:
  // Gives the record the values of a new one again.
  void Reset() { *this = CAppRule(); }

  // Equality by type: type, both paths (with case) and digests, then for
  // type 3 till_time, type 4 num_times, type 0 flags, the limit switch,
  // response, masks sharing a bit, equal ports and equal address ranges.
  bool IsEqual(const CAppRule& other) const;

  // Puts both paths in long form (GetLongPath; "-" stays) and fills both
  // digests from the file-digest provider when one is installed
  // (SetFileDigestProvider), else from the agent (file-digest request). Digests that the agent
  // does not report stay zero: when the agent does not run or answer, and
  // for a path of more than 259 characters, which is not sent. Waits for
  // the agent within the pipe's time-out; call it without holding any of
  // the store locks.
  void QueryHashes();

  // Every member alike (a reader compares two reads of a store).
  bool operator==(const CAppRule&) const = default;

  std::uint8_t type = kRuleList;
  std::string filename;               // full path of the program
  Sha1Digest sha1{};                  // zeros when not available
  std::string parent_filename = "-";  // full path of the parent, "-" for any
  Sha1Digest sha1_parent{};
  CAddrSpec address;
  CPortRange ports;
  CProtocolMask protocol;
  std::int32_t response = kResponseAllow;
  std::int32_t limited = 0;    // 1 when a connection limit is set
  std::int32_t num_conn = -1;  // connections per minute; -1 none
  std::int32_t till_time = 0;  // type 3: minutes since 1970-01-01 00:00 UTC
  std::int32_t num_times = 0;  // type 4
  std::int32_t flags = 1;      // bit 0: allow replies
};

// Computes the digests of a rule's program and parent (zeros for a file
// that cannot be read, and for "-").
using FileDigestProvider = void (*)(const std::string& program, const std::string& parent,
                                    Sha1Digest* program_digest, Sha1Digest* parent_digest);

// Makes QueryHashes take its digests from `provider` instead of the agent;
// null goes back to the agent. The install-time configurator, which runs
// before the agent service exists, installs its own file hashing; it shares
// the rule store with the console this way. Set at start-up, before any
// thread uses the store.
void SetFileDigestProvider(FileDigestProvider provider);

// Sort comparator of the rule lists, the first difference deciding: file
// name part of the program path, whole program path (both without case),
// the same two for the parent path, type, protocol mask, ports, address,
// flags.
int CompareAppRules(const CAppRule& a, const CAppRule& b);

// The long form of a Windows-form path: every component in its on-disk
// case, looked up through the prefix's drive map. A path that does not
// exist, or whose long form would have 260 or more characters, comes back
// unchanged. Any thread; touches the disk.
std::string GetLongPath(std::string_view path);
// The same with the disk's answers shared by the lookups of one pass over
// many paths (platform::LongPathNames).
std::string GetLongPath(std::string_view path, platform::LongPathNames& names);
