/*
 * Runs text commands against the simulated engines. A handler from kVerbs reads its values through
 * the Command getters and then fills the Command with events, an alert or a report, or acts on the
 * engines directly. It returns an error text or an empty string, but a bad value met by a getter
 * is kept only in value_error, so both must be looked at. Events are just collected here; no
 * handler injects them.
 */
#include "sim/commands.h"

#include <algorithm>
#include <atomic>
#include <sstream>

#include "platform/base/bytes.h"
#include "platform/base/clock.h"
#include "sim/command_line.h"
#include "sim/engines.h"

namespace sim {

// A missing key gives the fallback without an error; a value that is no number or is above `max`
// gives it too, but sets value_error. So a handler can read all its values without checking each
// one. Only the first error is kept, and the fallback itself is not held against `max`.
std::uint64_t Command::Number(const std::string& key, std::uint64_t fallback, std::uint64_t max) {
  const auto found = values.find(key);
  if (found == values.end()) return fallback;
  const auto number = ParseNumber(found->second, max);
  if (number) return *number;
  if (value_error.empty()) value_error = "bad " + key + "=" + found->second;
  return fallback;
}

std::uint32_t Command::Number32(const std::string& key, std::uint32_t fallback) {
  return static_cast<std::uint32_t>(Number(key, fallback, 0xFFFFFFFF));
}

std::uint16_t Command::Number16(const std::string& key, std::uint16_t fallback) {
  // Capped before the cast, so 65536 is an error and not port 0.
  return static_cast<std::uint16_t>(Number(key, fallback, 0xFFFF));
}

std::uint32_t Command::Address(const std::string& key, std::uint32_t fallback) {
  const auto found = values.find(key);
  if (found == values.end()) return fallback;
  const auto address = ParseIpv4(found->second);
  if (address) return *address;
  if (value_error.empty()) value_error = "bad " + key + "=" + found->second;
  return fallback;
}

// Reads "proto" as direction bits, while IpProtocol reads the same key as a protocol number: "tcp"
// is an error here, and "6" means tcp-out with udp-in (2 + 4) here but TCP there.
std::uint8_t Command::ProtocolBit() {
  const auto found = values.find("proto");
  if (found == values.end()) return kProtoTcpOut;
  const auto bit = ParseProtocolBit(found->second);
  if (bit) return *bit;
  if (value_error.empty()) value_error = "bad proto=" + found->second;
  return kProtoTcpOut;
}

std::uint8_t Command::IpProtocol(std::uint8_t fallback) {
  const auto found = values.find("proto");
  if (found == values.end()) return fallback;
  const auto protocol = ParseIpProtocol(found->second);
  if (protocol) return *protocol;
  if (value_error.empty()) value_error = "bad proto=" + found->second;
  return fallback;
}

// A missing or empty list is no error, but an empty item is: "1,,2" fails, while the trailing
// comma of "1,2," is dropped by getline. One bad item discards the whole list, so a caller never
// works with a part of it.
std::vector<std::uint32_t> Command::NumberList(const std::string& key, bool addresses) {
  std::vector<std::uint32_t> list;
  const auto found = values.find(key);
  if (found == values.end()) return list;
  std::stringstream items(found->second);
  std::string item;
  while (std::getline(items, item, ',')) {
    // Both branches need one type; the conversion from the 32-bit optional keeps an empty one
    // empty. Plain numbers are capped at 0xFFFF, the range of a port.
    const std::optional<std::uint64_t> value =
        addresses ? std::optional<std::uint64_t>(ParseIpv4(item)) : ParseNumber(item, 0xFFFF);
    if (!value) {
      if (value_error.empty()) value_error = "bad " + key + "=" + found->second;
      return {};
    }
    list.push_back(static_cast<std::uint32_t>(*value));
  }
  return list;
}

std::string Command::Text(const std::string& key, const std::string& fallback) const {
  const auto found = values.find(key);
  return found == values.end() ? fallback : found->second;
}

namespace {

// Shared by requests and notices, so that their default tags differ; atomic, so that two threads
// running commands cannot draw the same value.
std::atomic<std::uint32_t> next_tag{1};

// `verb` must be in kVerbs: the lookup's result is used without a test for null.
std::string Usage(std::string_view verb) { return "usage: " + std::string(FindCommandVerb(verb)->usage); }

// The reverse of ParseIpv4: 0x0A000001 gives 10.0.0.1.
std::string AddressText(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

// One received command as a line of the "commands" answer.
std::string CommandText(const EngineCommand& command) {
  // There is no default case, so a type not listed here reaches the last line and is shown as a
  // number.
  switch (static_cast<EngineCommandType>(command.Type())) {
    case EngineCommandType::ClientHello:
      return "hello";
    case EngineCommandType::ClientStart:
      return "start";
    case EngineCommandType::SettingsChanged:
      // The word at offset 16 counts the other way round: 0 is shown as lists=1 and any other
      // value as lists=0.
      return std::string("settings lists=") + (platform::GetLe32(command.bytes, 16) == 0 ? "1" : "0");
    case EngineCommandType::SetMonitoring:
      return "monitoring on=" + std::to_string(platform::GetLe32(command.bytes, 4));
    case EngineCommandType::ForgetConnection:
      return "forget id=" + std::to_string(platform::GetLe32(command.bytes, 4));
    case EngineCommandType::AppVerdict: {
      AppVerdict v;
      AppVerdict::Decode(command.bytes, &v);
      return "verdict tag1=" + std::to_string(v.tag1) + " tag2=" + std::to_string(v.tag2) +
             " code=" + std::to_string(v.verdict) + " proto=" + std::to_string(v.protocol_bits) +
             " ports=" + std::to_string(v.first_port) + "-" + std::to_string(v.last_port) +
             " addrs=" + AddressText(v.first_address) + "-" + AddressText(v.last_address);
    }
  }
  return "command type=" + std::to_string(command.Type());
}

std::string RunProcess(Engines& engines, Command& c) {
  if (c.words.size() < 3) return Usage("process");
  const auto pid = ParseNumber(c.words[1], 0xFFFFFFFF);
  if (!pid) return "bad process id " + c.words[1];
  // The parent is the fourth word unless that is already the tag.
  const std::string parent = c.Word(3).rfind("ptag=", 0) == 0 ? "" : c.Word(3);
  const std::uint32_t tag = c.Number32("ptag", 0);
  // This handler acts on the agent at once instead of filling the Command, so it must look at
  // value_error itself; otherwise a bad ptag would register the process with tag 0.
  if (c.value_error.empty())
    engines.agent().AddProcess(static_cast<std::uint32_t>(*pid), c.words[2], parent, tag);
  return "";
}

std::string RunHello(Engines&, Command& c) {
  c.events.push_back(EngineEvent::Hello(c.Number32("major", 1), c.Number32("minor", 0),
                                        c.Number32("build", 0), c.Number32("reset", 0)));
  return "";
}

// A request or, with `notice`, an approved notice.
void AddRequest(Command& c, bool notice) {
  // The counter moves on even when tag= is given, as the fallback is worked out before the call.
  // The tag goes into the report because the sender may not have chosen it.
  const std::uint32_t tag1 = c.Number32("tag", next_tag++);
  // Bit 0x0001 says that an address was given and 0x0002 that this is a notice, so a notice with
  // addr= gets 0x0003; flags= replaces the whole value.
  const auto flags =
      c.Number16("flags", static_cast<std::uint16_t>((c.Has("addr") ? 0x0001 : 0) | (notice ? 0x0002 : 0)));
  c.events.push_back(EngineEvent::Request(
      notice ? EngineEventType::ApprovedNotice : EngineEventType::AppConnectRequest, c.ProtocolBit(),
      c.Number16("port", 80), c.Number32("pid", 0), c.Number32("ptag", 0), c.Address("addr", 0), tag1,
      c.Number32("tag2", tag1), flags));
  c.report = "tag=" + std::to_string(tag1);
}

std::string RunRequest(Engines&, Command& c) {
  AddRequest(c, false);
  return "";
}

std::string RunNotice(Engines&, Command& c) {
  AddRequest(c, true);
  return "";
}

std::string RunOpen(Engines&, Command& c) {
  c.events.push_back(EngineEvent::Opened(c.ProtocolBit(), c.Number16("port", 80), c.Number32("pid", 0),
                                         c.Number32("ptag", 0), c.Address("addr", 0), c.Number32("id", 0),
                                         c.Number("bytes", 0, UINT64_MAX),
                                         c.Number16("known", c.Has("addr") ? 1 : 0)));
  return "";
}

std::string RunTraffic(Engines&, Command& c) {
  c.events.push_back(EngineEvent::Traffic(c.Number16("port", 80), c.Address("addr", 0), c.Number32("id", 0),
                                          c.Number("bytes", 0, UINT64_MAX)));
  return "";
}

std::string RunClose(Engines&, Command& c) {
  c.events.push_back(EngineEvent::Closed(c.Number32("id", 0), c.Number("bytes", 0, UINT64_MAX)));
  return "";
}

std::string RunRefuse(Engines&, Command& c) {
  c.events.push_back(EngineEvent::Refused(c.ProtocolBit(), c.Number16("port", 80), c.Number32("pid", 0),
                                          c.Number32("ptag", 0), c.Address("addr", 0), c.Number32("id", 0)));
  return "";
}

std::string RunTotals(Engines&, Command& c) {
  std::array<std::uint32_t, 6> totals{};
  // words[0] is the verb, so total i is word i + 1. Missing totals stay 0 and words past the sixth
  // are ignored: "totals 5 7" gives 5, 7, 0, 0, 0, 0.
  for (std::size_t i = 0; i < totals.size() && i + 1 < c.words.size(); ++i) {
    const auto number = ParseNumber(c.words[i + 1], 0xFFFFFFFF);
    if (!number) return "bad total " + c.words[i + 1];
    totals[i] = static_cast<std::uint32_t>(*number);
  }
  c.events.push_back(EngineEvent::Totals(totals));
  return "";
}

std::string RunNoMemory(Engines&, Command& c) {
  c.events.push_back(EngineEvent::OutOfMemory());
  return "";
}

std::string RunEngineNotice(Engines&, Command& c) {
  std::array<std::uint8_t, 16> content{};
  const std::string hex = c.Word(1);
  // Two digits make a byte, so 30 digits fill content[1] to content[15]; content[0] is left at 0
  // here.
  if (hex.size() % 2 != 0 || hex.size() > 30) return Usage("enginenotice") + " (up to 15 bytes)";
  for (std::size_t i = 0; i < hex.size() / 2; ++i) {
    const auto byte = ParseNumber("0x" + hex.substr(2 * i, 2), 0xFF);
    if (!byte) return "bad hex " + hex;
    content[i + 1] = static_cast<std::uint8_t>(*byte);
  }
  c.events.push_back(EngineEvent::Notice(content));
  return "";
}

std::string RunParentInfo(Engines&, Command& c) {
  c.events.push_back(EngineEvent::ParentInfo(c.Number32("pid", 0), c.Number32("ptag", 0)));
  return "";
}

InspectAlertRecord PacketAlertOf(Command& c) {
  PacketAlert a;
  a.ip_protocol = c.IpProtocol(6);
  a.source_address = c.Address("src", 0);
  a.destination_address = c.Address("dst", 0);
  a.rule_index = c.Number16("rule", 0);
  // Any text but "out" counts as in, and any action but "allow" as deny, without an error.
  a.direction = c.Text("dir", "in") == "out" ? 1 : 2;
  a.action = c.Text("action", "deny") == "allow" ? 0 : 2;
  a.source_port = c.Number16("sport", 0);
  a.destination_port = c.Number16("dport", 0);
  a.tcp_flags = static_cast<std::uint8_t>(c.Number("flags", 0, 0xFF));
  return EncodePacketAlert(a);
}

InspectAlertRecord FloodAlertOf(Command& c) {
  FloodAlert a;
  const std::string type = c.Text("type", "syn");
  // An unknown type counts as syn. With emergency=1 the bit is repeated four places higher: udp's
  // 0x02 becomes 0x22.
  a.flood_bits = type == "udp" ? 0x02 : type == "icmp" ? 0x04 : 0x01;
  // The engine names the flood and, beside it, the emergency mode that the
  // flood caused (0x10, 0x20, 0x40).
  if (c.Number("emergency", 0, 1) != 0) a.flood_bits = static_cast<std::uint8_t>(a.flood_bits | a.flood_bits << 4);
  a.attackers = c.NumberList("attackers", true);
  // Capped at the largest int32, so that the cast cannot give a negative count.
  a.packets = static_cast<std::int32_t>(c.Number("packets", 0, 0x7FFFFFFF));
  a.duration_seconds = static_cast<std::int32_t>(c.Number("seconds", 0, 0x7FFFFFFF));
  return EncodeFloodAlert(a);
}

InspectAlertRecord ScanAlertOf(Command& c) {
  PortScanAlert a;
  a.protocol = c.IpProtocol(6);
  a.attacker = c.Address("src", 0);
  for (std::uint32_t port : c.NumberList("ports", false)) a.ports.push_back(static_cast<std::uint16_t>(port));
  return EncodePortScanAlert(a);
}

// The alert field is assigned, not appended to, so a command makes one alert at most. The kind is
// compared with case: "Packet" gets the usage text.
std::string RunAlert(Engines&, Command& c) {
  const std::string kind = c.Word(1);
  if (kind == "packet") {
    c.alert = PacketAlertOf(c);
  } else if (kind == "flood") {
    c.alert = FloodAlertOf(c);
  } else if (kind == "scan") {
    c.alert = ScanAlertOf(c);
  } else {
    return Usage("alert");
  }
  return "";
}

std::string RunSleep(Engines&, Command& c) {
  // Blocks the calling thread. A count that cannot be read sleeps 0 ms and reports no error.
  platform::SleepMs(static_cast<std::uint32_t>(ParseNumber(c.Word(1), 0xFFFFFFFF).value_or(0)));
  return "";
}

// The received commands, only the verdicts with `verdicts_only`.
void ReportCommands(Engines& engines, Command& c, bool verdicts_only) {
  // ReceivedCommands returns a copy, so the text is built without the engine's lock and commands
  // that arrive meanwhile are left out.
  for (const EngineCommand& command : engines.app().ReceivedCommands()) {
    if (verdicts_only && command.Type() != static_cast<std::uint8_t>(EngineCommandType::AppVerdict)) continue;
    c.report += (c.report.empty() ? "" : "\n") + CommandText(command);
  }
}

std::string RunCommands(Engines& engines, Command& c) {
  ReportCommands(engines, c, false);
  return "";
}

std::string RunVerdicts(Engines& engines, Command& c) {
  ReportCommands(engines, c, true);
  return "";
}

std::string RunClear(Engines& engines, Command&) {
  engines.app().ClearReceived();
  return "";
}

std::string RunStatus(Engines& engines, Command& c) {
  // Each figure is fetched by its own call, so the line need not show one single moment while the
  // engines are busy.
  c.report = "events=" + std::to_string(engines.app().QueuedEvents()) +
             " reads=" + std::to_string(engines.app().WaitingReads()) +
             " alerts=" + std::to_string(engines.net().QueuedAlerts()) +
             " reloads=" + std::to_string(engines.net().Reloads()) +
             " agent_requests=" + std::to_string(engines.agent().RequestsServed());
  return "";
}

std::string RunNetConfig(Engines& engines, Command& c) {
  const NetConfig config = engines.net().LastConfig();
  c.report = "reloads=" + std::to_string(engines.net().Reloads()) + " key=" + (config.key_found ? "1" : "0") +
             " rules=" + std::to_string(config.rule_count);
  for (const auto& [name, value] : config.values) c.report += "\n" + name + "=" + std::to_string(value);
  for (std::size_t i = 0; i < config.rules.size(); ++i)
    c.report += "\nrule " + std::to_string(i) + ": " + NetRuleText(config.rules[i]);
  return "";
}

// A new command needs its entry here and a handler above. Usage returns the same text for wrong
// arguments, so it must keep to what the handler reads.
constexpr CommandVerb kVerbs[] = {
    {"process", "process PID PROGRAM [PARENT] [ptag=0]", RunProcess},
    {"hello", "hello [major=1] [minor=0] [build=0] [reset=0]", RunHello},
    {"request", "request pid= [proto=] [port=80] [addr=] [ptag=0] [tag=] [tag2=] [flags=]", RunRequest},
    {"notice", "notice pid= [proto=] [port=80] [addr=] [ptag=0] [tag=] [tag2=] [flags=]", RunNotice},
    {"open", "open id= pid= [proto=] [port=] [addr=] [ptag=] [bytes=0] [known=]", RunOpen},
    {"traffic", "traffic id= [port=] [addr=] bytes=", RunTraffic},
    {"close", "close id= [bytes=]", RunClose},
    {"refuse", "refuse id= pid= [proto=] [port=] [addr=] [ptag=]", RunRefuse},
    {"totals", "totals N1 N2 N3 N4 N5 N6", RunTotals},
    {"nomem", "nomem", RunNoMemory},
    {"enginenotice", "enginenotice HEX", RunEngineNotice},
    {"parentinfo", "parentinfo pid= [ptag=]", RunParentInfo},
    {"alert",
     "alert packet [proto=] src= dst= [sport=] [dport=] [rule=0] [dir=in|out] [action=deny|allow] [flags=]\n"
     "alert flood [type=syn|udp|icmp] [emergency=1] attackers=A,B,... packets= seconds=\n"
     "alert scan [proto=] src= ports=P1,P2,...",
     RunAlert},
    {"sleep", "sleep MS", RunSleep},
    {"commands", "commands", RunCommands},
    {"verdicts", "verdicts", RunVerdicts},
    {"clear", "clear", RunClear},
    {"status", "status", RunStatus},
    {"netconfig", "netconfig", RunNetConfig},
};

}  // namespace

std::span<const CommandVerb> CommandVerbs() { return kVerbs; }

// Matches the whole verb with case. The pointer leads into the constant table, so it stays valid
// for the whole run; an unknown verb gives null.
const CommandVerb* FindCommandVerb(std::string_view verb) {
  const auto found = std::find_if(std::begin(kVerbs), std::end(kVerbs),
                                  [&](const CommandVerb& v) { return v.verb == verb; });
  return found == std::end(kVerbs) ? nullptr : found;
}

}  // namespace sim
