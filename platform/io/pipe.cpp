#include "platform/io/pipe.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/fs/prefix.h"

namespace platform {
namespace {

std::vector<uid_t> DefaultTrustedUids() {
  std::vector<uid_t> uids{0};
  struct stat info {};
  if (stat(PrefixRoot().c_str(), &info) == 0) uids.push_back(info.st_uid);
  return uids;
}

}  // namespace

Status PipeClient::Open(std::string_view windows_name, const PipeOptions& options) {
  if (fd_.valid()) return kErrorInvalidHandle;
  std::filesystem::path path;
  Status status = SocketPathFor(SocketKind::kPipe, windows_name, &path);
  if (status != kSuccess) return status;
  UniqueFd fd;
  status = ConnectMessageSocket(path, &fd);
  if (status != kSuccess) return status;
  uid_t server_uid = 0;
  status = PeerUid(fd.get(), &server_uid);
  if (status != kSuccess) return status;
  const std::vector<uid_t> trusted = options.trusted_uids ? *options.trusted_uids : DefaultTrustedUids();
  if (std::find(trusted.begin(), trusted.end(), server_uid) == trusted.end()) return kErrorAccessDenied;
  timeout_ms_ = options.timeout_ms != 0 ? options.timeout_ms : IoTimeoutMs();
  fd_ = std::move(fd);
  return kSuccess;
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
