/*
 * Uses the binding of an abstract socket name as the test for a first instance, and the same
 * socket to receive wake-up requests. Claim binds, listens and starts a thread; that thread checks
 * each peer's user, reads one short request, runs the callback and answers. AskToShow is the other
 * side: it builds the same name, connects, sends the request and waits for the answer.
 */
#include "platform/io/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs/prefix.h"

namespace platform {
namespace {

// The request a second start sends, and the first instance's answer.
constexpr char kShowRequest[] = "show";
constexpr char kShowAnswer[] = "ok";

// A zero first byte in sun_path makes the address abstract. The length is part of such a name, so
// it must stop right after the last character: a 20-character name gives the offset of sun_path
// plus 21. Both Claim and AskToShow get their address here, which keeps the two equal.
bool AbstractAddress(const std::string& name, sockaddr_un* address, socklen_t* length) {
  if (name.empty() || name.size() + 1 > sizeof address->sun_path) return false;
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path + 1, name.data(), name.size());
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return true;
}

}  // namespace

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::SocketName(std::string_view name, uid_t uid) {
  // The run folder is named by its device and inode rather than its path,
  // which keeps the name short whatever the prefix's path is, and gives
  // every prefix its own names.
  struct stat run {};
  if (::stat(PrefixPath(PrefixFolder::kRun).c_str(), &run) != 0) return {};
  // Device 2049, inode 77, user 1000 and the name "panel" give
  // "rlx-run/2049:77/instance.1000.panel".
  return "rlx-run/" + std::to_string(run.st_dev) + ":" + std::to_string(run.st_ino) + "/instance." +
         std::to_string(uid) + "." + std::string(name);
}

Status SingleInstance::Claim(std::string_view name, std::function<void()> on_show) {
  // A second Claim on the same object gives up the earlier name first, even if the new claim then
  // fails.
  Release();
  sockaddr_un address{};
  socklen_t length = 0;
  if (!AbstractAddress(SocketName(name, ::getuid()), &address, &length)) return kErrorInvalidParameter;
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return StatusFromErrno(errno);
  // The kernel lets one socket hold the name, so two starts at the same moment cannot both
  // succeed.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    return errno == EADDRINUSE ? kErrorAlreadyExists : StatusFromErrno(errno);
  }
  if (::listen(fd.get(), 8) != 0) return StatusFromErrno(errno);
  listener_ = std::move(fd);
  on_show_ = std::move(on_show);
  stop_.Reset();
  if (!thread_.Start("single-instance", [this](std::stop_token stop) { Listen(stop); })) {
    listener_.Reset();
    return kErrorNotEnoughMemory;
  }
  return kSuccess;
}

void SingleInstance::Release() {
  if (!listener_.valid()) return;
  // Wakes the listener thread out of its unlimited poll; the descriptor is closed only after the
  // join, as the thread still uses it.
  stop_.Set();
  thread_.RequestStop();
  thread_.Join();
  listener_.Reset();
}

void SingleInstance::Listen(std::stop_token stop) {
  while (!stop.stop_requested()) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.fd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer.valid()) continue;
    uid_t uid = 0;
    // Checked before anything is read, so a peer of another user gets neither the callback nor an
    // answer.
    if (PeerUid(peer.get(), &uid) != kSuccess || uid != ::getuid()) {
      refused_peers_.fetch_add(1);
      continue;
    }
    // The peer sends its one request right after connecting; one that
    // stays silent is dropped after a short bound so it cannot hold the
    // listener.
    pollfd one = {peer.get(), POLLIN, 0};
    if (::poll(&one, 1, 1000) <= 0) continue;
    // Larger than the 4-byte request so that a longer message shows its extra length and is
    // refused instead of matching by its beginning.
    char request[16] = {};
    const ssize_t size = ::recv(peer.get(), request, sizeof request, MSG_DONTWAIT);
    if (size != static_cast<ssize_t>(sizeof kShowRequest - 1) ||
        std::memcmp(request, kShowRequest, sizeof kShowRequest - 1) != 0)
      continue;
    // Runs before the answer is sent, so the asking side waits for the callback as well, within
    // its own deadline.
    if (on_show_) on_show_();
    ::send(peer.get(), kShowAnswer, sizeof kShowAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
}

Status SingleInstance::AskToShow(std::string_view name) {
  sockaddr_un address{};
  socklen_t length = 0;
  if (!AbstractAddress(SocketName(name, ::getuid()), &address, &length)) return kErrorInvalidParameter;
  UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return StatusFromErrno(errno);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return kErrorFileNotFound;
  // One deadline covers both the send and the wait for the answer.
  const std::uint64_t deadline = DeadlineAfter(IoTimeoutMs());
  Status status = SendWholeMessage(
      fd.get(), std::span(reinterpret_cast<const std::uint8_t*>(kShowRequest), sizeof kShowRequest - 1), deadline);
  if (status != kSuccess) return status;
  std::uint8_t answer[8];
  std::size_t got = 0;
  status = ReceiveMessage(fd.get(), answer, &got, deadline);
  if (status != kSuccess) return status;
  return got == sizeof kShowAnswer - 1 && std::memcmp(answer, kShowAnswer, got) == 0 ? kSuccess
                                                                                      : kErrorInvalidParameter;
}

}  // namespace platform
