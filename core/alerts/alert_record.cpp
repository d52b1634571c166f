/*
 * Turns raw engine events into the texts and severity of one alert, ready for a list row or a log
 * line. Network records are copied into a fixed buffer, decoded and sent by kind to the packet,
 * port scan or flood builder; application events go straight to their own builder. Both entry
 * points reset the texts first, so one object can serve a whole poll. Severity is a running sum
 * that may go below zero and is mapped to three levels for display. Builders clear shown_ for
 * events not worth a row, possibly leaving texts half filled, so callers must check shown() first.
 */
#include "core/alerts/alert_record.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/util/html_text.h"
#include "core/util/icmp_text.h"
#include "core/util/service_ports.h"
#include "platform/base/clock.h"

namespace {

// Protocol numbers as they stand in the IP header.
constexpr std::int32_t kTcp = 6;
constexpr std::int32_t kUdp = 17;
constexpr std::int32_t kIcmp = 1;
constexpr std::size_t kMaxListedPorts = 50;
constexpr std::size_t kMaxListedAttackers = 20;

// Formats twice: the first pass measures, the second writes. The first uses a copy because
// vsnprintf consumes its argument list. A formatting error gives a negative length and so an empty
// string. The size() + 1 lets the closing zero land on the string's own terminator: "Rule 7" needs
// 6 characters and a size of 7.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

// Octet i (0 first) of an address held with its first octet highest.
int Octet(std::uint32_t address, int i) { return static_cast<int>((address >> (24 - 8 * i)) & 0xFF); }

std::string Dotted(std::uint32_t a) {
  return Format("%d.%d.%d.%d", Octet(a, 0), Octet(a, 1), Octet(a, 2), Octet(a, 3));
}

// Multicast, 0.0.0.0 or a last octet of 255: no single remote host.
bool IsNoRemoteHost(std::uint32_t address) {
  const int first = Octet(address, 0);
  return (first >= 224 && first <= 239) || address == 0 || Octet(address, 3) == 255;
}

// An outside text in a plain one-line text (the description, which the
// list shows and the log writes as part of one line): control characters,
// line breaks included, become "?".
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test,
    // turning UTF-8 letters into "?".
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

// Names come in table order, not bit order, each with a trailing space: 0x12 gives "SYN ACK ". No
// flags give an empty text.
std::string TcpFlagsText(std::uint8_t flags) {
  static constexpr std::pair<std::uint8_t, const char*> kFlags[] = {
      {0x02, "SYN "}, {0x10, "ACK "}, {0x01, "FIN "}, {0x04, "RST "},
      {0x08, "PSH "}, {0x20, "URG "}, {0x40, "CWR "}, {0x80, "ECE "}};
  std::string text;
  for (const auto& [bit, name] : kFlags) {
    if (flags & bit) text += name;
  }
  return text;
}

}  // namespace

// Accepts any sum: -2 is "Low", 1 and 2 are "Medium", 3 and above "High".
std::string_view AlertSeverityText(std::int32_t severity) {
  if (severity <= 0) return "Low";
  return severity <= 2 ? "Medium" : "High";
}

// Uses the same thresholds as AlertSeverityText; change both together, or the icon and the word
// will disagree.
int AlertSeverityImage(std::int32_t severity) {
  if (severity <= 0) return 1;
  return severity <= 2 ? 2 : 3;
}

