// The host's network tables as the system's adapter and socket queries see
// them: the adapters with their IPv4 address, mask, hardware address and
// type; each adapter's traffic counters; the IPv4 TCP and UDP sockets.
// Everything that reads these asks CurrentNetTables(), so a test can install
// a FakeNetTables with exactly the adapters and sockets it needs. The
// parsers take a file's text so tests can feed fixed tables.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/sync/event.h"

struct ifaddrs;

namespace platform {

// Adapter types, numbered as the adapter information of the original
// platform numbers them. Wireless adapters have the Ethernet link type and
// are reported as Ethernet, as that platform's adapter information does.
inline constexpr std::uint32_t kAdapterTypeOther = 1;
inline constexpr std::uint32_t kAdapterTypeEthernet = 6;
inline constexpr std::uint32_t kAdapterTypeTokenRing = 9;
inline constexpr std::uint32_t kAdapterTypeFddi = 15;
inline constexpr std::uint32_t kAdapterTypePpp = 23;
inline constexpr std::uint32_t kAdapterTypeLoopback = 24;
inline constexpr std::uint32_t kAdapterTypeSlip = 28;

// The adapter type of a link-layer hardware type (ARPHRD_* numbers).
std::uint32_t AdapterTypeOfLink(unsigned short hardware_type);

struct NetAdapter {
  std::uint32_t index = 0;    // the interface index, never 0 for a real adapter
  std::string name;           // the interface name ("eth0")
  std::string description;    // text for people; the interface name on this host
  std::uint32_t address = 0;  // first IPv4 address, first octet most significant; 0 when none
  std::uint32_t mask = 0;     // its mask; 0 when none
  std::vector<std::uint8_t> hardware_address;  // empty when the adapter has none
  std::uint32_t type = kAdapterTypeOther;

  bool operator==(const NetAdapter&) const = default;
};

// Traffic of one adapter since the host started it.
struct NetAdapterCounters {
  std::uint64_t received_bytes = 0;
  std::uint64_t received_packets = 0;
  std::uint64_t received_errors = 0;
  std::uint64_t received_drops = 0;
  std::uint64_t sent_bytes = 0;
  std::uint64_t sent_packets = 0;
  std::uint64_t sent_errors = 0;
  std::uint64_t sent_drops = 0;

  bool operator==(const NetAdapterCounters&) const = default;
};

// TCP states as the host numbers them.
enum class TcpState : std::uint8_t {
  kUnknown = 0,
  kEstablished = 1,
  kSynSent = 2,
  kSynReceived = 3,
  kFinWait1 = 4,
  kFinWait2 = 5,
  kTimeWait = 6,
  kClosed = 7,
  kCloseWait = 8,
  kLastAck = 9,
  kListen = 10,
  kClosing = 11,
};

// One IPv4 socket. Addresses are numbers (first octet most significant),
// ports in host order.
struct NetSocket {
  std::uint8_t protocol = 0;  // 6 TCP, 17 UDP
  std::uint32_t local_address = 0;
  std::uint16_t local_port = 0;
  std::uint32_t remote_address = 0;
  std::uint16_t remote_port = 0;
  TcpState tcp_state = TcpState::kUnknown;  // TCP only

  bool operator==(const NetSocket&) const = default;
};

// A wait for changes of the host's IPv4 addresses, open from its creation:
// a change made after the watch was opened is not missed, however late
// Wait is called.
class AddressChangeWatch {
 public:
  virtual ~AddressChangeWatch() = default;

  // Blocks until an IPv4 address was added to or removed from an adapter
  // since the watch was opened or the last Wait returned (several changes
  // end one wait), or until `stop` is set. kSuccess: a change;
  // kErrorOperationAborted: `stop` was set (a manual-reset `stop` stays
  // set; an auto-reset one is consumed); any other status: the wait failed
  // at once and may be tried again later. One thread at a time.
  virtual Status Wait(Event& stop) = 0;
};

class NetTables {
 public:
  virtual ~NetTables() = default;

