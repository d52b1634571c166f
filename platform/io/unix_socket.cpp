/*
 * Maps Windows pipe and device names to socket paths in the prefix and provides the message-mode
 * socket operations on them. Connecting and listening build a socket locally and hand it to the
 * caller only on success, so a failure closes it. Sending and receiving first try without blocking
 * and wait in WaitReady only when the socket is not ready, until a deadline on the platform clock.
 * DeadlineAfter makes those deadlines, so several steps can share one.
 */
#include "platform/io/unix_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "platform/base/clock.h"
#include "platform/base/crt.h"
#include "platform/fs/prefix.h"

namespace platform {
namespace {

// Sockets of the prefix are for its group, like every other file in it.
constexpr mode_t kSocketMode = kPrefixFileMode;

// Kept in lower case, because StartsWithNoCase folds only the text it is given and not the head.
constexpr std::string_view kDeviceNamespace = "\\\\.\\";
constexpr std::string_view kPipeNamespace = "\\\\.\\pipe\\";

bool StartsWithNoCase(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (a != head[i]) return false;
  }
  return true;
}

// Keeps the name a single entry of its folder: no separators, no step to a parent and no zero byte
// that would cut the path short. It also refuses a pipe name given as a device, since what is left
// after the device head still contains a backslash.
bool IsPlainComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  const std::string& text = path.native();
  // A path as long as the field is refused too, so that the zeroed field keeps a terminating zero.
  if (text.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, text.data(), text.size());
  return true;
}

// Waits until `fd` is ready for `events` or the deadline passes.
Status WaitReady(int fd, short events, std::uint64_t deadline_tick) {
  Clock& clock = CurrentClock();
  for (;;) {
    struct pollfd entry {};
    entry.fd = fd;
    entry.events = events;
    // Computed anew on each pass, so an interrupted or early-ending poll neither lengthens nor
    // shortens the total wait.
    const int timeout = clock.PollTimeoutMs(deadline_tick);
    const int ready = poll(&entry, 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    // This includes errors and hang-ups; the caller's next send or receive then reports what
    // happened.
    if (ready > 0) return kSuccess;
    // Only the platform clock decides that time is up. The largest value means no deadline, and
    // the loop then goes on until the socket is ready.
    if (deadline_tick != std::numeric_limits<std::uint64_t>::max() && clock.TickMs() >= deadline_tick) {
      return kErrorTimeout;
    }
  }
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Release leaves the source at -1, so one object alone closes the descriptor.
  if (this != &other) Reset(other.Release());
  return *this;
}

int UniqueFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// A negative value means that nothing is held. The argument must not be the descriptor already
// held, which would be closed and then kept.
void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

// The head is matched in any case but the name keeps its own: "\\.\PIPE\Agent" becomes the entry
// "Agent" of the pipe folder. *host_path is written only on success.
Status SocketPathFor(SocketKind kind, std::string_view windows_name, std::filesystem::path* host_path) {
  std::string_view name;
  if (kind == SocketKind::kPipe) {
    if (!StartsWithNoCase(windows_name, kPipeNamespace)) return kErrorInvalidParameter;
    name = windows_name.substr(kPipeNamespace.size());
  } else {
    if (!StartsWithNoCase(windows_name, kDeviceNamespace)) return kErrorInvalidParameter;
    name = windows_name.substr(kDeviceNamespace.size());
  }
  if (!IsPlainComponent(name)) return kErrorInvalidParameter;
  std::filesystem::path path =
      PrefixPath(kind == SocketKind::kPipe ? PrefixFolder::kPipe : PrefixFolder::kDev) / std::string(name);
  // Filled only to learn whether the path fits a socket address; the result is not used.
  sockaddr_un address;
  if (!FillAddress(path, &address)) return kErrorFileNotFound;
  *host_path = std::move(path);
  return kSuccess;
}

Status ConnectMessageSocket(const std::filesystem::path& path, UniqueFd* fd) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return kErrorFileNotFound;
  UniqueFd socket_fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!socket_fd.valid()) return StatusFromErrno(errno);
  int result = 0;
  do {
    result = connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    // A socket file without a listener is what a stopped engine leaves
    // behind: to the caller that is the same as a missing device.
    if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR) return kErrorFileNotFound;
    return StatusFromErrno(errno);
  }
  *fd = std::move(socket_fd);
  return kSuccess;
}

std::vector<uid_t> DefaultTrustedServerUids() {
  // User 0 is in the list whatever happens; the owner of the prefix is added only if its root can
  // be examined.
  std::vector<uid_t> uids{0};
  struct stat info {};
  if (stat(PrefixRoot().c_str(), &info) == 0) uids.push_back(info.st_uid);
  return uids;
}

Status ConnectTrustedMessageSocket(const std::filesystem::path& path, std::span<const uid_t> trusted_uids,
                                   UniqueFd* fd) {
  // The peer's user can be asked for only once connected. Holding the socket here until the check
  // has passed means a refused server is sent nothing and the caller's fd is left alone.
  UniqueFd connected;
  Status status = ConnectMessageSocket(path, &connected);
  if (status != kSuccess) return status;
  uid_t server_uid = 0;
  status = PeerUid(connected.get(), &server_uid);
  if (status != kSuccess) return status;
  if (std::find(trusted_uids.begin(), trusted_uids.end(), server_uid) == trusted_uids.end()) {
    return kErrorAccessDenied;
  }
  *fd = std::move(connected);
  return kSuccess;
}