// The moment the alert is turned into text, by the local clock, not a time carried in the event.
std::string AlertTimeText() {
  const platform::BrokenDownTime t = platform::LocalNow();
  return Format("%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

CAlertRecord::CAlertRecord() { application_record_.bytes[0] = 8; }

CAlertRecord::CAlertRecord(std::string category, std::string kind, std::int32_t severity,
                           std::string description, std::string time, std::string details)
    : CAlertRecord() {
  category_ = std::move(category);
  kind_ = std::move(kind);
  severity_ = severity;
  description_ = std::move(description);
  time_ = std::move(time);
  details_ = std::move(details);
}

// Copies what a row displays. The target keeps its own shown_, raw records and paths, so an
// assigned alert must not be judged by shown() or rebuilt from its records.
CAlertRecord& CAlertRecord::operator=(const CAlertRecord& other) {
  if (this != &other) {
    category_ = other.category_;
    kind_ = other.kind_;
    severity_ = other.severity_;
    description_ = other.description_;
    time_ = other.time_;
    details_ = other.details_;
  }
  return *this;
}

// Needed for reuse: FromFlood appends to details_ and may leave description_ unset, so text from
// the previous alert would otherwise carry over. The raw records are not touched.
void CAlertRecord::ResetTexts() {
  category_.clear();
  kind_.clear();
  description_.clear();
  time_.clear();
  details_.clear();
  severity_ = 0;
  shown_ = 1;
}

void CAlertRecord::SetFromNetworkEvent(std::span<const std::uint8_t> record) {
  ResetTexts();
  // Clears the buffer first, so a record shorter than it is padded with zeros rather than the tail
  // of the previous one. A longer record is cut.
  network_record_.fill(0);
  std::copy_n(record.begin(), std::min(record.size(), network_record_.size()), network_record_.begin());
  FromNetworkEvent();
}

void CAlertRecord::SetFromAppEvent(const EngineEvent& event, std::string_view application_path,
                                   std::string_view parent_path) {
  ResetTexts();
  // FromAppEvent reads these members, not the parameters, so they must be set before it runs.
  application_record_ = event;
  application_path_ = application_path;
  parent_path_ = parent_path;
  FromAppEvent();
}

// The field order must match the column line in DayAlertsLogHeader. The severity is written as its
// number, not as the word.
std::string CAlertRecord::ToLogLine() const {
  std::string line = category_;
  line.append(", ").append(kind_).append(", ").append(std::to_string(severity_));
  line.append(", ").append(description_).append(", ").append(details_).append(", ").append(time_);
  line += '\n';
  return line;
}

void CAlertRecord::FromNetworkEvent() {
  time_ = AlertTimeText();
  category_ = kAlertNetworkControl;
  severity_ = 0;
  shown_ = 1;
  const InspectAlert alert = DecodeInspectAlert(network_record_);
  switch (alert.kind) {
    case kAlertPacket: FromPacket(alert.packet); break;
    case kAlertPortScan: FromPortScan(alert); break;
    case kAlertFlood: FromFlood(alert); break;
    // An unknown kind is hidden, so PollAlerts counts it as taken but neither lists nor logs it.
    default: shown_ = 0;
  }
}

// Severity starts at 0: incoming or denied adds 1, outgoing or allowed takes 1 away, a known
// service adds 1 and a trojan port 2. A denied incoming request to a known service makes 3,
// "High"; an allowed outgoing one makes -1, "Low".
void CAlertRecord::FromPacket(const PacketAlert& p) {
  const char* direction = "Outgoing";
  if (p.direction == 2) {
    direction = "Incoming";
    ++severity_;
  } else {
    --severity_;
  }
  const char* action = "Allowed";
  // Just this bit decides; other bits of the action do not change the text.
  if (p.action & 2) {
    action = "Denied";
    kind_ = "Policy Violation";
    ++severity_;
  } else {
    kind_ = "Information";
    --severity_;
  }
  const std::uint32_t src = p.source_address;
  const std::uint32_t dst = p.destination_address;
  // Rules are indexed from 0 but shown from 1.
  const int rule = p.rule_index + 1;

  if (p.ip_protocol == kTcp || p.ip_protocol == kUdp) {
    const std::int32_t protocol = p.ip_protocol;
    std::string destination_service;
    std::string trojan;
    std::string source_service;
    const bool known_service = ServicePortText(p.destination_port, protocol, &destination_service);
    if (known_service) severity_ += 1;
    const bool known_trojan = TrojanPortText(p.destination_port, protocol, &trojan);
    if (known_trojan) severity_ += 2;
    // The result is ignored: the source port is shown but does not affect the severity.
    ServicePortText(p.source_port, protocol, &source_service);
    // Applies to TCP and UDP alone; ICMP and other protocols sent to such addresses are still
    // shown.
    if (IsNoRemoteHost(dst)) {
      shown_ = 0;
      return;
    }
    description_ = protocol == kTcp ? "TCP connection request - " : "UDP connection request - ";
    // A service name wins when the port is in both tables; the trojan is then still named at the
    // end of the details.
    description_ += known_service ? destination_service : trojan;
    if (protocol == kTcp) {
      details_ = Format(
          "<b>%s %s %s</b><br><b>Source:</b> %d.%d.%d.%d:%s <br><b>Destination:</b>%d.%d.%d.%d:%s "
          "<br><b>TCP Flags:</b>%s <b>Reason:</b> Network Control Rule %d. ",
          action, direction, description_.c_str(), Octet(src, 0), Octet(src, 1), Octet(src, 2), Octet(src, 3),
          source_service.c_str(), Octet(dst, 0), Octet(dst, 1), Octet(dst, 2), Octet(dst, 3),
          destination_service.c_str(), TcpFlagsText(p.tcp_flags).c_str(), rule);
    } else {
      details_ = Format(
          "<b>%s %s %s</b><br> <b>Source:</b> %d.%d.%d.%d:%s <br><b>Destination:</b>%d.%d.%d.%d:%s "
          "<br><b>Reason:</b>Network Control Rule %d. ",
          action, direction, description_.c_str(), Octet(src, 0), Octet(src, 1), Octet(src, 2), Octet(src, 3),
          source_service.c_str(), Octet(dst, 0), Octet(dst, 1), Octet(dst, 2), Octet(dst, 3),
          destination_service.c_str(), rule);
    }
    if (known_trojan) details_ += "In the attackers' world; this port is usually used by " + trojan;
    return;
  }

  if (p.ip_protocol == kIcmp) {
    // For ICMP this field holds no port but two separate bytes: 0x0301 is passed on as 3 and 1.
    description_ = "ICMP request - " + IcmpTypeText(static_cast<std::uint8_t>(p.source_port >> 8),
                                                    static_cast<std::uint8_t>(p.source_port & 0xFF));
  } else {
    description_ = Format("IP protocol - (%d)", p.ip_protocol);
  }
  details_ = Format(
      "<b>%s %s %s</b><br> <b>Source:</b> %d.%d.%d.%d <br><b>Destination:</b>%d.%d.%d.%d "
      "<br><b>Reason:</b> Network Control Rule %d. ",
      action, direction, description_.c_str(), Octet(src, 0), Octet(src, 1), Octet(src, 2), Octet(src, 3),
      Octet(dst, 0), Octet(dst, 1), Octet(dst, 2), Octet(dst, 3), rule);
}

// Adds 3 to a severity of 0, so a scan is "High". A protocol other than TCP is labelled UDP.
void CAlertRecord::FromPortScan(const InspectAlert& alert) {
  const PortScanAlert& s = alert.scan;
  severity_ += 3;
  kind_ = "Port Scan";
  const char* protocol = s.protocol == kTcp ? "TCP" : "UDP";
  // Keeps the loop inside the array whatever the count says: 0 probes list one port, 12 list 12,
  // and 400 list at most 50. A negative count becomes a huge unsigned value and is capped the same
  // way. The text still gives the full number of probes.
  const std::size_t listed = std::min({std::max<std::size_t>(alert.scan_probes, 1), kMaxListedPorts, s.ports.size()});
  std::string ports;
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) ports += ", ";
    ports += std::to_string(s.ports[i]);
  }
  const std::uint32_t a = s.attacker;
  description_ = Format("%s Port Scan - %d.%d.%d.%d ", protocol, Octet(a, 0), Octet(a, 1), Octet(a, 2), Octet(a, 3));
  details_ = Format(
      "<b>%s Port Scan Attacker:</b> %d.%d.%d.%d <br><b>Scanned Ports:</b> %s <br><b>Number of probes:</b> %d ",
      protocol, Octet(a, 0), Octet(a, 1), Octet(a, 2), Octet(a, 3), ports.c_str(), alert.scan_probes);
  details_ += "The attacker has been temporarily blocked.";
}

