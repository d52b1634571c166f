// The serving end of a named pipe of the prefix: listens on
// <prefix>/pipe/NAME in message mode and answers each message of each
// client with at most one message. Several clients are served at once, one
// message at a time. Used by the stand-in agent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/io/unix_socket.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"

namespace platform {

class PipeServer {
 public:
  // Runs on the server's thread for each message received; returns the
  // reply, or an empty vector for none. Must not block for long: the other
  // clients wait meanwhile.
  using Handler = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> request)>;

  PipeServer() = default;
  ~PipeServer();  // Stop
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Serves "\\.\pipe\NAME" until Stop. kErrorAlreadyExists when a live
  // server holds the name; the statuses of SocketPathFor otherwise.
  Status Start(std::string_view windows_name, Handler handler);

  // The same on a socket at any host path (a program's own control socket).
  Status StartAt(const std::filesystem::path& socket_path, Handler handler);

  // Stops the thread, closes all client sockets and removes the socket
  // file. Idempotent; not from the handler.
  void Stop();

 private:
  void Serve(std::stop_token stop);

  Handler handler_;
  UniqueFd listener_;
  std::filesystem::path path_;
  Event stop_event_{ResetMode::kManual};
  Thread thread_;
  std::vector<UniqueFd> clients_;  // server thread only
};

}  // namespace platform
