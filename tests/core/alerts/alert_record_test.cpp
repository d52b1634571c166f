// Alert texts of every kind, built from the engines' records as they come
// off the devices.
#include "core/alerts/alert_record.h"

#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/base/fake_clock.h"

namespace {

// Packs four octets with the first in the highest byte: Ip(1, 2, 3, 4) is 0x01020304. The octets
// are not masked, so a value above 255 would spill into its neighbour.
constexpr std::uint32_t Ip(int a, int b, int c, int d) {
  return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
         (static_cast<std::uint32_t>(c) << 8) | static_cast<std::uint32_t>(d);
}

// Alerts take their time from the clock when they are filled, so the fixture pins it; without that
// the expected time texts could not be constants. clock_ has to be declared before scoped_clock_,
// which refers to it: members are built in order of declaration and destroyed in reverse.
class AlertRecordTest : public ::testing::Test {
 protected:
  // 2023-11-14 22:13:20 UTC, local time one hour later.
  platform::FakeClock clock_{platform::FakeClock::kDefaultStartTick, platform::FakeClock::kDefaultUnixTimeMs, 60};
  platform::ScopedClock scoped_clock_{clock_};
};

// One row of the table below: the raw record that goes in and the texts and severity that must
// come out. The name serves only to identify the row when it fails.
struct Expected {
  const char* name;
  InspectAlertRecord record;
  const char* kind;
  int severity;
  const char* description;
  const char* details;
};

// Fills a packet alert from readable arguments. For ICMP the source port is not a port but the
// type in the high byte and the code in the low one: 0x0302 is type 3, code 2, and 0x0800 is an
// echo request.
PacketAlert Packet(std::uint8_t protocol, std::uint32_t src, std::uint16_t sport, std::uint32_t dst,
                   std::uint16_t dport, bool incoming, bool denied, std::uint16_t rule, std::uint8_t flags = 0) {
  PacketAlert p;
  p.ip_protocol = protocol;
  p.source_address = src;
  p.source_port = sport;
  p.destination_address = dst;
  p.destination_port = dport;
  // Direction is coded 2 for incoming and 1 for outgoing; action is 2 for denied and 0 for
  // allowed. These codes choose the words Incoming or Outgoing and Denied or Allowed in the
  // details.
  p.direction = incoming ? 2 : 1;
  p.action = denied ? 2 : 0;
  // The index counts from 0 and the text from 1, so index 4 reads as rule 5. Index 65535 must read
  // as 65536, so the addition has to be done in more than 16 bits.
  p.rule_index = rule;
  // Only the TCP texts show the flags: 0x12 gives SYN ACK, and 0xFF gives all eight names, SYN and
  // ACK first.
  p.tcp_flags = flags;
  return p;
}

TEST_F(AlertRecordTest, NetworkAlertTexts) {
  InspectAlertRecord many_hosts = EncodeFloodAlert({0x01, {Ip(1, 2, 3, 4), Ip(5, 6, 7, 8)}, 10, 2});
  many_hosts[13] = 30;  // the engine counted 30 hosts, recorded 2 (the rest are 0.0.0.0)
  // The packet severities fit a sum that starts at -2 and adds 2 for incoming, 2 for denied, 1 for
  // a known service and 2 for a trojan port. A denied incoming UDP packet to dns gives -2 + 2 + 2
  // + 1 = 3; an allowed outgoing TCP one to http gives -1. Port names depend on the protocol: 4000
  // is a service for TCP only, so the UDP row shows the trojan name. Scans and floods have
  // severity 3 throughout the table.
  const Expected cases[] = {
      {"allowed outgoing TCP to a service", EncodePacketAlert(Packet(6, Ip(10, 0, 0, 5), 40000, Ip(93, 184, 216, 34), 80, false, false, 4, 0x12)),
       "Information", -1, "TCP connection request - http(80)",
       "<b>Allowed Outgoing TCP connection request - http(80)</b><br><b>Source:</b> 10.0.0.5:40000 "
       "<br><b>Destination:</b>93.184.216.34:http(80) <br><b>TCP Flags:</b>SYN ACK  <b>Reason:</b> Network "
       "Control Rule 5. "},
      {"denied incoming TCP to a trojan port", EncodePacketAlert(Packet(6, Ip(203, 0, 113, 9), 4444, Ip(192, 168, 1, 10), 12345, true, true, 0, 0xFF)),
       "Policy Violation", 4, "TCP connection request - Trojan.Netbus, Ultor's Trojan(12345)",
       "<b>Denied Incoming TCP connection request - Trojan.Netbus, Ultor's Trojan(12345)</b><br><b>Source:</b> "
       "203.0.113.9:4444 <br><b>Destination:</b>192.168.1.10:12345 <br><b>TCP Flags:</b>SYN ACK FIN RST PSH URG "
       "CWR ECE  <b>Reason:</b> Network Control Rule 1. In the attackers' world; this port is usually used by "
       "Trojan.Netbus, Ultor's Trojan(12345)"},
      {"denied incoming UDP between services", EncodePacketAlert(Packet(17, Ip(8, 8, 8, 8), 53, Ip(10, 0, 0, 2), 53, true, true, 2)),
       "Policy Violation", 3, "UDP connection request - dns(53)",
       "<b>Denied Incoming UDP connection request - dns(53)</b><br> <b>Source:</b> 8.8.8.8:dns(53) "
       "<br><b>Destination:</b>10.0.0.2:dns(53) <br><b>Reason:</b>Network Control Rule 3. "},
      {"allowed outgoing UDP to an unknown port", EncodePacketAlert(Packet(17, Ip(10, 0, 0, 2), 5353, Ip(10, 0, 0, 3), 40001, false, false, 65535)),
       "Information", -2, "UDP connection request - 40001",
       "<b>Allowed Outgoing UDP connection request - 40001</b><br> <b>Source:</b> 10.0.0.2:5353 "
       "<br><b>Destination:</b>10.0.0.3:40001 <br><b>Reason:</b>Network Control Rule 65536. "},
      {"UDP to a trojan port that is a TCP service", EncodePacketAlert(Packet(17, Ip(10, 0, 0, 2), 1, Ip(10, 0, 0, 3), 4000, true, false, 0)),
       "Information", 2, "UDP connection request - Trojan.WityWorm (BlackICE/ISS)(4000)",  // a TCP service only
       "<b>Allowed Incoming UDP connection request - Trojan.WityWorm (BlackICE/ISS)(4000)</b><br> <b>Source:</b> 10.0.0.2:1 "
       "<br><b>Destination:</b>10.0.0.3:4000 <br><b>Reason:</b>Network Control Rule 1. In the attackers' world; "
       "this port is usually used by Trojan.WityWorm (BlackICE/ISS)(4000)"},
      {"ICMP to a broadcast address is shown", EncodePacketAlert(Packet(1, Ip(1, 2, 3, 4), 0x0302, Ip(192, 168, 1, 255), 0, true, true, 0)),
       "Policy Violation", 2, "ICMP request - ICMP_UNREACH[ICMP_UNREACH_PROTOCOL](bad protocol)",
       "<b>Denied Incoming ICMP request - ICMP_UNREACH[ICMP_UNREACH_PROTOCOL](bad protocol)</b><br> "
       "<b>Source:</b> 1.2.3.4 <br><b>Destination:</b>192.168.1.255 <br><b>Reason:</b> Network Control Rule 1. "},
      {"ICMP echo", EncodePacketAlert(Packet(1, Ip(1, 2, 3, 4), 0x0800, Ip(5, 6, 7, 8), 0, false, false, 1)),
       "Information", -2, "ICMP request - ICMP_ECHO(echo service)",
       "<b>Allowed Outgoing ICMP request - ICMP_ECHO(echo service)</b><br> <b>Source:</b> 1.2.3.4 "
       "<br><b>Destination:</b>5.6.7.8 <br><b>Reason:</b> Network Control Rule 2. "},
      {"other IP protocol", EncodePacketAlert(Packet(47, Ip(1, 2, 3, 4), 0, Ip(5, 6, 7, 8), 0, true, false, 0)),
       "Information", 0, "IP protocol - (47)",
       "<b>Allowed Incoming IP protocol - (47)</b><br> <b>Source:</b> 1.2.3.4 <br><b>Destination:</b>5.6.7.8 "
       "<br><b>Reason:</b> Network Control Rule 1. "},
      {"TCP port scan", EncodePortScanAlert({6, Ip(10, 0, 0, 9), {21, 22, 23, 80}}), "Port Scan", 3,
       "TCP Port Scan - 10.0.0.9 ",
       "<b>TCP Port Scan Attacker:</b> 10.0.0.9 <br><b>Scanned Ports:</b> 21, 22, 23, 80 <br><b>Number of "
       "probes:</b> 4 The attacker has been temporarily blocked."},
      {"UDP port scan", EncodePortScanAlert({0, Ip(10, 0, 0, 9), {65535}}), "Port Scan", 3,
       "UDP Port Scan - 10.0.0.9 ",
       "<b>UDP Port Scan Attacker:</b> 10.0.0.9 <br><b>Scanned Ports:</b> 65535 <br><b>Number of "
       "probes:</b> 1 The attacker has been temporarily blocked."},
      {"SYN flood by several attackers", EncodeFloodAlert({0x01, {Ip(1, 2, 3, 4), Ip(5, 6, 7, 8), Ip(9, 10, 11, 12)}, 1000, 30}),
       "DOS", 3, "DOS Attack - SYN Flood",
       "<b>DOS Attack</b> - SYN Flood 1000 packets for 30 seconds Number of hosts: 3  Attacker(s): 1.2.3.4, "
       "5.6.7.8, 9.10.11.12The firewall is already in secured state.No need to switch to EMERGENCY mode"},
      {"UDP flood that switched to emergency mode", EncodeFloodAlert({0x22, {Ip(1, 2, 3, 4)}, 5, 1}), "DOS", 3,
       "DOS Attack - UDP Flood",
       "<b>DOS Attack</b> - UDP Flood 5 packets for 1 seconds Number of hosts: 1  Attacker(s): 1.2.3.4The "
       "firewall has been switched to EMERGENCY mode"},
      {"SYN flood with another flood's emergency bit", EncodeFloodAlert({0x21, {Ip(1, 2, 3, 4)}, 5, 1}), "DOS", 3,
       "DOS Attack - SYN Flood",
       "<b>DOS Attack</b> - SYN Flood 5 packets for 1 seconds Number of hosts: 1  Attacker(s): 1.2.3.4The "
       "firewall is already in secured state.No need to switch to EMERGENCY mode"},
      {"ICMP flood", EncodeFloodAlert({0x04, {Ip(1, 2, 3, 4), Ip(4, 3, 2, 1)}, 7, 9}), "DOS", 3,
       "DOS Attack - ICMP(Ping) Flood",
       "<b>DOS Attack</b> - ICMP(Ping) Flood 7 packets for 9 seconds Number of hosts: 2  Attacker(s): 1.2.3.4, "
       "4.3.2.1The firewall is already in secured state.No need to switch to EMERGENCY mode"},
      {"emergency bit alone", EncodeFloodAlert({0x40, {Ip(1, 2, 3, 4)}, 5, 1}), "DOS", 3, "",
       " Attacker(s): 1.2.3.4The firewall has been switched to EMERGENCY mode"},
      {"flood with more hosts than recorded", many_hosts, "DOS", 3, "DOS Attack - SYN Flood",
       "<b>DOS Attack</b> - SYN Flood 10 packets for 2 seconds Number of hosts: 30  Attacker(s): 1.2.3.4, "
       "5.6.7.8, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, "
       "0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0, 0.0.0.0The firewall is already in "
       "secured state.No need to switch to EMERGENCY mode"},
  };
  // In the flood rows the low bits name the flood and the higher ones tell of the emergency
  // switch. 0x22 is a UDP flood with its own emergency bit, 0x02 + 0x20. 0x21 is a SYN flood with
  // the UDP one, and so reads as already secured. 0x40 alone names no flood, which leaves the
  // description empty, yet still reports the switch.
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    // A new alert for each row, so that no text left by the row before can make a check pass.
    CAlertRecord alert;
    alert.SetFromNetworkEvent(c.record);
    EXPECT_TRUE(alert.shown());
    EXPECT_EQ(alert.category(), "Network Control");
    EXPECT_EQ(alert.kind(), c.kind);
    EXPECT_EQ(alert.severity(), c.severity);
    EXPECT_EQ(alert.description(), c.description);
    EXPECT_EQ(alert.details(), c.details);
    // The trailing space belongs to the time text; ToLogLine writes it out as it stands.
    EXPECT_EQ(alert.time(), "2023-11-14 23:13:20 ");
    // The raw bytes are kept unchanged next to the texts, also where the text was cut short, as in
    // the row with 30 hosts.
    EXPECT_EQ(alert.network_record(), c.record);
  }
}

