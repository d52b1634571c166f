// CAppRequest: one connection request or notice of a program, built from an
// application-engine event and completed with the program's paths and
// digests; and ComparePendingRequests, the order of the prompt queue that
// the learning wizard shows.
#pragma once

#include <cstdint>
#include <string>

#include "core/wire/agent_records.h"
#include "core/wire/app_engine_records.h"

// Request flags (CAppRequest::request_flags).
inline constexpr std::uint16_t kRequestAddressGiven = 0x0001;      // engine: the remote address counts
inline constexpr std::uint16_t kRequestNotificationOnly = 0x0002;  // engine: already approved
inline constexpr std::uint16_t kRequestProgramChanged =
    0x0004;  // console: program digest differs from the rule
inline constexpr std::uint16_t kRequestNoticeUncovered = 0x0008;      // console: a notice no rule covers
inline constexpr std::uint16_t kRequestKeepAfterMaxWait = 0x0010;     // console: stays past MaxWait
inline constexpr std::uint16_t kRequestInvisible = 0x0100;            // engine: program marked invisible
inline constexpr std::uint16_t kRequestParentDigestChanged = 0x0200;  // console: parent digest differs
inline constexpr std::uint16_t kRequestParentChanged = 0x0800;        // engine: the parent has changed

// Always allocated on the heap and owned by exactly one holder at a time:
// the engine read thread, PendingRequests or KnownProcesses. Not
// thread-safe by itself; the holder's lock guards it.
class CAppRequest {
 public:
  // Builds a request from an event of type 2 or 4: the request head's
  // fields copied, the port text in decimal, everything else empty or 0,
  // address choice -1, zone index 0, port choice 2, trust choice 0.
  explicit CAppRequest(const EngineEvent& event);

  std::uint8_t kind = 4;
  std::uint8_t protocol_bit = 0;
  std::uint16_t port = 0;
  std::uint32_t process_id = 0;
  std::uint32_t process_tag = 0;
  std::uint32_t remote_address = 0;  // host order
  std::uint32_t request_tag1 = 0;
  std::uint32_t request_tag2 = 0;
  std::uint16_t request_flags = 0;
  std::string program_path;       // long form
  std::string program_folder;     // up to the last backslash
  std::string program_file_name;  // after the last backslash
  Sha1Digest program_digest{};    // 0 until known
  std::string parent_path;        // long form; empty when the parent has gone
  Sha1Digest parent_digest{};
  // Seconds of the 64-bit millisecond tick when the request entered
  // PendingRequests, so that ages stay right however long the host runs.
  std::uint64_t queued_time = 0;
  std::int32_t address_choice = -1;
  std::int32_t zone_index = 0;
  std::int32_t port_choice = 2;
  std::int32_t trust_choice = 0;
  std::string port_text;
};

// The queue's clock: whole seconds of the platform's 64-bit millisecond
// tick, the unit of queued_time. Any thread.
std::uint64_t QueueSeconds();
// The queue's time `seconds` before `now`, 0 when now is the smaller.
std::uint64_t SecondsBefore(std::uint64_t now, std::int32_t seconds);

// The sort order of pending requests: negative when `a` goes first, 0 when
// equal, positive when `b` goes first. Program path descending, then parent
// path descending (both compared without regard to case), then protocol
// bit, port, remote address and request tag 2 ascending, the last two as
// unsigned numbers so that the order is strict for any values.
int ComparePendingRequests(const CAppRequest& a, const CAppRequest& b);
