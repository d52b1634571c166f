#include "platform/net/net_tables.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <string>

namespace platform {
namespace {

TEST(NetTablesTest, SocketTableGivesEndpointsAndHostStates) {
  const char* tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
      "   1: 0F02000A:C738 08080808:01BB 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
      "   2: garbage\n"
      "   3: 0F02000A:C739 08080808:01BB 06 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
      "   4: 0F02000A:C73A 08080808:01BB 3F 00000000:00000000 00:00000000 00000000  1000        0 2 1\n";
  const auto sockets = ParseSocketTable(tcp, 6);
  // Five rows give four sockets: the garbage row is dropped, and the rows after it are still read.
  ASSERT_EQ(4u, sockets.size());
  // The table prints an address as the hex of its little-endian word, so 0100007F stands for
  // 0x7F000001, but a port is plain hex: 0016 is 22, and C738 in the next socket is 51000.
  EXPECT_EQ((NetSocket{6, 0x7F000001, 22, 0, 0, TcpState::kListen}), sockets[0]);
  EXPECT_EQ((NetSocket{6, 0x0A00020F, 51000, 0x08080808, 443, TcpState::kEstablished}), sockets[1]);
  EXPECT_EQ(TcpState::kTimeWait, sockets[2].tcp_state);
  EXPECT_EQ(TcpState::kUnknown, sockets[3].tcp_state);  // a state the host does not define
  // The state column counts for TCP only. The second row carries 01, which is kEstablished under
  // protocol 6, yet under 17 it has to come out as kUnknown.
  const char* udp =
      "   sl  local_address rem_address   st\n"
      "  1: 00000000:0044 00000000:0000 07 0\n"
      "  2: 0F02000A:9000 08080808:0035 01 0\n";
  const auto datagrams = ParseSocketTable(udp, 17);
  ASSERT_EQ(2u, datagrams.size());
  EXPECT_EQ((NetSocket{17, 0, 68, 0, 0, TcpState::kUnknown}), datagrams[0]);
  EXPECT_EQ((NetSocket{17, 0x0A00020F, 0x9000, 0x08080808, 53, TcpState::kUnknown}), datagrams[1]);
}

TEST(NetTablesTest, DevCountersTakeReceiveAndSendGroupsWhole) {
  // A row holds eight receive numbers and then the send group, so the sent bytes are the ninth
  // number and the sent drops the twelfth. The row named short ends after eleven, one too few, and
  // is left out whole rather than filled up with zeros.
  const char* dev =
      "Inter-|   Receive                                                |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo "
      "colls carrier compressed\n"
      "    lo:    3267      29    0    0    0     0          0         0     3267      29    0    0    0     "
      "0       0          0\n"
      "  eth0: 4294967297 10 1 2 0 0 0 0 500 5 3 4 0 0 0 0\n"
      " short: 1 2 3 4 5 6 7 8 9 10 11\n";
  const auto counters = ParseDevCounters(dev);
  ASSERT_EQ(2u, counters.size());
  // 4294967297 is 2^32 + 1: a 32-bit byte counter would wrap to 1 here.
  EXPECT_EQ((NetAdapterCounters{4294967297u, 10, 1, 2, 500, 5, 3, 4}), counters.at("eth0"));
  EXPECT_EQ(3267u, counters.at("lo").sent_bytes);
}

TEST(NetTablesTest, HostLoopbackHasItsAddressTypeAndCounters) {
  const auto adapters = HostNet().Adapters();
  ASSERT_TRUE(std::is_sorted(adapters.begin(), adapters.end(),
                             [](const NetAdapter& a, const NetAdapter& b) { return a.index < b.index; }));
  const auto loopback = std::find_if(adapters.begin(), adapters.end(),
                                     [](const NetAdapter& a) { return a.type == kAdapterTypeLoopback; });
  ASSERT_NE(adapters.end(), loopback);
  EXPECT_NE(0u, loopback->index);
  EXPECT_EQ(loopback->name, loopback->description);
  for (const NetAdapter& adapter : adapters) EXPECT_NE(0u, adapter.address) << adapter.name;
  EXPECT_EQ(0x7F000001u, loopback->address);
  EXPECT_EQ(0xFF000000u, loopback->mask);
  NetAdapterCounters counters;
  EXPECT_TRUE(HostNet().Counters(loopback->index, &counters));
  // Index 0 names no interface, so the lookup has to report failure instead of some adapter's
  // counters.
  EXPECT_FALSE(HostNet().Counters(0, &counters));
}

TEST(NetTablesTest, FakeTablesServeThroughTheCurrentTablesWhileInstalled) {
  FakeNetTables fake;
  NetAdapter eth{2, "eth0", "Wired", 0x0A000002, 0xFFFFFF00, {1, 2, 3, 4, 5, 6}, kAdapterTypeEthernet};
  // Adapters go in as 2 then 1 and sockets as UDP then TCP, the reverse of the order expected
  // below, so the checks show that the fake sorts as the host does.
  fake.AddAdapter(eth);
  fake.AddAdapter(NetAdapter{1, "lo", "lo", 0x7F000001, 0xFF000000, {}, kAdapterTypeLoopback});
  fake.SetCounters(2, NetAdapterCounters{1, 2, 3, 4, 5, 6, 7, 8});
  fake.AddSocket(NetSocket{17, 1, 53, 0, 0, TcpState::kUnknown});
  fake.AddSocket(NetSocket{6, 1, 80, 0, 0, TcpState::kListen});
  {
    ScopedNetTables installed(fake);
    const auto adapters = CurrentNetTables().Adapters();
    ASSERT_EQ(2u, adapters.size());
    EXPECT_EQ(1u, adapters[0].index);
    EXPECT_EQ(eth, adapters[1]);
    NetAdapterCounters counters;
    ASSERT_TRUE(CurrentNetTables().Counters(2, &counters));
    EXPECT_EQ(8u, counters.sent_drops);
    // Adapter 1 is listed but was given no counters; that is a failed lookup, not a row of zeros.
    EXPECT_FALSE(CurrentNetTables().Counters(1, &counters));
    const auto sockets = CurrentNetTables().Sockets();
    ASSERT_EQ(2u, sockets.size());
    EXPECT_EQ(6, sockets[0].protocol);  // TCP first, as the host's tables
  }
  // Compares addresses, not contents: the very host object must be current again once the scope
  // has ended.
  EXPECT_EQ(&HostNet(), &CurrentNetTables());
}

// A getifaddrs list made by hand: each entry's name, flags and addresses
// live as long as the list.
class InterfaceList {
 public:
  // Appends the link-layer entry of an interface. sll_addr has room for eight bytes, so hardware
  // must not be longer.
  void Link(const char* name, unsigned short link_type, std::vector<std::uint8_t> hardware,
            unsigned flags = 0) {
    sockaddr_ll& link = links_.emplace_back();
    link.sll_family = AF_PACKET;
    link.sll_hatype = link_type;
    link.sll_halen = static_cast<unsigned char>(hardware.size());
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes; loopback is added that way.
    if (!hardware.empty()) std::memcpy(link.sll_addr, hardware.data(), hardware.size());
    Add(name, flags, reinterpret_cast<sockaddr*>(&link), nullptr);
  }
  void Ipv4(const char* name, const char* address, const char* mask, unsigned flags = 0) {
    Add(name, flags, Inet(address), Inet(mask));
  }
  // The address is ::1 whatever the name, since only its family matters to the tests.
  void Ipv6(const char* name) {
    sockaddr_in6& address = inet6_.emplace_back();
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    Add(name, 0, reinterpret_cast<sockaddr*>(&address), nullptr);
  }
  // The pointer is good only while this object lives, and null for an empty list, just as
  // getifaddrs marks the end.
  const ifaddrs* head() const { return entries_.empty() ? nullptr : &entries_.front(); }

