// The sessions rows: texts of each state, which sessions are left out, and
// the host names looked up once per address.
#include "core/monitor/conn_table.h"

#include <gtest/gtest.h>

#include "platform/net/resolver.h"

namespace {

// Addresses are plain numbers with the first octet in the highest byte, so 0x0A000002 reads as
// 10.0.0.2.
constexpr std::uint32_t kLocal = 0x0A000002;   // 10.0.0.2
constexpr std::uint32_t kRouter = 0x0A000001;  // 10.0.0.1
constexpr std::uint32_t kDns = 0x08080808;     // 8.8.8.8

ConnStateEntry Tcp(std::uint32_t state, std::uint32_t source, std::uint16_t sport, std::uint32_t destination,
                   std::uint16_t dport) {
  ConnStateEntry entry;
  entry.protocol = 6;
  entry.tcp_state = state;
  entry.source_address = source;
  entry.source_port = sport;
  entry.destination_address = destination;
  entry.destination_port = dport;
  return entry;
}

// Starts from a TCP entry with state 0 and then overwrites the protocol with 17, so the state text
// must come from the UDP bits.
ConnStateEntry Udp(std::uint8_t bits, std::uint32_t source, std::uint16_t sport, std::uint32_t destination,
                   std::uint16_t dport) {
  ConnStateEntry entry = Tcp(0, source, sport, destination, dport);
  entry.protocol = 17;
  entry.udp_state = bits;
  return entry;
}

TEST(ConnTableTest, EveryTcpStateAndUdpStateBitHasItsText) {
  // The array index is the state number: 1 is ESTABLISHED and 9 is LISTEN. The last two entries,
  // 10 and 11, lie just past the known states and must read UNKNOWN.
  const char* const tcp[] = {"NONE",  "ESTABLISHED", "SYN_SENT",   "SYN_RECV", "FIN_WAIT", "TIME_WAIT",
                             "CLOSE", "CLOSE_WAIT",  "LAST_ACK",   "LISTEN",   "UNKNOWN",  "UNKNOWN"};
  for (std::uint32_t state = 0; state < std::size(tcp); ++state) {
    EXPECT_EQ(tcp[state], MakeConnTableRow(Tcp(state, kLocal, 40000, kRouter, 80)).state_text) << state;
  }
  // The largest possible state must give a text too, so the lookup may not index a table
  // unchecked.
  EXPECT_EQ("UNKNOWN", TcpStateText(0xFFFFFFFF));
  struct {
    std::uint8_t bits;
    // Bit 2 wins over bit 1: 3 and 2 both read STREAMED, 1 alone reads REPLIED. The value 4 has
    // neither bit and falls back to SENT like 0.
    const char* text;
  } const udp[] = {{3, "STREAMED"}, {2, "STREAMED"}, {1, "REPLIED"}, {0, "SENT"}, {4, "SENT"}};
  for (const auto& c : udp) {
    EXPECT_EQ(c.text, MakeConnTableRow(Udp(c.bits, kLocal, 40000, kDns, 53)).state_text) << int(c.bits);
  }
}

TEST(ConnTableTest, RowsShowServicePortsAndLeaveOutAddressesThatCannotBePeers) {
  // Four of the seven entries must disappear. The UDP session comes first here but last in the
  // expected rows, so the output order is not the input order.
  const ConnStateEntry entries[] = {
      Udp(1, kLocal, 40001, kDns, 53),
      Tcp(1, kLocal, 40000, kRouter, 80),
      Tcp(1, kLocal, 40002, 0xE0000001, 80),  // multicast destination
      Tcp(9, 0, 22, kLocal, 0),               // 0.0.0.0 source
      Udp(0, kLocal, 137, 0x0A0000FF, 137),   // broadcast destination
      Tcp(2, 0xEF000001, 5000, kRouter, 80),  // multicast source
      Tcp(2, kLocal, 40003, kRouter, 443),
  };
  CConnTable table;
  table.Build(entries);
  // Row numbers are given after the filtering, so they run 0, 1, 2 without holes. The destination
  // port shows its service name, while the source port stays a bare number.
  const std::vector<ConnTableListRow> expected = {
      {0, "0", "TCP", "10.0.0.2:40000", "10.0.0.1:http(80)", "ESTABLISHED"},
      {1, "1", "TCP", "10.0.0.2:40003", "10.0.0.1:https(443)", "SYN_SENT"},
      {2, "2", "UDP", "10.0.0.2:40001", "8.8.8.8:dns(53)", "REPLIED"},
  };
  EXPECT_EQ(expected, table.ListRows());
  // The addresses follow the rows, not the input: row 0 gives kLocal and kRouter, and kDns first
  // appears in row 2.
  EXPECT_EQ((std::vector<std::uint32_t>{kLocal, kRouter, kDns}), table.Addresses());

  // A second build replaces the rows.
  table.Build(std::span(entries, 1));
  EXPECT_EQ(1u, table.ListRows().size());
}

TEST(ConnTableTest, NamesAreLookedUpOncePerAddressAndReusedFromTheRefreshBefore) {
  platform::FakeResolver resolver;
  resolver.SetReverseAnswer(kRouter, "router.example");
  resolver.SetReverseAnswer(kDns, "dns.example");
  platform::ScopedResolver installed(resolver);

  const ConnStateEntry first[] = {Tcp(1, kLocal, 40000, kRouter, 80), Tcp(1, kLocal, 40001, kRouter, 80),
                                  Udp(1, kLocal, 40002, kDns, 53)};
  CConnTable table;
  table.Build(first);
  HostNameMap names;
  // The empty map means that no names are known from an earlier refresh, and the null event means
  // that nothing can abandon the lookups.
  ASSERT_EQ(platform::kSuccess, ResolveHostNames(table.Addresses(), {}, nullptr, &names));
  // Three rows hold six addresses, but three different ones, hence three questions.
  EXPECT_EQ((std::vector<std::uint32_t>{kLocal, kRouter, kDns}), resolver.reverse_asked());
  table.ApplyNames(names);
  const std::vector<ConnTableListRow> rows = table.ListRows();
  EXPECT_EQ("10.0.0.2:40000", rows[0].source);  // no name: dotted
  EXPECT_EQ("router.example (10.0.0.1):http(80)", rows[1].destination);
  EXPECT_EQ("dns.example (8.8.8.8):dns(53)", rows[2].destination);

  // The next snapshot asks only for the address it brings, and keeps only
  // the addresses it has.
  const ConnStateEntry second[] = {Tcp(1, kLocal, 40000, kRouter, 80), Tcp(1, kLocal, 40005, 0x0A000003, 22)};
  table.Build(second);
  HostNameMap next;
  ASSERT_EQ(platform::kSuccess, ResolveHostNames(table.Addresses(), names, nullptr, &next));
  EXPECT_EQ((std::vector<std::uint32_t>{kLocal, kRouter, kDns, 0x0A000003}), resolver.reverse_asked());
  EXPECT_EQ(3u, next.size());
  EXPECT_FALSE(next.contains(kDns));
}

TEST(ConnTableTest, AnAbandonedLookupEndsTheNames) {
  platform::FakeResolver resolver;
  platform::ScopedResolver installed(resolver);
  // The event is signalled from the start, so the call must return the abort code.
  platform::Event abandon(platform::ResetMode::kManual, true);
  const std::uint32_t addresses[] = {kLocal, kRouter};
  HostNameMap names;
  EXPECT_EQ(platform::kErrorOperationAborted, ResolveHostNames(addresses, {}, &abandon, &names));
}

}  // namespace