Status ListenMessageSocket(const std::filesystem::path& path, UniqueFd* fd) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return kErrorInvalidParameter;
  std::error_code ignored;
  // A failure is not reported here; if the folder is really missing, bind fails and gives the
  // status.
  std::filesystem::create_directories(path.parent_path(), ignored);
  UniqueFd socket_fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!socket_fd.valid()) return StatusFromErrno(errno);
  // bind creates the socket file with the socket's own mode less the umask;
  // setting that mode first means the file is never open to more users
  // than it ends up with, not even between bind and the chmod below.
  if (fchmod(socket_fd.get(), kSocketMode) < 0) return StatusFromErrno(errno);
  if (bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) < 0) {
    if (errno != EADDRINUSE) return StatusFromErrno(errno);
    // The file may belong to a live server or be left from one that ended, and connecting tells
    // them apart. A live server sees this probe as a client that leaves at once. A leftover file
    // is removed and bind tried again.
    UniqueFd probe;
    if (ConnectMessageSocket(path, &probe) == kSuccess) return kErrorAlreadyExists;
    unlink(path.c_str());
    if (bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) < 0) {
      return StatusFromErrno(errno);
    }
  }
  // Only a umask that took bits away leaves anything to change: it widens
  // the mode to what the group needs.
  struct stat info {};
  // The mask drops the file type bits that st_mode also carries.
  if (stat(path.c_str(), &info) == 0 && (info.st_mode & 07777) != kSocketMode)
    chmod(path.c_str(), kSocketMode);
  // Comes last: until then connecting is refused, so no client gets in before the mode is set.
  if (listen(socket_fd.get(), 16) < 0) return StatusFromErrno(errno);
  *fd = std::move(socket_fd);
  return kSuccess;
}

Status PeerUid(int fd, uid_t* uid) {
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) < 0) return StatusFromErrno(errno);
  *uid = credentials.uid;
  return kSuccess;
}

// Since the send is tried before any waiting, a message that fits goes out even when the deadline
// has passed. MSG_NOSIGNAL turns a vanished peer into an error instead of a signal that would end
// the process.
Status SendWholeMessage(int fd, std::span<const std::uint8_t> message, std::uint64_t deadline_tick) {
  for (;;) {
    const ssize_t sent = send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) return kSuccess;  // message sockets send all or nothing
    if (errno == EINTR) continue;
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) return kErrorBrokenPipe;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return StatusFromErrno(errno);
    const Status ready = WaitReady(fd, POLLOUT, deadline_tick);
    if (ready != kSuccess) return ready;
  }
}

Status ReceiveMessage(int fd, std::span<std::uint8_t> buffer, std::size_t* length,
                      std::uint64_t deadline_tick) {
  *length = 0;
  for (;;) {
    // MSG_TRUNC makes the kernel answer the message's real length, so a
    // message longer than the buffer is noticed rather than silently cut.
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    // A 700-byte message read into 600 bytes gives got = 700, *length = 600 and kErrorMoreData.
    if (got > 0) {
      const auto whole = static_cast<std::size_t>(got);
      *length = std::min(whole, buffer.size());
      return whole > buffer.size() ? kErrorMoreData : kSuccess;
    }
    if (got == 0) return kErrorBrokenPipe;  // an empty message is never sent: this is the peer's end
    if (errno == EINTR) continue;
    if (errno == ECONNRESET || errno == ENOTCONN) return kErrorBrokenPipe;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return StatusFromErrno(errno);
    const Status ready = WaitReady(fd, POLLIN, deadline_tick);
    if (ready != kSuccess) return ready;
  }
}

Status ReceiveWholeMessage(int fd, std::size_t max_size, std::vector<std::uint8_t>* message,
                           std::uint64_t deadline_tick) {
  message->clear();
  for (;;) {
    // An empty buffer with MSG_PEEK and MSG_TRUNC asks for the length of the next message and
    // leaves it queued. The socket needs a single reader, or the message measured here may not be
    // the one read below.
    const ssize_t peeked = recv(fd, nullptr, 0, MSG_DONTWAIT | MSG_PEEK | MSG_TRUNC);
    if (peeked > 0) break;
    if (peeked == 0) return kErrorBrokenPipe;
    if (errno == EINTR) continue;
    if (errno == ECONNRESET || errno == ENOTCONN) return kErrorBrokenPipe;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return StatusFromErrno(errno);
    const Status ready = WaitReady(fd, POLLIN, deadline_tick);
    if (ready != kSuccess) return ready;
  }
  const ssize_t size = recv(fd, nullptr, 0, MSG_DONTWAIT | MSG_PEEK | MSG_TRUNC);
  if (size <= 0) return kErrorBrokenPipe;
  // The buffer never grows beyond max_size, whatever length the peer sent; ReceiveMessage then
  // reports a longer message as kErrorMoreData.
  message->resize(std::min(static_cast<std::size_t>(size), max_size));
  std::size_t length = 0;
  const Status status = ReceiveMessage(fd, *message, &length, deadline_tick);
  // Cuts the vector to what was stored, which leaves it empty when the receive failed.
  message->resize(length);
  return status;
}

std::uint32_t IoTimeoutMs() {
  const std::int32_t value = Atoi(PrefixSetting("io_timeout_ms", "5000"));
  // Zero and negative settings fall back to 5000 instead of becoming an instant or huge limit.
  return value > 0 ? static_cast<std::uint32_t>(value) : 5000;
}

// At tick 10000 a time-out of 5000 gives 15000. The value 0xFFFFFFFF gives the largest tick, which
// WaitReady takes as no limit, and 0 gives the present tick, so a socket that is not ready times
// out at once.
std::uint64_t DeadlineAfter(std::uint32_t timeout_ms) {
  if (timeout_ms == 0xFFFFFFFF) return std::numeric_limits<std::uint64_t>::max();
  return CurrentClock().TickMs() + timeout_ms;
}

}  // namespace platform
