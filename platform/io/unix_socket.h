// Unix-socket plumbing shared by the device and pipe stand-ins: where the
// socket of a device or pipe name lives in the prefix, connecting and
// listening in message mode (SOCK_SEQPACKET: one receive returns one whole
// message), sending and receiving whole messages before a deadline of the
// platform clock, and the peer's user id.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/status.h"

namespace platform {

// Owns one descriptor and closes it on destruction. Move-only.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release();
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

enum class SocketKind { kDevice, kPipe };

// The host path of the socket for a Windows device name ("\\.\OSTMON" ->
// <prefix>/dev/OSTMON) or pipe name ("\\.\pipe\kelagent" ->
// <prefix>/pipe/kelagent). The name after the namespace prefix must be a
// single plain component (no separators, not "." or "..", no NUL), so
// outside text can never point the socket elsewhere; names compare exactly.
// kErrorInvalidParameter for anything else, kErrorFileNotFound (the
// platform's answer for a bad name) when the resulting path is too long for
// a socket address.
Status SocketPathFor(SocketKind kind, std::string_view windows_name, std::filesystem::path* host_path);

// Connects a message-mode socket to `path`. Fails at once when nobody
// listens: kErrorFileNotFound when the socket file is missing or refuses
// connections, otherwise the errno's status. The descriptor is close-on-exec.
Status ConnectMessageSocket(const std::filesystem::path& path, UniqueFd* fd);

// The users a server of the prefix may run as: root and the owner of the
// prefix folder.
std::vector<uid_t> DefaultTrustedServerUids();

// ConnectMessageSocket, then the server's user checked: a server running as
// a user not in `trusted_uids` is refused with kErrorAccessDenied, so that
// another user cannot pose as a device or the agent.
Status ConnectTrustedMessageSocket(const std::filesystem::path& path, std::span<const uid_t> trusted_uids,
                                   UniqueFd* fd);

// Binds and listens on `path`, replacing a stale socket file left by a
// process that ended (a socket someone still listens on is not replaced:
// kErrorAlreadyExists). Creates the parent folder when missing. The socket
// file appears with the prefix's mode for sockets (0660), or narrower while
// the umask strips bits, never wider.
Status ListenMessageSocket(const std::filesystem::path& path, UniqueFd* fd);

// The user id of the process at the other end of a connected socket.
Status PeerUid(int fd, uid_t* uid);

// Sends `message` as one message. Waits for room until `deadline_tick`
// (TickMs of the current clock; UINT64_MAX: no limit): kErrorTimeout when
// it passes first, kErrorBrokenPipe when the peer is gone.
Status SendWholeMessage(int fd, std::span<const std::uint8_t> message, std::uint64_t deadline_tick);

// Receives one message into `buffer`. *length is the number of bytes
// stored; a longer message is cut to the buffer and reported as
// kErrorMoreData (the rest of it is gone). kErrorBrokenPipe when the peer
// has closed, kErrorTimeout when `deadline_tick` passes first.
Status ReceiveMessage(int fd, std::span<std::uint8_t> buffer, std::size_t* length,
                      std::uint64_t deadline_tick);

// Receives one message of any size (up to `max_size`; a longer one is cut,
// giving kErrorMoreData) into *message.
Status ReceiveWholeMessage(int fd, std::size_t max_size, std::vector<std::uint8_t>* message,
                           std::uint64_t deadline_tick);

// How long a pipe read or write, and a device's answer to a new call, may
// take: the prefix setting "io_timeout_ms", 5000 by default (values below 1
// give the default). Read from the prefix's settings on each call.
std::uint32_t IoTimeoutMs();

// A deadline `timeout_ms` from now on the current clock; UINT64_MAX for
// kInfinite (0xFFFFFFFF).
std::uint64_t DeadlineAfter(std::uint32_t timeout_ms);

}  // namespace platform