void CAlertRecord::FromFlood(const InspectAlert& alert) {
  const FloodAlert& f = alert.flood;
  severity_ += 3;
  kind_ = "DOS";
  // The same bounds as for scanned ports, with at most 20 addresses.
  const std::size_t listed =
      std::min({std::max<std::size_t>(alert.flood_hosts, 1), kMaxListedAttackers, f.attackers.size()});
  std::string attackers;
  for (std::size_t i = 0; i < listed; ++i) {
    if (i > 0) attackers += ", ";
    attackers += Dotted(f.attackers[i]);
  }
  // Pairs a flood's bit with the bit that reports the switch to emergency mode, four places
  // higher: 0x01 goes with 0x10.
  struct FloodKind {
    std::uint8_t bit;
    std::uint8_t emergency_bit;
    const char* name;
  };
  static constexpr FloodKind kKinds[] = {
      {0x01, 0x10, "SYN Flood"}, {0x02, 0x20, "UDP Flood"}, {0x04, 0x40, "ICMP(Ping) Flood"}};
  std::uint8_t emergency_bit = 0x40;
  // The first match in table order names the alert, so bits 0x03 read as a SYN flood. With no
  // match the description stays empty and the details begin at the attackers.
  for (const FloodKind& k : kKinds) {
    if (f.flood_bits & k.bit) {
      description_ = std::string("DOS Attack - ") + k.name;
      details_ = Format("<b>DOS Attack</b> - %s %d packets for %d seconds Number of hosts: %d ", k.name, f.packets,
                        f.duration_seconds, alert.flood_hosts);
      // 0x40 counts for each kind. For a SYN flood the mask is 0x50: bits 0x11 or 0x41 report the
      // switch to emergency mode, 0x21 does not.
      emergency_bit = static_cast<std::uint8_t>(k.emergency_bit | 0x40);
      break;
    }
  }
  details_ += " Attacker(s): " + attackers;
  details_ += (f.flood_bits & emergency_bit) ? "The firewall has been switched to EMERGENCY mode"
                                             : "The firewall is already in secured state.No need to switch to "
                                               "EMERGENCY mode";
}

