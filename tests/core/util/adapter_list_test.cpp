// The adapter list from the platform's adapter information, the type texts
// and the summary's adapter text.
#include "core/util/adapter_list.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/util/ipv4_text.h"
#include "platform/net/net_tables.h"

namespace {

using platform::NetAdapter;

// std::getline gives no part for an empty field at the very end, so that one is added by hand:
// "a|b|" gives "a", "b" and "". Without it a record with an empty last field would seem to have
// one field fewer. Empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// Parsing and formatting must give back the same text, so text in another form fails whatever
// number the parser makes of it.
bool IsDotted(const std::string& text) { return FormatIpAddress(ParseIpAddress(text)) == text; }

// "00-0C-29-3A-B1-07": six upper-case hexadecimal pairs joined by "-".
bool IsMacText(const std::string& text) {
  // Six pairs and five dashes make 17 characters. The dashes stand at 2, 5, 8, 11 and 14, the
  // places where i % 3 is 2.
  if (text.size() != 17) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ok = i % 3 == 2 ? c == '-' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!ok) return false;
  }
  return true;
}

TEST(AdapterListTest, TypeTexts) {
  const struct {
    std::int32_t type;
    const char* text;
  } cases[] = {{1, "Other"},
               {6, "Ethernet Adapter"},
               {9, "Tokenring Adapter"},
               {15, "FDDI Adapter"},
               {23, "PPP Dial-up Adapter"},
               {24, "Loopback Adapter"},
               {28, "SLIP Dial-up Adapter"},
               {0, "Unknown"},
               {71, "Unknown"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, AdapterTypeText(c.type)) << c.type;
}

TEST(AdapterListTest, RefreshLeavesOutLoopbackAndBuildsFiveFieldRecords) {
  platform::FakeNetTables fake;
  fake.AddAdapter(NetAdapter{1, "lo", "lo", 0x7F000001, 0xFF000000, {}, platform::kAdapterTypeLoopback});
  // 0xC0A8010A is 192.168.1.10. The hardware address has a seventh byte, 0xEE, which must not show
  // in the text, as that holds six pairs.
  fake.AddAdapter(NetAdapter{2,
                             "eth0",
                             "eth0",
                             0xC0A8010A,
                             0xFFFFFF00,
                             {0x00, 0x0C, 0x29, 0x3A, 0xB1, 0x07, 0xEE},
                             platform::kAdapterTypeEthernet});
  // No IPv4 address and no hardware address; separators in the name.
  fake.AddAdapter(NetAdapter{3, "ppp|0~x", "ppp|0~x", 0, 0, {}, platform::kAdapterTypePpp});
  platform::ScopedNetTables installed(fake);
  CAdapterList list;
  // If the refresh only added to the list, this entry would make the size three instead of two.
  list.Add(std::make_unique<CAdapterInfo>());  // emptied by the refresh
  list.Refresh();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(6, list.at(0).type);
  EXPECT_EQ("00-0C-29-3A-B1-07", list.at(0).GetMacText());
  // "|" parts the fields and "~" the records, so both are replaced by "_" in the name "ppp|0~x".
  // Left in, they would split the second record in the wrong places. Missing addresses are written
  // as zeros, which keeps the count at five fields.
  EXPECT_EQ(
      "eth0|192.168.1.10|255.255.255.0|Ethernet Adapter|00-0C-29-3A-B1-07~"
      "ppp_0_x|0.0.0.0|0.0.0.0|PPP Dial-up Adapter|00-00-00-00-00-00",
      BuildAdapterText(list));
  // A second refresh of the same list must drop the two adapters it held.
  fake.ClearAdapters();
  list.Refresh();
  EXPECT_EQ("", BuildAdapterText(list));
}

// The host's own interfaces: whatever they are, the text parses.
TEST(AdapterListTest, HostAdaptersGiveATextThatParses) {
  // No fake tables are installed here, so the refresh reads the real interfaces and only the form
  // of the text can be checked.
  CAdapterList list;
  list.Refresh();
  const std::string text = BuildAdapterText(list);
  if (text.empty()) GTEST_SKIP() << "the host has no adapter besides loopback";
  const std::vector<std::string> records = Split(text, '~');
  ASSERT_EQ(list.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Records stand in the order of the list, which lets record i be compared with the type of
    // adapter i.
    const std::vector<std::string> fields = Split(records[i], '|');
    ASSERT_EQ(5u, fields.size()) << records[i];
    EXPECT_FALSE(fields[0].empty()) << records[i];
    EXPECT_TRUE(IsDotted(fields[1])) << records[i];
    EXPECT_TRUE(IsDotted(fields[2])) << records[i];
    EXPECT_EQ(AdapterTypeText(list.at(i).type), fields[3]);
    EXPECT_NE("Loopback Adapter", fields[3]);
    EXPECT_TRUE(IsMacText(fields[4])) << records[i];
  }
}

}  // namespace
