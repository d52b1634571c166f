/*
 * Serves request and reply messages from one thread that polls the stop event, the listener and
 * the clients. Each ready client has one message read, handed to the handler and answered before
 * the next client's turn. Clients that fail are removed after the pass, and new ones are accepted
 * last.
 */
#include "platform/io/pipe_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

// Requests of the system's pipes are at most a few hundred bytes; anything
// far larger is cut and answered as what fits.
constexpr std::size_t kMaxRequest = 64 * 1024;
constexpr std::uint32_t kSendTimeoutMs = 5000;

}  // namespace

PipeServer::~PipeServer() { Stop(); }

Status PipeServer::Start(std::string_view windows_name, Handler handler) {
  std::filesystem::path path;
  const Status status = SocketPathFor(SocketKind::kPipe, windows_name, &path);
  if (status != kSuccess) return status;
  return StartAt(path, std::move(handler));
}

Status PipeServer::StartAt(const std::filesystem::path& socket_path, Handler handler) {
  if (listener_.valid()) return kErrorAlreadyExists;
  path_ = socket_path;
  const Status status = ListenMessageSocket(path_, &listener_);
  if (status != kSuccess) return status;
  handler_ = std::move(handler);
  // Still set from an earlier Stop, the event would end the new thread at its first poll.
  stop_event_.Reset();
  if (!thread_.Start("pipe-serve", [this](std::stop_token stop) { Serve(std::move(stop)); })) {
    listener_.Reset();
    return kErrorNotEnoughMemory;
  }
  return kSuccess;
}

void PipeServer::Stop() {
  if (!listener_.valid()) return;
  stop_event_.Set();
  thread_.RequestStop();
  thread_.Join();
  // Serve works on this list without a lock, so it may be cleared only after the join.
  clients_.clear();
  listener_.Reset();
  unlink(path_.c_str());
}

void PipeServer::Serve(std::stop_token stop) {
  std::vector<std::uint8_t> request;
  while (!stop.stop_requested()) {
    std::vector<pollfd> fds;
    fds.push_back({stop_event_.fd(), POLLIN, 0});
    fds.push_back({listener_.get(), POLLIN, 0});
    for (const auto& client : clients_) fds.push_back({client.get(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    // Failed sockets are only noted here and closed after the loop, so the descriptors in fds stay
    // valid throughout the pass.
    std::vector<int> gone;
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const Status status = ReceiveWholeMessage(fds[i].fd, kMaxRequest, &request, 0);
      // kErrorMoreData still carries the beginning: a 70000-byte request reaches the handler as
      // its first 65536 bytes.
      if (status == kSuccess || status == kErrorMoreData) {
        const std::vector<std::uint8_t> reply = handler_(request);
        // An empty reply is not sent, since a zero-length message would read as the end of the
        // pipe.
        if (!reply.empty() && SendWholeMessage(fds[i].fd, reply, DeadlineAfter(kSendTimeoutMs)) != kSuccess) {
          gone.push_back(fds[i].fd);
        }
      } else if (status != kErrorTimeout) {
        gone.push_back(fds[i].fd);
      }
    }
    std::erase_if(clients_, [&](const UniqueFd& client) {
      return std::find(gone.begin(), gone.end(), client.get()) != gone.end();
    });
    if ((fds[1].revents & POLLIN) != 0) {
      UniqueFd accepted(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (accepted.valid()) clients_.push_back(std::move(accepted));
    }
  }
}

}  // namespace platform