// Port lists stop after 50 entries and attacker lists after 20, while the counts in the text keep
// the full number. Both inputs are longer than their cap, and their entries are numbered in
// sequence, so the place where a list was cut can be read from its last entry.
TEST_F(AlertRecordTest, PortAndAttackerListsAreCapped) {
  std::vector<std::uint16_t> ports(80);
  for (std::size_t i = 0; i < ports.size(); ++i) ports[i] = static_cast<std::uint16_t>(1000 + i);
  CAlertRecord scan;
  scan.SetFromNetworkEvent(EncodePortScanAlert({6, Ip(10, 0, 0, 9), ports}));
  std::string listed = "1000";
  // Builds 1000 to 1049, the first 50 of the 80 ports.
  for (int port = 1001; port < 1050; ++port) listed += ", " + std::to_string(port);
  // The " <br>" straight after the list proves that it ends at 1049: a 51st port would put a comma
  // there. The number of probes is still 80.
  EXPECT_NE(scan.details().find("<b>Scanned Ports:</b> " + listed + " <br><b>Number of probes:</b> 80 "),
            std::string::npos)
      << scan.details();

  std::vector<std::uint32_t> attackers(30);
  for (std::size_t i = 0; i < attackers.size(); ++i) attackers[i] = Ip(10, 0, 1, static_cast<int>(i + 1));
  InspectAlertRecord record = EncodeFloodAlert({0x01, attackers, 1, 1});
  // States a count of 30, the number of attackers given, so that it is the cap of 20 and not a
  // lower count that ends the list.
  record[13] = 30;
  CAlertRecord flood;
  flood.SetFromNetworkEvent(record);
  EXPECT_NE(flood.details().find("Attacker(s): 10.0.1.1, "), std::string::npos);
  EXPECT_NE(flood.details().find(", 10.0.1.20The firewall"), std::string::npos) << flood.details();
  EXPECT_EQ(flood.details().find("10.0.1.21"), std::string::npos);
}