  // Every adapter that has an IPv4 address, in ascending index order (an
  // interface that is down or not connected has none and is not listed,
  // as the adapter information leaves out adapters that are not
  // connected). Any thread.
  virtual std::vector<NetAdapter> Adapters() = 0;
  // The counters of the adapter with `index`; false when there is none.
  // Any thread.
  virtual bool Counters(std::uint32_t index, NetAdapterCounters* counters) = 0;
  // The IPv4 TCP sockets, then the IPv4 UDP sockets. Any thread.
  virtual std::vector<NetSocket> Sockets() = 0;
  // A new watch for address changes; never null (a watch that cannot reach
  // the host fails its waits). Any thread.
  virtual std::unique_ptr<AddressChangeWatch> WatchAddressChanges() = 0;
};

// The host's tables: adapters from getifaddrs (AdaptersOfInterfaceList),
// counters from /proc/net/dev, sockets
// from /proc/net/tcp and /proc/net/udp, address changes from a route
// netlink socket (RTM_NEWADDR and RTM_DELADDR of the IPv4 address group).
// Holds no state.
class HostNetTables : public NetTables {
 public:
  std::vector<NetAdapter> Adapters() override;
  bool Counters(std::uint32_t index, NetAdapterCounters* counters) override;
  std::vector<NetSocket> Sockets() override;
  std::unique_ptr<AddressChangeWatch> WatchAddressChanges() override;
};

// A small working table for tests: holds what it is given, also adapters
// without an address, so that their users' handling of them can be tested.
// Thread-safe.
class FakeNetTables : public NetTables {
 public:
  // Adds `adapter`, replacing any adapter with the same index.
  void AddAdapter(NetAdapter adapter);
  // Removes every adapter.
  void ClearAdapters();
  // Ends the current or next wait of every open watch with a change, as an
  // address change on the host does.
  void SignalAddressChange();
  void SetCounters(std::uint32_t index, const NetAdapterCounters& counters);
  void AddSocket(const NetSocket& socket);

  std::vector<NetAdapter> Adapters() override;
  bool Counters(std::uint32_t index, NetAdapterCounters* counters) override;
  std::vector<NetSocket> Sockets() override;
  std::unique_ptr<AddressChangeWatch> WatchAddressChanges() override;

 private:
  std::mutex lock_;
  // The change events of the open watches; a closed watch's entry expires.
  std::vector<std::weak_ptr<Event>> watches_;
  std::map<std::uint32_t, NetAdapter> adapters_;
  std::map<std::uint32_t, NetAdapterCounters> counters_;
  std::vector<NetSocket> sockets_;
};

// The host's tables (a process-wide HostNetTables).
NetTables& HostNet();

// The tables the process uses now: HostNet() unless a test has installed
// others with ScopedNetTables.
NetTables& CurrentNetTables();

// Installs `tables` for the lifetime of this object and restores the
// previous ones afterwards. Tests only; `tables` must outlive this object.
class ScopedNetTables {
 public:
  explicit ScopedNetTables(NetTables& tables);
  ~ScopedNetTables();
  ScopedNetTables(const ScopedNetTables&) = delete;
  ScopedNetTables& operator=(const ScopedNetTables&) = delete;

 private:
  NetTables* previous_;
};

// The adapters of a getifaddrs list: one per interface index (`index_of`
// gives it by interface name), its first IPv4 address and mask, hardware
// address and type from its packet-socket entry; an interface without an
// IPv4 address is left out. In ascending index order.
std::vector<NetAdapter> AdaptersOfInterfaceList(const ifaddrs* list,
                                                std::uint32_t (*index_of)(const char* name));

// The sockets of a /proc/net/tcp or /proc/net/udp text (`protocol` 6 or
// 17); lines that do not parse are skipped.
std::vector<NetSocket> ParseSocketTable(std::string_view text, std::uint8_t protocol);

// Counters per interface name from a /proc/net/dev text: the first four
// numbers of a line are received bytes, packets, errors and drops, the
// ninth to twelfth the same for sent. Lines of fewer than 12 numbers are
// skipped.
std::map<std::string, NetAdapterCounters> ParseDevCounters(std::string_view text);

}  // namespace platform
