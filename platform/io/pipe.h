// The pipe client: a handle on a named pipe of the prefix
// ("\\.\pipe\NAME", served on the socket <prefix>/pipe/NAME) in message
// mode: one write sends one message, one read returns one whole message.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/io/unix_socket.h"

namespace platform {

struct PipeOptions {
  // Limit of each read and write in milliseconds of the platform clock;
  // 0 takes IoTimeoutMs() (the prefix setting, 5 s by default).
  std::uint32_t timeout_ms = 0;
  // The users a server may run as. Unset: the owner of the prefix folder
  // and root. A server running as anybody else is refused, so that another
  // user cannot pose as the agent.
  std::optional<std::vector<uid_t>> trusted_uids;
};

class PipeClient {
 public:
  PipeClient() = default;
  ~PipeClient() = default;  // closes the socket
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;

  // Opens the pipe. Fails at once, without waiting for a server:
  // kErrorFileNotFound when no server listens, kErrorAccessDenied when the
  // server runs as an untrusted user, kErrorInvalidParameter for a
  // malformed name, kErrorInvalidHandle when already open. Owner thread.
  Status Open(std::string_view windows_name, const PipeOptions& options = {});

  bool is_open() const { return fd_.valid(); }

  // Sends `message` as one message. kErrorTimeout when the server takes no
  // data within the time-out, kErrorBrokenPipe when it has gone,
  // kErrorInvalidHandle when not open.
  Status Write(std::span<const std::uint8_t> message);

  // Reads the next message into `buffer`; *bytes_read is the number of
  // bytes stored (a 592-byte message read into 600 bytes gives 592).
  // kErrorMoreData when the message was longer than the buffer (the stored
  // part is its beginning, the rest is discarded), kErrorTimeout when none
  // arrives within the time-out, kErrorBrokenPipe when the server closed.
  Status Read(std::span<std::uint8_t> buffer, std::uint32_t* bytes_read);

  // Drops the connection, with whatever the server still sends on it, and
  // connects again to the pipe last opened, with the same options: a new
  // connection carries nothing of the old one. The statuses of Open;
  // kErrorInvalidHandle when nothing was ever opened. Owner thread.
  Status Reopen();

  // Closes the handle; Reopen then has nothing to reopen. Idempotent.
  void Close() {
    fd_.Reset();
    name_.clear();
  }

 private:
  UniqueFd fd_;
  std::uint32_t timeout_ms_ = 0;
  std::string name_;  // of the last successful Open
  PipeOptions options_;
};

}  // namespace platform
