/*
 * Turns a pipe name into a socket path, connects if the server runs as a trusted user, then moves
 * one message per call, each with a fresh deadline. Name and options are stored only after a
 * successful connection; Reopen closes the old socket first, since Open refuses while one is held,
 * and then replays them.
 */
#include "platform/io/pipe.h"

namespace platform {

Status PipeClient::Open(std::string_view windows_name, const PipeOptions& options) {
  if (fd_.valid()) return kErrorInvalidHandle;
  std::filesystem::path path;
  Status status = SocketPathFor(SocketKind::kPipe, windows_name, &path);
  if (status != kSuccess) return status;
  const std::vector<uid_t> trusted =
      options.trusted_uids ? *options.trusted_uids : DefaultTrustedServerUids();
  status = ConnectTrustedMessageSocket(path, trusted, &fd_);
  if (status != kSuccess) return status;
  timeout_ms_ = options.timeout_ms != 0 ? options.timeout_ms : IoTimeoutMs();
  name_ = windows_name;
  options_ = options;
  return kSuccess;
}

Status PipeClient::Reopen() {
  if (name_.empty()) return kErrorInvalidHandle;
  fd_.Reset();
  // A copy, because Open assigns its view to name_, which the view would otherwise point into.
  const std::string name = name_;
  return Open(name, options_);
}

Status PipeClient::Write(std::span<const std::uint8_t> message) {
  if (!fd_.valid()) return kErrorInvalidHandle;
  if (message.empty()) return kSuccess;  // an empty message would read as the end of the pipe
  return SendWholeMessage(fd_.get(), message, DeadlineAfter(timeout_ms_));
}

Status PipeClient::Read(std::span<std::uint8_t> buffer, std::uint32_t* bytes_read) {
  *bytes_read = 0;
  if (!fd_.valid()) return kErrorInvalidHandle;
  std::size_t length = 0;
  const Status status = ReceiveMessage(fd_.get(), buffer, &length, DeadlineAfter(timeout_ms_));
  *bytes_read = static_cast<std::uint32_t>(length);
  return status;
}

}  // namespace platform