// Starts at 2, "Medium"; a known service raises it to 3, "High".
void CAlertRecord::FromAppEvent() {
  time_ = AlertTimeText();
  category_ = kAlertApplicationControl;
  kind_ = "Policy Violation";
  severity_ = 2;
  const EngineEvent& e = application_record_;
  const std::uint8_t bits = e.ProtocolBit();
  std::int32_t protocol = 0;
  // TCP is tested before UDP, as in the direction chain below, so the service lookup and the
  // direction text agree when several bits are set. With none set the protocol stays 0 and the
  // direction empty.
  if (bits & (kProtoTcpIn | kProtoTcpOut)) {
    protocol = kTcp;
  } else if (bits & (kProtoUdpIn | kProtoUdpOut)) {
    protocol = kUdp;
  }
  std::string service;
  const bool known_service = ServicePortText(e.Port(), protocol, &service);
  const std::uint32_t remote = e.RemoteAddress();
  if (IsNoRemoteHost(remote)) {
    shown_ = 0;
    return;
  }
  if (known_service) ++severity_;
  const char* direction = "";
  if (bits & kProtoTcpIn) {
    direction = "Incoming TCP";
  } else if (bits & kProtoTcpOut) {
    direction = "Outgoing TCP";
  } else if (bits & kProtoUdpIn) {
    direction = "Incoming UDP";
  } else if (bits & kProtoUdpOut) {
    direction = "Outgoing UDP";
  }
  const std::string address = Dotted(remote) + ":" + service;
  // The path goes into plain text here, so OneLine keeps it from breaking the log line; the
  // details are HTML, so there it is escaped instead.
  description_ =
      Format("%s to %s for %s has been denied", direction, address.c_str(), OneLine(application_path_).c_str());
  details_ = Format("<b>Application:</b> %s(pid = %d) <br><b>Parent:</b> %s(pid = %d) <br><b>Address:</b>%s "
                    "<b>Protocol:</b> %s ",
                    HtmlEscape(application_path_).c_str(), static_cast<std::int32_t>(e.ProcessId()),
                    HtmlEscape(parent_path_).c_str(), static_cast<std::int32_t>(e.ProcessTag()),
                    address.c_str(), direction);
}
