// The host's address-change wait: a route netlink socket subscribed to the
// IPv4 address group, polled beside the caller's stop event.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/net/net_tables.h"

namespace platform {
namespace {

class HostAddressChangeWatch : public AddressChangeWatch {
 public:
  HostAddressChangeWatch() {
    fd_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd_ < 0) {
      open_status_ = StatusFromErrno(errno);
      return;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR;
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
      open_status_ = StatusFromErrno(errno);
      close(fd_);
      fd_ = -1;
    }
  }
  ~HostAddressChangeWatch() override {
    if (fd_ >= 0) close(fd_);
  }
  HostAddressChangeWatch(const HostAddressChangeWatch&) = delete;
  HostAddressChangeWatch& operator=(const HostAddressChangeWatch&) = delete;

  Status Wait(Event& stop) override {
    if (fd_ < 0) return open_status_;
    for (;;) {
      if (stop.TryConsume()) return kErrorOperationAborted;
      const Status drained = Drain();
      if (drained != kErrorNoMoreItems) return drained;
      std::array<pollfd, 2> entries{};
      entries[0].fd = stop.fd();
      entries[0].events = POLLIN;
      entries[1].fd = fd_;
      entries[1].events = POLLIN;
      if (entries[0].fd < 0) return kErrorInvalidHandle;
      if (poll(entries.data(), entries.size(), -1) < 0 && errno != EINTR) return StatusFromErrno(errno);
    }
  }

 private:
  // Reads every queued message: kSuccess when one of them announced an
  // added or removed address, kErrorNoMoreItems when none did.
  Status Drain() {
    bool changed = false;
    alignas(nlmsghdr) std::array<char, 8192> buffer;
    for (;;) {
      const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        // The kernel dropped messages for want of room: something changed.
        if (errno == ENOBUFS) {
          changed = true;
          continue;
        }
        return StatusFromErrno(errno);
      }
      auto length = static_cast<unsigned int>(got);
      // The buffer is aligned for a header and NLMSG_NEXT steps by aligned
      // lengths, so the casts in the kernel's macros are sound.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-align"
      for (auto* header = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(header, length);
           header = NLMSG_NEXT(header, length)) {
        if (header->nlmsg_type == RTM_NEWADDR || header->nlmsg_type == RTM_DELADDR) changed = true;
      }
#pragma GCC diagnostic pop
    }
    return changed ? kSuccess : kErrorNoMoreItems;
  }

  int fd_ = -1;
  Status open_status_ = kSuccess;
};

}  // namespace

std::unique_ptr<AddressChangeWatch> HostNetTables::WatchAddressChanges() {
  return std::make_unique<HostAddressChangeWatch>();
}

}  // namespace platform