 private:
  // The returned pointer refers to an element of inet_. inet_pton stores network byte order, as
  // the kernel would; its result is not looked at, so text must be a valid dotted address.
  sockaddr* Inet(const char* text) {
    sockaddr_in& address = inet_.emplace_back();
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return reinterpret_cast<sockaddr*>(&address);
  }
  // Appends one entry that borrows address and mask, so both must point into the deques of this
  // object. A null mask is allowed.
  void Add(const char* name, unsigned flags, sockaddr* address, sockaddr* mask) {
    ifaddrs& entry = entries_.emplace_back();
    entry.ifa_name = names_.emplace_back(name).data();
    entry.ifa_flags = flags;
    entry.ifa_addr = address;
    entry.ifa_netmask = mask;
    // emplace_back zeroes the new entry, so its ifa_next is null and ends the list; only the entry
    // before it has to be linked.
    if (entries_.size() > 1) entries_[entries_.size() - 2].ifa_next = &entry;
  }

  // deques: elements stay where they are while the list grows.
  std::deque<ifaddrs> entries_;
  // Short text lies inside the std::string object itself, so even the ifa_name pointers would
  // dangle if the strings were moved.
  std::deque<std::string> names_;
  std::deque<sockaddr_ll> links_;
  std::deque<sockaddr_in> inet_;
  std::deque<sockaddr_in6> inet6_;
};

// Takes the place of the system's name-to-index lookup, which also gives 0 for a name it does not
// know. Fixed numbers make the expected adapters the same on any machine.
std::uint32_t IndexOfTestInterface(const char* name) {
  const std::string text = name;
  if (text == "lo") return 1;
  if (text == "eth0") return 2;
  if (text == "wlan0") return 3;
  if (text == "tun0") return 4;
  return 0;
}

// An interface that is down has a link but no IPv4 address: as an adapter
// of 0.0.0.0/0.0.0.0 it would stand for every address, so it is not
// listed; neither is one with IPv6 addresses only.
TEST(NetTablesTest, InterfacesWithoutAnIpv4AddressAreNotAdapters) {
  InterfaceList list;
  // The link entries stand apart from the IPv4 ones and in another order, so hardware address and
  // type have to be joined to an address by interface name.
  list.Link("wlan0", ARPHRD_ETHER, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF});
  list.Link("eth0", ARPHRD_ETHER, {1, 2, 3, 4, 5, 6});
  list.Link("lo", ARPHRD_LOOPBACK, {}, IFF_LOOPBACK);
  list.Ipv4("lo", "127.0.0.1", "255.0.0.0", IFF_LOOPBACK);
  list.Ipv4("eth0", "192.168.1.10", "255.255.255.0");
  list.Ipv4("eth0", "10.0.0.1", "255.0.0.0");  // a second address: the first one counts
  list.Ipv6("tun0");
  list.Ipv6("wlan0");