TEST_F(AlertRecordTest, AlertsWithoutOneRemoteHostAreNotShown) {
  for (std::uint32_t dst : {Ip(192, 168, 1, 255), Ip(224, 0, 0, 1), Ip(239, 1, 1, 1), 0u}) {
    for (std::uint8_t protocol : {6, 17}) {
      CAlertRecord alert;
      alert.SetFromNetworkEvent(EncodePacketAlert(Packet(protocol, Ip(1, 2, 3, 4), 1, dst, 80, true, true, 0)));
      EXPECT_FALSE(alert.shown()) << dst;
    }
  }
  CAlertRecord alert;
  alert.SetFromNetworkEvent(EncodePacketAlert(Packet(6, Ip(1, 2, 3, 4), 1, Ip(223, 255, 255, 254), 80, true, true, 0)));
  EXPECT_TRUE(alert.shown());

  // A record whose first byte is no known kind. The same alert object held a shown packet a moment
  // ago, so the empty kind and details also prove that filling an alert clears what it held
  // before. Category and time are set all the same.
  InspectAlertRecord other{};
  other[0] = 7;
  alert.SetFromNetworkEvent(other);
  EXPECT_FALSE(alert.shown());
  EXPECT_EQ(alert.category(), "Network Control");
  EXPECT_EQ(alert.kind(), "");
  EXPECT_EQ(alert.details(), "");
  EXPECT_EQ(alert.time(), "2023-11-14 23:13:20 ");
}

