#include <gtest/gtest.h>

#include <fstream>

#include "sim/command_line.h"
#include "sim/host_tables.h"
#include "sim/sha1.h"
#include "tests/support/temp_prefix.h"

namespace sim {
namespace {

TEST(CommandLineTest, SplitsWordsWithQuotesAndComments) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"process 10 \"C:\\Program Files\\a.exe\" C:\\b.exe",
       {"process", "10", "C:\\Program Files\\a.exe", "C:\\b.exe"}},
      {"  request pid=1\tport=80  # a comment", {"request", "pid=1", "port=80"}},
      {"# only a comment", {}},
      {"a \"\" b", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words;
    ASSERT_TRUE(SplitWords(c.line, &words)) << c.line;
    EXPECT_EQ(c.words, words) << c.line;
  }
  std::vector<std::string> words;
  EXPECT_FALSE(SplitWords("process 1 \"C:\\open", &words));
}

TEST(CommandLineTest, ValuesParseOrAreRefused) {
  EXPECT_EQ(0x0A000001u, ParseIpv4("10.0.0.1"));
  EXPECT_EQ(0xFFFFFFFFu, ParseIpv4("255.255.255.255"));
  for (const char* bad : {"10.0.0", "10.0.0.256", "1.2.3.4.5", "a.b.c.d", "", "1..2.3"}) {
    EXPECT_FALSE(ParseIpv4(bad)) << bad;
  }
  EXPECT_EQ(255u, ParseNumber("0xff", 255));
  EXPECT_FALSE(ParseNumber("256", 255));
  EXPECT_FALSE(ParseNumber("12x", 1000));
  EXPECT_EQ(8, ParseProtocolBit("udp-out"));
  EXPECT_EQ(17, ParseIpProtocol("UDP"));
  EXPECT_FALSE(ParseProtocolBit("tcp"));
}

TEST(HostTablesTest, SocketTableBecomesSessionEntries) {
  const char* tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
      "   1: 0F02000A:C738 08080808:01BB 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
      "   2: garbage\n"
      "   3: 0F02000A:C739 08080808:01BB 06 00000000:00000000 00:00000000 00000000  1000        0 2 1\n";
  const auto entries = ParseSocketTable(tcp, 6);
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ((ConnStateEntry{6, 0, 9, 0x7F000001, 0, 22, 0}), entries[0]);  // LISTEN
  EXPECT_EQ((ConnStateEntry{6, 0, 1, 0x0A00020F, 0x08080808, 51000, 443}), entries[1]);
  EXPECT_EQ(5u, entries[2].tcp_state);  // TIME_WAIT
  const char* udp =
      "   sl  local_address rem_address   st\n"
      "  1: 00000000:0044 00000000:0000 07 0\n"
      "  2: 0F02000A:9000 08080808:0035 01 0\n";
  const auto datagrams = ParseSocketTable(udp, 17);
  ASSERT_EQ(2u, datagrams.size());
  EXPECT_EQ(0, datagrams[0].udp_state);
  EXPECT_EQ(1, datagrams[1].udp_state);
}

TEST(HostTablesTest, DevCountersTakeReceiveAndTransmitGroups) {
  const char* dev =
      "Inter-|   Receive                                                |  Transmit\n"
      " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo "
      "colls carrier compressed\n"
      "    lo:    3267      29    0    0    0     0          0         0     3267      29    0    0    0     "
      "0       0          0\n"
      "  eth0: 4294967297 10 1 2 0 0 0 0 500 5 3 4 0 0 0 0\n";
  const auto counters = ParseDevCounters(dev);
  ASSERT_EQ(2u, counters.size());
  const AdapterCounters& eth = counters.at("eth0");
  EXPECT_EQ((std::array<std::uint32_t, 4>{1, 10, 1, 2}), eth.first);  // bytes cut to 32 bits
  EXPECT_EQ((std::array<std::uint32_t, 4>{500, 5, 3, 4}), eth.second);
}

TEST(Sha1Test, KnownDigests) {
  rlx_test::ScopedTempDir dir;
  struct Case {
    std::string content;
    const char* hex;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    const auto file = dir.path() / "data";
    std::ofstream(file, std::ios::binary) << c.content;
    Sha1Digest digest{};
    ASSERT_TRUE(Sha1OfFile(file, &digest));
    std::string hex;
    for (std::uint8_t byte : digest) {
      static const char kDigits[] = "0123456789abcdef";
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    EXPECT_EQ(c.hex, hex) << c.content.size();
  }
  Sha1Digest digest{};
  EXPECT_FALSE(Sha1OfFile(dir.path() / "missing", &digest));
}

}  // namespace
}  // namespace sim
