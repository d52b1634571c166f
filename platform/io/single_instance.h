// One running instance of a program per user and prefix, and a way for a
// second start to wake the first: the first instance listens on an abstract
// Unix socket named after the prefix's run folder, the user and the
// program's name; a later start finds the name taken, connects and asks the
// first one to show itself. The kernel drops the name when the listener
// dies, so a crashed instance never blocks the next start. The listener
// answers only peers of its own user.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/status.h"
#include "platform/io/unix_socket.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"

namespace platform {

class SingleInstance {
 public:
  SingleInstance() = default;
  // Stops listening and joins the listener thread.
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Claims `name` for this user in the current prefix. kSuccess: this is
  // the first instance; a listener thread now calls `on_show` (on that
  // thread) for every request of a peer of the same user.
  // kErrorAlreadyExists: another instance of this user holds the name.
  // Other failures: the status of the host call.
  Status Claim(std::string_view name, std::function<void()> on_show);

  // Stops listening; the name is free again. Harmless when not claimed.
  void Release();

  // Asks the instance holding `name` to show itself. kSuccess once it
  // has taken the request; kErrorFileNotFound when none listens.
  static Status AskToShow(std::string_view name);

  // The abstract socket name of `name` for user `uid` in the current
  // prefix (without the leading zero byte). Empty when the run folder
  // cannot be read.
  static std::string SocketName(std::string_view name, uid_t uid);

  // Requests the listener refused because the peer was another user.
  int refused_peers() const { return refused_peers_; }

 private:
  void Listen(std::stop_token stop);

  UniqueFd listener_;
  Event stop_{ResetMode::kManual};
  Thread thread_;
  std::function<void()> on_show_;
  std::atomic<int> refused_peers_{0};
};

}  // namespace platform
