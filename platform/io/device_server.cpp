/*
 * Runs a device as a single thread that polls the stop event, the listener and its client sockets,
 * and turns each call frame into a handler request. A call is entered in pending_ under a fresh
 * token before the handler sees it, and Complete takes it out again to answer it, whether the
 * handler finishes at once, a cancel frame arrives or another thread completes it later. Start
 * must have succeeded before calls arrive, and Stop joins the thread before it touches the client
 * list.
 */
#include "platform/io/device_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "platform/base/bytes.h"
#include "platform/io/device_frame.h"

namespace platform {

// Owned through clients_, while pending calls hold weak references. Complete locks such a
// reference while it sends, so the descriptor stays open until that send ends even if the client
// is dropped meanwhile.
struct DeviceServer::Client {
  UniqueFd fd;
  std::mutex send_lock;  // frames from the server thread and Complete callers
};

namespace {

// A client that stops reading must not stall the device for ever.
constexpr std::uint32_t kSendTimeoutMs = 5000;

}  // namespace

DeviceServer::DeviceServer() = default;

DeviceServer::~DeviceServer() { Stop(); }

Status DeviceServer::Start(std::string_view windows_name, Handler handler) {
  if (listener_.valid()) return kErrorAlreadyExists;
  Status status = SocketPathFor(SocketKind::kDevice, windows_name, &path_);
  if (status != kSuccess) return status;
  status = ListenMessageSocket(path_, &listener_);
  if (status != kSuccess) return status;
  handler_ = std::move(handler);
  // The event is manual-reset and stays set after Stop; without this a restarted server would
  // leave its loop at the first poll.
  stop_event_.Reset();
  // Started last, because Serve uses the listener and the handler at once. On failure the listener
  // is closed, which marks the server as not running.
  if (!thread_.Start("device-serve", [this](std::stop_token stop) { Serve(std::move(stop)); })) {
    listener_.Reset();
    return kErrorNotEnoughMemory;
  }
  return kSuccess;
}

void DeviceServer::Stop() {
  if (!listener_.valid()) return;
  // The poll in Serve has no time limit, so the stop token alone would not wake it; the event
  // does.
  stop_event_.Set();
  thread_.RequestStop();
  thread_.Join();
  {
    std::lock_guard guard(lock_);
    // Other threads may still call Complete; they now find no entry and get false.
    pending_.clear();
  }
  clients_.clear();
  listener_.Reset();
  unlink(path_.c_str());
}

bool DeviceServer::SendCompleted(Client& client, std::uint32_t call_id, Status status,
                                 std::span<const std::uint8_t> output) {
  // Header and output go out in one buffer because a frame must be one message: 4 output bytes
  // make a 16-byte frame.
  std::vector<std::uint8_t> frame(device_frame::kCompletedHeaderSize + output.size());
  PutLe32(frame, 0, device_frame::kCompleted);
  PutLe32(frame, 4, call_id);
  PutLe32(frame, 8, status);
  std::copy(output.begin(), output.end(), frame.begin() + device_frame::kCompletedHeaderSize);
  std::lock_guard guard(client.send_lock);
  return SendWholeMessage(client.fd.get(), frame, DeadlineAfter(kSendTimeoutMs)) == kSuccess;
}

// Taking the entry out under lock_ decides who answers: of two callers with the same token, one
// finds it and the other gets false. The send happens after lock_ is released, so a slow client
// does not hold up the other calls' entries.
bool DeviceServer::Complete(std::uint64_t token, Status status, std::span<const std::uint8_t> output) {
  PendingCall call;
  {
    std::lock_guard guard(lock_);
    auto found = pending_.find(token);
    if (found == pending_.end()) return false;
    call = found->second;
    pending_.erase(found);
  }
  std::shared_ptr<Client> client = call.client.lock();
  if (!client) return false;
  return SendCompleted(*client, call.call_id, status,
                       output.first(std::min<std::size_t>(output.size(), call.capacity)));
}

void DeviceServer::HandleFrame(const std::shared_ptr<Client>& client, std::span<const std::uint8_t> frame) {
  const std::uint32_t kind = GetLe32(frame, 0);
  const std::uint32_t call_id = GetLe32(frame, 4);
  if (kind == device_frame::kCancel && frame.size() >= device_frame::kCancelSize) {
    // Tokens start at 1, so 0 can mean that no call matched. Call ids are chosen by clients and
    // may repeat between them, hence the comparison of the owner too.
    std::uint64_t token = 0;
    {
      std::lock_guard guard(lock_);
      for (const auto& [candidate, call] : pending_) {
        if (call.call_id == call_id && call.client.lock() == client) {
          token = candidate;
          break;
        }
      }
    }
    // Called after the guard's scope because Complete locks the same non-recursive mutex. If the
    // call was completed in between, this does nothing.
    if (token != 0) Complete(token, kErrorOperationAborted, {});
    return;
  }
  if (kind != device_frame::kCall || frame.size() < device_frame::kCallHeaderSize) return;

  DeviceRequest request;
  request.code = GetLe32(frame, 8);
  // The capacity kept for Complete is at most 131072: a client that asks for 200000 gets no more
  // than 131072 output bytes.
  request.output_capacity =
      static_cast<std::uint32_t>(std::min<std::size_t>(GetLe32(frame, 12), device_frame::kMaxPayload));
  request.input.assign(frame.begin() + device_frame::kCallHeaderSize, frame.end());
  {
    // The call is registered before the handler runs, so another thread may
    // complete it as soon as the handler has made it known.
    std::lock_guard guard(lock_);
    request.token = next_token_++;
    pending_[request.token] = PendingCall{client, call_id, request.output_capacity};
  }
  // Runs without lock_ held, so the handler may call Complete itself.
  DeviceReply reply = handler_(request);
  if (!reply.pending) {
    Complete(request.token, reply.status, reply.output);
    return;
  }
  std::uint8_t ack[device_frame::kPendingSize];
  PutLe32(ack, 0, device_frame::kPending);
  PutLe32(ack, 4, call_id);
  std::lock_guard guard(client->send_lock);
  SendWholeMessage(client->fd.get(), ack, DeadlineAfter(kSendTimeoutMs));
}

void DeviceServer::DropClient(const std::shared_ptr<Client>& client) {
  {
    // The client's calls are cancelled by its going away; nobody answers them.
    std::lock_guard guard(lock_);
    // Entries whose client no longer exists are swept out along with those of this client.
    std::erase_if(pending_, [&](const auto& entry) {
      std::shared_ptr<Client> owner = entry.second.client.lock();
      return !owner || owner == client;
    });
  }
  std::erase(clients_, client);
}

void DeviceServer::Serve(std::stop_token stop) {
  std::vector<std::uint8_t> frame;
  while (!stop.stop_requested()) {
    std::vector<pollfd> fds;
    fds.push_back({stop_event_.fd(), POLLIN, 0});
    fds.push_back({listener_.get(), POLLIN, 0});
    for (const auto& client : clients_) fds.push_back({client->fd.get(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    if ((fds[1].revents & POLLIN) != 0) {
      UniqueFd accepted(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (accepted.valid()) {
        auto client = std::make_shared<Client>();
        client->fd = std::move(accepted);
        clients_.push_back(std::move(client));
      }
    }
    // Clients accepted in this pass were not polled yet: only the first
    // fds.size() - 2 are looked at.
    std::vector<std::shared_ptr<Client>> polled(
        clients_.begin(), clients_.begin() + static_cast<std::ptrdiff_t>(fds.size() - 2));
    for (std::size_t i = 0; i < polled.size(); ++i) {
      // Any event counts, not just POLLIN: a hang-up is reported unasked, and the receive below
      // then finds the closed end.
      if (fds[i + 2].revents == 0) continue;
      // Deadline 0 has already passed, so an empty socket gives kErrorTimeout instead of stalling
      // the other clients. A frame above the size limit gives kErrorMoreData, which drops the
      // client.
      const Status status = ReceiveWholeMessage(
          polled[i]->fd.get(), device_frame::kCallHeaderSize + device_frame::kMaxPayload, &frame, 0);
      if (status == kSuccess) {
        HandleFrame(polled[i], frame);
      } else if (status != kErrorTimeout) {
        DropClient(polled[i]);
      }
    }
  }
}

}  // namespace platform
