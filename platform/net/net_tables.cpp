/*
 * Turns the kernel's interface list and text tables into adapter, counter and socket records whose
 * IPv4 addresses and ports are plain host-order numbers. HostNetTables asks the kernel afresh on
 * each call and hands what it gets to parsers that work from their arguments alone. FakeNetTables
 * serves what a test stored in it, with one mutex over all its containers. Callers reach either
 * one through CurrentNetTables, which reads an atomic pointer that ScopedNetTables swaps on
 * construction and puts back on destruction.
 */
#include "platform/net/net_tables.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// The installed tables, not owned; null stands for the host's own.
std::atomic<NetTables*> g_current{nullptr};

// A file that cannot be opened gives an empty string, which the parsers turn into an empty result,
// so callers see no separate error.
std::string ReadText(const char* path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// "0100007F:0016": the address as the kernel prints a network-order word,
// the port in host order.
bool ParseEndpoint(const std::string& text, std::uint32_t* address, std::uint16_t* port) {
  // The fixed shape is 8 hex digits, a colon and 4 hex digits, 13 characters in all. The longer
  // addresses of an IPv6 table fail here.
  const auto colon = text.find(':');
  if (colon != 8 || text.size() != 13) return false;
  try {
    // On a little-endian host "0100007F" reads as 0x0100007F and ntohl makes it 0x7F000001, which
    // is 127.0.0.1. The port "0016" is already in host order and gives 22.
    const auto raw = static_cast<std::uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16));
    *address = ntohl(raw);
    *port = static_cast<std::uint16_t>(std::stoul(text.substr(9), nullptr, 16));
  } catch (...) {
    // std::stoul throws when it finds no digits or the value is out of range; the caller then
    // skips the line. *address may already be written by then.
    return false;
  }
  return true;
}

// Gives 0 for a null pointer or another address family, so a missing netmask becomes mask 0.
std::uint32_t AddressOf(const sockaddr* address) {
  if (address == nullptr || address->sa_family != AF_INET) return 0;
  return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

}  // namespace

std::uint32_t AdapterTypeOfLink(unsigned short hardware_type) {
  switch (hardware_type) {
    case ARPHRD_ETHER:
    case ARPHRD_EETHER:
      return kAdapterTypeEthernet;
    case ARPHRD_IEEE802:
    case ARPHRD_IEEE802_TR:
      return kAdapterTypeTokenRing;
    case ARPHRD_FDDI:
      return kAdapterTypeFddi;
    case ARPHRD_PPP:
      return kAdapterTypePpp;
    case ARPHRD_LOOPBACK:
      return kAdapterTypeLoopback;
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
    case ARPHRD_SLIP6:
    case ARPHRD_CSLIP6:
      return kAdapterTypeSlip;
    default:
      // Link types without a number of their own, tunnels for example, are reported as other.
      return kAdapterTypeOther;
  }
}

std::vector<NetSocket> ParseSocketTable(std::string_view text, std::uint8_t protocol) {
  std::vector<NetSocket> sockets;
  std::istringstream lines{std::string(text)};
  std::string line;
  std::getline(lines, line);  // heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    // The first four columns are slot, local endpoint, remote endpoint and state; the rest of the
    // line is ignored. A short or blank line ends up here too.
    if (!(fields >> slot >> local >> remote >> state)) continue;
    NetSocket socket;
    socket.protocol = protocol;
    if (!ParseEndpoint(local, &socket.local_address, &socket.local_port) ||
        !ParseEndpoint(remote, &socket.remote_address, &socket.remote_port)) {
      continue;
    }
    // The state column is hexadecimal: "0A" is 10, which is TcpState::kListen.
    unsigned long host_state = 0;
    try {
      host_state = std::stoul(state, nullptr, 16);
    } catch (...) {
      continue;
    }
    // TcpState uses the kernel's numbers, so 1 to 11 convert by a cast and other values become
    // kUnknown. UDP rows also carry a state number, but it is no TCP state, so theirs stays
    // kUnknown.
    if (protocol == 6) {
      socket.tcp_state =
          host_state >= 1 && host_state <= 11 ? static_cast<TcpState>(host_state) : TcpState::kUnknown;
    }
    sockets.push_back(socket);
  }
  return sockets;
}

