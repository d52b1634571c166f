// The frames that carry device I/O controls over a device's Unix socket,
// shared by the client (device.h) and the server helper (device_server.h).
// Each frame is one message of the message-mode socket; all words are
// 32-bit little-endian.
//
//   client -> device
//     call       kind 1, call id, control code, output capacity, input bytes...
//     cancel     kind 2, call id
//   device -> client
//     completed  kind 3, call id, status, output bytes... (the byte count is
//                the number of output bytes, never more than the capacity)
//     pending    kind 4, call id: the call stays pending until a later
//                "completed" frame for the same id
//
// The device answers every call with exactly one "completed" frame and, when
// it did not complete the call while handling it, one "pending" frame before
// it. A client that closes its socket cancels every call it still has in
// flight; the device drops them without answering.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::device_frame {

inline constexpr std::uint32_t kCall = 1;
inline constexpr std::uint32_t kCancel = 2;
inline constexpr std::uint32_t kCompleted = 3;
inline constexpr std::uint32_t kPending = 4;

inline constexpr std::size_t kCallHeaderSize = 16;
inline constexpr std::size_t kCancelSize = 8;
inline constexpr std::size_t kCompletedHeaderSize = 12;
inline constexpr std::size_t kPendingSize = 8;

// Largest input or output of one call. The largest record of the system's
// devices is 90114 bytes; the socket's send buffer holds a frame of this
// size whole.
inline constexpr std::size_t kMaxPayload = 128 * 1024;

}  // namespace platform::device_frame
