// Service and trojan port texts and the round trip of the editors' port
// texts.
#include "core/util/service_ports.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/util/html_text.h"

namespace {

TEST(ServicePortsTest, TablesHoldEveryEntry) {
  EXPECT_EQ(ServicePortTable.size(), 88u);
  EXPECT_EQ(TrojanPortTable.size(), 366u);
  // Protocol 6 is TCP. The 332 TCP entries and the 34 others make up the 366, so an entry filed
  // under the wrong protocol shows even when the total still fits.
  const auto tcp = std::count_if(TrojanPortTable.begin(), TrojanPortTable.end(),
                                 [](const PortNameEntry& e) { return e.protocol == 6; });
  EXPECT_EQ(tcp, 332);
  EXPECT_EQ(TrojanPortTable.size() - static_cast<std::size_t>(tcp), 34u);
  // The order is part of the table: the editors list the entries as they are.
  EXPECT_EQ(ServiceEntryText(0), "1(TCP-tcpmux)");
  EXPECT_EQ(ServiceEntryText(42), "144(TCP-NeWs)");
  EXPECT_EQ(ServiceEntryText(87), "8002(TCP-rcgi)");
  // The valid indexes are 0 to 87; one past the end gives an empty text instead of reading outside
  // the table.
  EXPECT_EQ(ServiceEntryText(88), "");
  EXPECT_EQ(TrojanPortTable.front().name, "Socks Des Troie");
  EXPECT_EQ(TrojanPortTable.back().port, 65535);
}

TEST(ServicePortsTest, PortTexts) {
  struct Case {
    bool trojan;
    int port, protocol;
    bool found;
    const char* text;
  };
  // A match needs both port and protocol: 80 is http for TCP but unknown for UDP, and 31337 has a
  // different trojan name for each. Without a match the text is still filled, with the bare
  // number.
  const Case cases[] = {
      {false, 53, 17, true, "dns(53)"},
      {false, 80, 6, true, "http(80)"},
      {false, 80, 17, false, "80"},
      {false, 1900, 17, true, "upnp-mcast(1900)"},  // the repeated entry is never reached
      {false, 40000, 6, false, "40000"},
      {true, 31337, 17, true, "Trojan.Backorifice (BO)(31337)"},
      {true, 31337, 6, true, "Trojan.Netpatch(31337)"},
      {true, 12345, 6, true, "Trojan.Netbus, Ultor's Trojan(12345)"},
      {true, 5001, 6, true, "Trojan.Sokets de Trois v1./Bubbel(5001)"},
      {true, 65535, 6, true, "Trojan.BAdore Worm/Linux(65535)"},
      {true, 80, 6, false, "80"},
  };
  for (const Case& c : cases) {
    std::string text;
    const bool found = c.trojan ? TrojanPortText(c.port, c.protocol, &text) : ServicePortText(c.port, c.protocol, &text);
    EXPECT_EQ(found, c.found) << c.text;
    EXPECT_EQ(text, c.text);
  }
  EXPECT_EQ(ProtocolText(6), "TCP");
  EXPECT_EQ(ProtocolText(17), "UDP");
  // Protocols other than TCP and UDP, such as 1 for ICMP, have no text here.
  EXPECT_EQ(ProtocolText(1), "");
}

// The editors show a port as text and read the number back from it, so whatever ServiceTextForPort
// writes must be readable by PortFromServiceText. That includes the bare "8080" it writes when it
// returns false.
TEST(ServicePortsTest, EditorTextsBothWays) {
  std::string text;
  EXPECT_TRUE(ServiceTextForPort(135, &text));
  EXPECT_EQ(text, "135(TCP-ms-rpc)");
  EXPECT_TRUE(ServiceTextForPort(123, &text));  // only a UDP entry: any protocol counts
  EXPECT_EQ(text, "123(UDP-ntp)");
  EXPECT_FALSE(ServiceTextForPort(8080, &text));
  EXPECT_EQ(text, "8080");

  // Just the leading number counts; the part in brackets may differ from the table in case or
  // wording.
  EXPECT_EQ(PortFromServiceText("80(tcp-HTTP)"), 80);
  EXPECT_EQ(PortFromServiceText("8080"), 8080);
  // Text without a leading number gives 0, the same result as a typed 0.
  EXPECT_EQ(PortFromServiceText("abc"), 0);
  EXPECT_EQ(PortFromServiceText("  443x"), 443);  // read as atoi reads it
  // Every entry's text leads back to its port.
  for (std::size_t i = 0; i < ServicePortTable.size(); ++i) {
    EXPECT_EQ(PortFromServiceText(ServiceEntryText(i)), ServicePortTable[i].port) << i;
    // Ports are compared here, not texts: a port may stand in the table more than once, and the
    // lookup by port can then return the text of another entry than number i.
    ASSERT_TRUE(ServiceTextForPort(ServicePortTable[i].port, &text));
    EXPECT_EQ(PortFromServiceText(text), ServicePortTable[i].port);
  }
}

// Five markup characters and the control characters become entities, including CR, LF and 127.
// Backslashes, colons and blanks stay, so ordinary Windows paths come out unchanged.
TEST(HtmlEscapeTest, MarkupAndControlCharacters) {
  EXPECT_EQ(HtmlEscape("C:\\Program Files\\App\\app.exe"), "C:\\Program Files\\App\\app.exe");
  EXPECT_EQ(HtmlEscape("<script>alert('x') & \"y\"</script>"),
            "&lt;script&gt;alert(&#39;x&#39;) &amp; &quot;y&quot;&lt;/script&gt;");
  EXPECT_EQ(HtmlEscape("a\r\nb\x7f"), "a&#13;&#10;b&#127;");
  EXPECT_EQ(HtmlEscape("\xc3\xa9"), "\xc3\xa9");  // UTF-8 passes through
}

}  // namespace