std::map<std::string, NetAdapterCounters> ParseDevCounters(std::string_view text) {
  std::map<std::string, NetAdapterCounters> counters;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    // The heading lines contain no colon, so this check drops them without counting lines.
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // Names are padded on the left for alignment; without the trim, a lookup of "lo" would miss "
    // lo".
    name.erase(0, name.find_first_not_of(' '));
    std::istringstream fields(line.substr(colon + 1));
    std::uint64_t v[16] = {};
    int read = 0;
    while (read < 16 && fields >> v[read]) ++read;
    if (read < 12) continue;
    // Columns 4 to 7 hold other receive counters, so the sent values start at v[8].
    counters[name] = NetAdapterCounters{v[0], v[1], v[2], v[3], v[8], v[9], v[10], v[11]};
  }
  return counters;
}

// The list has a separate entry for each address of an interface, so entries with the same index
// are merged into one adapter. Their order does not matter for the hardware address and type: a
// link-layer entry may come before or after the IPv4 one.
std::vector<NetAdapter> AdaptersOfInterfaceList(const ifaddrs* list,
                                                std::uint32_t (*index_of)(const char* name)) {
  std::vector<NetAdapter> adapters;
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_name == nullptr) continue;
    const std::uint32_t index = index_of(it->ifa_name);
    auto found =
        std::find_if(adapters.begin(), adapters.end(), [&](const NetAdapter& a) { return a.index == index; });
    if (found == adapters.end()) {
      NetAdapter adapter;
      adapter.index = index;
      adapter.name = it->ifa_name;
      adapter.description = it->ifa_name;
      // A provisional type from the interface flags; it lasts if no AF_PACKET entry follows to
      // give the real link type.
      adapter.type = (it->ifa_flags & IFF_LOOPBACK) != 0 ? kAdapterTypeLoopback : kAdapterTypeOther;
      adapters.push_back(std::move(adapter));
      // push_back may have moved the elements, so the iterator is taken again.
      found = adapters.end() - 1;
    }
    if (it->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
      // sll_halen is the length of the link's address, which can exceed the 8 bytes sll_addr
      // holds; the smaller of the two bounds the copy.
      const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof(link->sll_addr));
      found->hardware_address.assign(link->sll_addr, link->sll_addr + length);
      found->type = AdapterTypeOfLink(link->sll_hatype);
    } else if (it->ifa_addr->sa_family == AF_INET && found->address == 0) {
      found->address = AddressOf(it->ifa_addr);
      found->mask = AddressOf(it->ifa_netmask);
    }
  }
  // An interface that is down or not connected has no IPv4 address; as an
  // adapter of 0.0.0.0 with mask 0.0.0.0 it would stand for every address
  // (a zone that trusts the whole Internet).
  std::erase_if(adapters, [](const NetAdapter& adapter) { return adapter.address == 0; });
  std::sort(adapters.begin(), adapters.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  return adapters;
}

std::vector<NetAdapter> HostNetTables::Adapters() {
  ifaddrs* list = nullptr;
  // A failed query looks the same to callers as a host without adapters.
  if (getifaddrs(&list) != 0) return {};
  std::vector<NetAdapter> adapters =
      AdaptersOfInterfaceList(list, [](const char* name) -> std::uint32_t { return if_nametoindex(name); });
  // The adapters own copies of the names and bytes, so the list can go before they are returned.
  freeifaddrs(list);
  return adapters;
}

// The kernel's counter table is keyed by name, so the index is translated first. *counters is left
// untouched when the result is false.
bool HostNetTables::Counters(std::uint32_t index, NetAdapterCounters* counters) {
  char name[IF_NAMESIZE] = {};
  if (if_indextoname(index, name) == nullptr) return false;
  const auto all = ParseDevCounters(ReadText("/proc/net/dev"));
  const auto found = all.find(name);
  if (found == all.end()) return false;
  *counters = found->second;
  return true;
}

std::vector<NetSocket> HostNetTables::Sockets() {
  std::vector<NetSocket> sockets = ParseSocketTable(ReadText("/proc/net/tcp"), 6);
  const std::vector<NetSocket> udp = ParseSocketTable(ReadText("/proc/net/udp"), 17);
  sockets.insert(sockets.end(), udp.begin(), udp.end());
  return sockets;
}