  const std::vector<NetAdapter> adapters = AdaptersOfInterfaceList(list.head(), IndexOfTestInterface);
  ASSERT_EQ(2u, adapters.size());
  EXPECT_EQ((NetAdapter{1, "lo", "lo", 0x7F000001, 0xFF000000, {}, kAdapterTypeLoopback}), adapters[0]);
  EXPECT_EQ((NetAdapter{2, "eth0", "eth0", 0xC0A8010A, 0xFFFFFF00, {1, 2, 3, 4, 5, 6}, kAdapterTypeEthernet}),
            adapters[1]);
  EXPECT_TRUE(AdaptersOfInterfaceList(nullptr, IndexOfTestInterface).empty());
}

// Several link types may share one adapter type: both SLIP kinds give 28, while wireless, tunnel
// and typeless links all give 1.
TEST(NetTablesTest, LinkTypesMapToTheAdapterTypesOfTheAdapterInformation) {
  const struct {
    unsigned short link;
    std::uint32_t type;
  } cases[] = {
      {ARPHRD_ETHER, 6},  {ARPHRD_IEEE802_TR, 9}, {ARPHRD_FDDI, 15}, {ARPHRD_PPP, 23},
      {ARPHRD_LOOPBACK, 24}, {ARPHRD_SLIP, 28},  {ARPHRD_CSLIP, 28}, {ARPHRD_IEEE80211, 1},
      {ARPHRD_NONE, 1},   {ARPHRD_TUNNEL, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.type, AdapterTypeOfLink(c.link)) << c.link;
}

TEST(NetTablesTest, FakeAddressChangeEndsTheWaitOfEveryOpenWatch) {
  FakeNetTables fake;
  auto first = fake.WatchAddressChanges();
  auto second = fake.WatchAddressChanges();
  Event stop(ResetMode::kManual);
  // A change before the wait is not missed.
  fake.SignalAddressChange();
  EXPECT_EQ(kSuccess, first->Wait(stop));
  // The wait above took the first change, so this one needs the second signal. It may begin before
  // or after that signal, as a change is kept for a later wait.
  auto waiting = std::async(std::launch::async, [&] { return first->Wait(stop); });
  // Still ends on the first signal, although the other watch has taken it already: each watch
  // keeps its own pending change.
  EXPECT_EQ(kSuccess, second->Wait(stop));
  fake.SignalAddressChange();
  EXPECT_EQ(kSuccess, waiting.get());
  stop.Set();
  // Both changes were taken by the two earlier waits, which leaves only the stop event to end this
  // one.
  EXPECT_EQ(kErrorOperationAborted, first->Wait(stop));
}

// The adapter watcher relies on the stop event ending the host's wait.
TEST(NetTablesTest, HostAddressChangeWaitEndsOnTheStopEvent) {
  auto watch = HostNet().WatchAddressChanges();
  ASSERT_NE(nullptr, watch);
  Event stop(ResetMode::kManual);
  auto waiting = std::async(std::launch::async, [&] { return watch->Wait(stop); });
  // The event is manual-reset and stays set, so the wait ends even if its thread gets there only
  // after this call.
  stop.Set();
  const Status status = waiting.get();
  // A change on the host may end the wait first.
  EXPECT_TRUE(status == kErrorOperationAborted || status == kSuccess) << status;
}

}  // namespace
}  // namespace platform