// An application alert is worded as a denial and starts at severity 2; a port that is a known
// service for the protocol in use makes it 3. The numbers in the request come back in the details:
// port 80 as http(80), 1234 as the program's pid and 99 as the parent's.
TEST_F(AlertRecordTest, ApplicationAlert) {
  const EngineEvent event = EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80, 1234, 99,
                                                 Ip(93, 184, 216, 34), 0, 0, 0);
  CAlertRecord alert;
  alert.SetFromAppEvent(event, "C:\\Program Files\\App\\app.exe", "C:\\Windows\\explorer.exe");
  EXPECT_TRUE(alert.shown());
  EXPECT_EQ(alert.category(), "Application Control");
  EXPECT_EQ(alert.kind(), "Policy Violation");
  EXPECT_EQ(alert.severity(), 3);
  EXPECT_EQ(alert.description(),
            "Outgoing TCP to 93.184.216.34:http(80) for C:\\Program Files\\App\\app.exe has been denied");
  EXPECT_EQ(alert.details(),
            "<b>Application:</b> C:\\Program Files\\App\\app.exe(pid = 1234) <br><b>Parent:</b> "
            "C:\\Windows\\explorer.exe(pid = 99) <br><b>Address:</b>93.184.216.34:http(80) <b>Protocol:</b> "
            "Outgoing TCP ");
  EXPECT_EQ(alert.application_path(), "C:\\Program Files\\App\\app.exe");

  struct Case {
    std::uint8_t bits;
    std::uint16_t port;
    int severity;
    const char* direction;
  };
  // One alert object is reused for these rows, so each call has to replace direction and severity
  // completely. Port 40000 is no service and stays at 2; UDP 53 is one and gives 3.
  const Case cases[] = {{kProtoTcpIn, 40000, 2, "Incoming TCP"},
                        {kProtoUdpIn, 53, 3, "Incoming UDP"},
                        {kProtoUdpOut, 80, 2, "Outgoing UDP"},  // 80 is no UDP service
                        {0, 80, 2, ""}};
  for (const Case& c : cases) {
    alert.SetFromAppEvent(
        EngineEvent::Request(EngineEventType::AppConnectRequest, c.bits, c.port, 1, 2, Ip(10, 0, 0, 1), 0, 0, 0),
        "a", "b");
    EXPECT_EQ(alert.severity(), c.severity) << c.direction;
    // Compares the part before the first " to ". With no protocol bits the description begins with
    // " to " itself, so the position is 0 and the direction is empty.
    EXPECT_EQ(alert.description().substr(0, alert.description().find(" to ")), c.direction);
  }

  // The rule for destinations ending in 255 holds for application alerts too.
  alert.SetFromAppEvent(
      EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoUdpOut, 137, 1, 2, Ip(10, 0, 0, 255), 0, 0, 0),
      "a", "b");
  EXPECT_FALSE(alert.shown());
}