void FakeNetTables::AddAdapter(NetAdapter adapter) {
  std::lock_guard guard(lock_);
  const std::uint32_t index = adapter.index;
  adapters_[index] = std::move(adapter);
}

void FakeNetTables::ClearAdapters() {
  std::lock_guard guard(lock_);
  adapters_.clear();
}

// Sets the event of each watch that still exists. lock() holds the event alive during Set even if
// its watch is destroyed on another thread.
void FakeNetTables::SignalAddressChange() {
  std::lock_guard guard(lock_);
  for (const std::weak_ptr<Event>& watch : watches_) {
    if (const std::shared_ptr<Event> changed = watch.lock()) changed->Set();
  }
}

void FakeNetTables::SetCounters(std::uint32_t index, const NetAdapterCounters& counters) {
  std::lock_guard guard(lock_);
  counters_[index] = counters;
}

void FakeNetTables::AddSocket(const NetSocket& socket) {
  std::lock_guard guard(lock_);
  sockets_.push_back(socket);
}

std::vector<NetAdapter> FakeNetTables::Adapters() {
  std::lock_guard guard(lock_);
  std::vector<NetAdapter> adapters;
  for (const auto& [index, adapter] : adapters_) adapters.push_back(adapter);
  return adapters;
}

bool FakeNetTables::Counters(std::uint32_t index, NetAdapterCounters* counters) {
  std::lock_guard guard(lock_);
  const auto found = counters_.find(index);
  if (found == counters_.end()) return false;
  *counters = found->second;
  return true;
}

// Two passes put TCP before the rest while keeping insertion order within each group, the order
// HostNetTables gives.
std::vector<NetSocket> FakeNetTables::Sockets() {
  std::lock_guard guard(lock_);
  std::vector<NetSocket> tcp_first;
  for (const NetSocket& socket : sockets_)
    if (socket.protocol == 6) tcp_first.push_back(socket);
  for (const NetSocket& socket : sockets_)
    if (socket.protocol != 6) tcp_first.push_back(socket);
  return tcp_first;
}

namespace {

// Holds the lasting strong reference to its event; destroying the watch therefore expires the
// table's entry, with no call back into the table.
class FakeAddressChangeWatch : public AddressChangeWatch {
 public:
  explicit FakeAddressChangeWatch(std::shared_ptr<Event> changed) : changed_(std::move(changed)) {}

  Status Wait(Event& stop) override {
    const std::array<Event*, 2> events = {&stop, changed_.get()};
    const WaitResult result = WaitAny(events, kInfinite);
    if (result.status != kSuccess) return result.status;
    // Index 0 is `stop`, by its place in the array above.
    return result.index == 0 ? kErrorOperationAborted : kSuccess;
  }

 private:
  std::shared_ptr<Event> changed_;
};

}  // namespace

// The event is registered before the watch is handed out, so a change signalled between opening
// and the first Wait is kept in it.
std::unique_ptr<AddressChangeWatch> FakeNetTables::WatchAddressChanges() {
  auto changed = std::make_shared<Event>();
  std::lock_guard guard(lock_);
  // Entries of closed watches are cleared here, which keeps the list from growing with each watch
  // opened.
  std::erase_if(watches_, [](const std::weak_ptr<Event>& watch) { return watch.expired(); });
  // Must come before the move below, which leaves `changed` empty.
  watches_.push_back(changed);
  return std::make_unique<FakeAddressChangeWatch>(std::move(changed));
}

NetTables& HostNet() {
  static HostNetTables tables;
  return tables;
}

// The acquire load pairs with the exchange in ScopedNetTables, so a thread that sees the new
// pointer also sees the tables as set up before it was installed. The returned reference is not
// protected against a later restore.
NetTables& CurrentNetTables() {
  NetTables* tables = g_current.load(std::memory_order_acquire);
  return tables != nullptr ? *tables : HostNet();
}

// Scopes may nest, as each remembers the pointer it replaced. They must end in reverse order, or
// an outer one's restore is overwritten by an inner one's.
ScopedNetTables::ScopedNetTables(NetTables& tables)
    : previous_(g_current.exchange(&tables, std::memory_order_acq_rel)) {}

ScopedNetTables::~ScopedNetTables() { g_current.store(previous_, std::memory_order_release); }

}  // namespace platform
