// The serving end of a device of the prefix: listens on <prefix>/dev/NAME,
// takes the I/O controls of any number of clients and hands each to a
// handler, which completes it at once or leaves it pending and completes it
// later from any thread. Used by the stand-in engines; the frames are those
// of device_frame.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/io/unix_socket.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"

namespace platform {

// One I/O control as the device receives it.
struct DeviceRequest {
  std::uint64_t token = 0;  // names the call for DeviceServer::Complete
  std::uint32_t code = 0;
  std::vector<std::uint8_t> input;
  std::uint32_t output_capacity = 0;
};

// The handler's answer: completed now with a status and output (cut to the
// call's capacity), or left pending.
struct DeviceReply {
  bool pending = false;
  Status status = kSuccess;
  std::vector<std::uint8_t> output;

  static DeviceReply Pending() { return DeviceReply{true, kSuccess, {}}; }
  static DeviceReply Done(Status status, std::vector<std::uint8_t> output = {}) {
    return DeviceReply{false, status, std::move(output)};
  }
};

class DeviceServer {
 public:
  // Runs on the server's thread for every call, one at a time. It must not
  // block; a call it leaves pending is completed later with Complete.
  using Handler = std::function<DeviceReply(const DeviceRequest&)>;

  DeviceServer();
  // Stops serving (see Stop).
  ~DeviceServer();
  DeviceServer(const DeviceServer&) = delete;
  DeviceServer& operator=(const DeviceServer&) = delete;

  // Serves the device "\\.\NAME" until Stop. kErrorAlreadyExists when a live
  // server already holds the name; the statuses of SocketPathFor otherwise.
  Status Start(std::string_view windows_name, Handler handler);

  // Completes a pending call with `status` and `output` (cut to the call's
  // capacity). False when the call no longer waits: it was completed,
  // cancelled, its client has gone or the completion could not be
  // delivered (the client closed its end meanwhile); the caller then keeps
  // what it would have sent for another call. Any thread, also from the
  // handler.
  bool Complete(std::uint64_t token, Status status, std::span<const std::uint8_t> output);

  // Stops the thread, drops every pending call, closes all client sockets
  // and removes the socket file. Idempotent; not from the handler.
  void Stop();

 private:
  struct Client;
  struct PendingCall {
    std::weak_ptr<Client> client;
    std::uint32_t call_id = 0;
    std::uint32_t capacity = 0;
  };

  void Serve(std::stop_token stop);
  void HandleFrame(const std::shared_ptr<Client>& client, std::span<const std::uint8_t> frame);
  void DropClient(const std::shared_ptr<Client>& client);
  static bool SendCompleted(Client& client, std::uint32_t call_id, Status status,
                            std::span<const std::uint8_t> output);

  Handler handler_;
  UniqueFd listener_;
  std::filesystem::path path_;
  Event stop_event_{ResetMode::kManual};
  Thread thread_;
  std::mutex lock_;  // guards pending_ and next_token_
  std::uint64_t next_token_ = 1;
  std::map<std::uint64_t, PendingCall> pending_;
  std::vector<std::shared_ptr<Client>> clients_;  // server thread only
};

}  // namespace platform