// Paths come from outside and the details are markup, so special characters in them are replaced
// by entities before the text is joined; otherwise a file name could add tags of its own. The
// description is plain text and follows another rule: line breaks become question marks there.
TEST_F(AlertRecordTest, OutsideTextsAreEscapedInTheDetails) {
  const EngineEvent event = EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80, 7, 8,
                                                 Ip(10, 0, 0, 1), 0, 0, 0);
  CAlertRecord alert;
  // Covers &, the double quote, \r and \n in the parent path. The backslashes are not special in
  // markup and come through unchanged.
  alert.SetFromAppEvent(event, "/tmp/<script>alert(1)</script>.exe", "C:\\a&b\\\"x\"\r\n.exe");
  EXPECT_EQ(alert.details().find("<script>"), std::string::npos);
  EXPECT_EQ(alert.details(),
            "<b>Application:</b> /tmp/&lt;script&gt;alert(1)&lt;/script&gt;.exe(pid = 7) <br><b>Parent:</b> "
            "C:\\a&amp;b\\&quot;x&quot;&#13;&#10;.exe(pid = 8) <br><b>Address:</b>10.0.0.1:http(80) "
            "<b>Protocol:</b> Outgoing TCP ");
  // The log line stays one line whatever the paths hold.
  alert.SetFromAppEvent(event, "/tmp/two\nlines\r.exe", "/tmp/x\n");
  EXPECT_EQ(alert.description(), "Outgoing TCP to 10.0.0.1:http(80) for /tmp/two?lines?.exe has been denied");
  const std::string line = alert.ToLogLine();
  // The first \n found is also the last character, so there is exactly one. A path with a line
  // break would otherwise split one alert into two log entries.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  EXPECT_EQ(line.find('\r'), std::string::npos);
}

TEST_F(AlertRecordTest, LogLineSeverityAndCopies) {
  // The constructor takes the time before the details, but the log line writes the details first
  // and the time last.
  CAlertRecord alert("Network Control", "DOS", 3, "d", "2023-11-14 23:13:20 ", "<b>x</b>");
  EXPECT_EQ(alert.ToLogLine(), "Network Control, DOS, 3, d, <b>x</b>, 2023-11-14 23:13:20 \n");
  // An application record is not all zeros by default: its first byte is 8.
  EXPECT_EQ(CAlertRecord().application_record().bytes[0], 8);

  struct Case {
    int severity;
    const char* text;
    int image;
  };
  // The steps lie at 1 and 3: below 1 is Low, 1 and 2 are Medium, 3 and above are High. There is
  // no lower or upper limit, so -5 and 9 still get a text and an image.
  for (const Case& c : {Case{-5, "Low", 1}, Case{0, "Low", 1}, Case{1, "Medium", 2}, Case{2, "Medium", 2},
                        Case{3, "High", 3}, Case{9, "High", 3}}) {
    EXPECT_EQ(AlertSeverityText(c.severity), c.text);
    EXPECT_EQ(AlertSeverityImage(c.severity), c.image);
  }

  CAlertRecord network;
  network.SetFromNetworkEvent(EncodePortScanAlert({6, Ip(1, 2, 3, 4), {1}}));
  // Copy construction and assignment differ on purpose here. The copy carries the raw record
  // along; the assigned alert keeps the raw record it had. Code that needs the bytes later has to
  // copy-construct.
  const CAlertRecord copy(network);
  EXPECT_EQ(copy.network_record(), network.network_record());
  CAlertRecord assigned;
  assigned = network;  // assignment takes the texts only
  EXPECT_EQ(assigned.details(), network.details());
  EXPECT_EQ(assigned.severity(), 3);
  EXPECT_NE(assigned.network_record(), network.network_record());
}

}  // namespace
