#include "sim/engines.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "core/wire/standin_control.h"
#include "platform/base/bytes.h"
#include "platform/base/clock.h"
#include "platform/fs/prefix.h"
#include "sim/command_line.h"

namespace sim {
namespace {

using Words = std::vector<std::string>;
using Values = std::map<std::string, std::string>;

// The key=value arguments of one command. The first value that does not
// parse is remembered as the command's error and its fallback used, so a
// command is built whole and then run or refused.
class Args {
 public:
  explicit Args(const Values& values) : values_(values) {}

  std::uint64_t Number(const std::string& key, std::uint64_t fallback, std::uint64_t max) {
    const auto found = values_.find(key);
    if (found == values_.end()) return fallback;
    const auto number = ParseNumber(found->second, max);
    if (!number) return Bad(key, fallback);
    return *number;
  }

  std::uint32_t Address(const std::string& key, std::uint32_t fallback) {
    const auto found = values_.find(key);
    if (found == values_.end()) return fallback;
    const auto address = ParseIpv4(found->second);
    if (!address) return static_cast<std::uint32_t>(Bad(key, fallback));
    return *address;
  }

  std::uint8_t ProtocolBit() {
    const auto found = values_.find("proto");
    if (found == values_.end()) return kProtoTcpOut;
    const auto bit = ParseProtocolBit(found->second);
    if (!bit) return static_cast<std::uint8_t>(Bad("proto", kProtoTcpOut));
    return *bit;
  }

  std::uint8_t IpProtocol(std::uint8_t fallback) {
    const auto found = values_.find("proto");
    if (found == values_.end()) return fallback;
    const auto protocol = ParseIpProtocol(found->second);
    if (!protocol) return static_cast<std::uint8_t>(Bad("proto", fallback));
    return *protocol;
  }

  std::vector<std::uint32_t> NumberList(const std::string& key, bool addresses) {
    std::vector<std::uint32_t> list;
    const auto found = values_.find(key);
    if (found == values_.end()) return list;
    std::stringstream items(found->second);
    std::string item;
    while (std::getline(items, item, ',')) {
      const std::optional<std::uint64_t> value =
          addresses ? std::optional<std::uint64_t>(ParseIpv4(item)) : ParseNumber(item, 0xFFFF);
      if (!value) {
        Bad(key, 0);
        return {};
      }
      list.push_back(static_cast<std::uint32_t>(*value));
    }
    return list;
  }

  std::string Text(const std::string& key, const std::string& fallback) const {
    const auto found = values_.find(key);
    return found == values_.end() ? fallback : found->second;
  }

  const std::string& error() const { return error_; }

 private:
  std::uint64_t Bad(const std::string& key, std::uint64_t fallback) {
    if (error_.empty()) error_ = "bad " + key + "=" + values_.at(key);
    return fallback;
  }

  const Values& values_;
  std::string error_;
};

std::string AddressText(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
         std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

// One received command as a line of the "commands" answer.
std::string CommandText(const EngineCommand& command) {
  switch (static_cast<EngineCommandType>(command.Type())) {
    case EngineCommandType::ClientHello:
      return "hello";
    case EngineCommandType::ClientStart:
      return "start";
    case EngineCommandType::SettingsChanged:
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

std::atomic<std::uint32_t> next_tag{1};

}  // namespace

std::filesystem::path ControlSocketPath() {
  return platform::PrefixPath(platform::PrefixFolder::kRun) / kSimControlSocket;
}

platform::Status Engines::Start(const EnginesOptions& options, std::string* error) {
  struct Part {
    bool wanted;
    const char* name;
    std::function<platform::Status()> start;
  } parts[] = {
      {options.app_engine, "application engine", [this] { return app_.Start(); }},
      {options.net_engine, "network engine", [this] { return net_.Start(); }},
      {options.agent, "agent", [this] { return agent_.Start(); }},
      {options.control_socket, "control socket",
       [this] {
         return control_.StartAt(ControlSocketPath(), [this](std::span<const std::uint8_t> message) {
           const std::string answer = Execute(std::string(message.begin(), message.end()));
           return std::vector<std::uint8_t>(answer.begin(), answer.end());
         });
       }},
  };
  for (Part& part : parts) {
    if (!part.wanted) continue;
    const platform::Status status = part.start();
    if (status != platform::kSuccess) {
      *error = std::string("cannot start the ") + part.name + ": status " + std::to_string(status);
      Stop();
      return status;
    }
  }
  return platform::kSuccess;
}

void Engines::Stop() {
  control_.Stop();
  agent_.Stop();
  net_.Stop();
  app_.Stop();
}

std::string Engines::Execute(std::string_view line) {
  Words words;
  if (!SplitWords(line, &words)) return "error: unterminated quote";
  if (words.empty()) return "ok";
  const std::string& verb = words[0];
  const Values values = KeyValues(words, 1);
  std::string report;
  Args args(values);
  std::vector<EngineEvent> events;
  std::optional<InspectAlertRecord> alert;
  {
    if (verb == "process") {
      if (words.size() < 3) return std::string("error: ") + "usage: process PID PROGRAM [PARENT]";
      const auto pid = ParseNumber(words[1], 0xFFFFFFFF);
      if (!pid) return std::string("error: ") + "bad process id " + words[1];
      agent_.AddProcess(static_cast<std::uint32_t>(*pid), words[2], words.size() > 3 ? words[3] : "");
    } else if (verb == "hello") {
      events.push_back(EngineEvent::Hello(static_cast<std::uint32_t>(args.Number("major", 1, 0xFFFFFFFF)),
                                          static_cast<std::uint32_t>(args.Number("minor", 0, 0xFFFFFFFF)),
                                          static_cast<std::uint32_t>(args.Number("build", 0, 0xFFFFFFFF)),
                                          static_cast<std::uint32_t>(args.Number("reset", 0, 0xFFFFFFFF))));
    } else if (verb == "request" || verb == "notice") {
      const bool notice = verb == "notice";
      const bool has_address = values.count("addr") != 0;
      const auto tag1 = static_cast<std::uint32_t>(args.Number("tag", next_tag++, 0xFFFFFFFF));
      const auto flags = static_cast<std::uint16_t>(
          args.Number("flags", (has_address ? 0x0001 : 0) | (notice ? 0x0002 : 0), 0xFFFF));
      events.push_back(EngineEvent::Request(
          notice ? EngineEventType::ApprovedNotice : EngineEventType::AppConnectRequest, args.ProtocolBit(),
          static_cast<std::uint16_t>(args.Number("port", 80, 0xFFFF)),
          static_cast<std::uint32_t>(args.Number("pid", 0, 0xFFFFFFFF)),
          static_cast<std::uint32_t>(args.Number("ptag", 0, 0xFFFFFFFF)), args.Address("addr", 0), tag1,
          static_cast<std::uint32_t>(args.Number("tag2", tag1, 0xFFFFFFFF)), flags));
      report = "tag=" + std::to_string(tag1);
    } else if (verb == "open") {
      const bool has_address = values.count("addr") != 0;
      events.push_back(EngineEvent::Opened(
          args.ProtocolBit(), static_cast<std::uint16_t>(args.Number("port", 80, 0xFFFF)),
          static_cast<std::uint32_t>(args.Number("pid", 0, 0xFFFFFFFF)),
          static_cast<std::uint32_t>(args.Number("ptag", 0, 0xFFFFFFFF)), args.Address("addr", 0),
          static_cast<std::uint32_t>(args.Number("id", 0, 0xFFFFFFFF)), args.Number("bytes", 0, UINT64_MAX),
          static_cast<std::uint16_t>(args.Number("known", has_address ? 1 : 0, 0xFFFF))));
    } else if (verb == "traffic") {
      events.push_back(EngineEvent::Traffic(
          static_cast<std::uint16_t>(args.Number("port", 80, 0xFFFF)), args.Address("addr", 0),
          static_cast<std::uint32_t>(args.Number("id", 0, 0xFFFFFFFF)), args.Number("bytes", 0, UINT64_MAX)));
    } else if (verb == "close") {
      events.push_back(EngineEvent::Closed(static_cast<std::uint32_t>(args.Number("id", 0, 0xFFFFFFFF)),
                                           args.Number("bytes", 0, UINT64_MAX)));
    } else if (verb == "refuse") {
      events.push_back(EngineEvent::Refused(
          args.ProtocolBit(), static_cast<std::uint16_t>(args.Number("port", 80, 0xFFFF)),
          static_cast<std::uint32_t>(args.Number("pid", 0, 0xFFFFFFFF)),
          static_cast<std::uint32_t>(args.Number("ptag", 0, 0xFFFFFFFF)), args.Address("addr", 0),
          static_cast<std::uint32_t>(args.Number("id", 0, 0xFFFFFFFF))));
    } else if (verb == "totals") {
      std::array<std::uint32_t, 6> totals{};
      for (std::size_t i = 0; i < totals.size() && i + 1 < words.size(); ++i) {
        const auto number = ParseNumber(words[i + 1], 0xFFFFFFFF);
        if (!number) return std::string("error: ") + "bad total " + words[i + 1];
        totals[i] = static_cast<std::uint32_t>(*number);
      }
      events.push_back(EngineEvent::Totals(totals));
    } else if (verb == "nomem") {
      events.push_back(EngineEvent::OutOfMemory());
    } else if (verb == "enginenotice") {
      std::array<std::uint8_t, 16> content{};
      const std::string hex = words.size() > 1 ? words[1] : "";
      if (hex.size() % 2 != 0 || hex.size() > 30)
        return std::string("error: ") + "usage: enginenotice HEX (up to 15 bytes)";
      for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        const auto byte = ParseNumber("0x" + hex.substr(2 * i, 2), 0xFF);
        if (!byte) return std::string("error: ") + "bad hex " + hex;
        content[i + 1] = static_cast<std::uint8_t>(*byte);
      }
      events.push_back(EngineEvent::Notice(content));
    } else if (verb == "parentinfo") {
      events.push_back(
          EngineEvent::ParentInfo(static_cast<std::uint32_t>(args.Number("pid", 0, 0xFFFFFFFF)),
                                  static_cast<std::uint32_t>(args.Number("ptag", 0, 0xFFFFFFFF))));
    } else if (verb == "alert") {
      const std::string kind = words.size() > 1 ? words[1] : "";
      if (kind == "packet") {
        PacketAlert a;
        a.ip_protocol = args.IpProtocol(6);
        a.source_address = args.Address("src", 0);
        a.destination_address = args.Address("dst", 0);
        a.rule_index = static_cast<std::uint16_t>(args.Number("rule", 0, 0xFFFF));
        a.direction = args.Text("dir", "in") == "out" ? 1 : 2;
        a.action = args.Text("action", "deny") == "allow" ? 0 : 2;
        a.source_port = static_cast<std::uint16_t>(args.Number("sport", 0, 0xFFFF));
        a.destination_port = static_cast<std::uint16_t>(args.Number("dport", 0, 0xFFFF));
        a.tcp_flags = static_cast<std::uint8_t>(args.Number("flags", 0, 0xFF));
        alert = EncodePacketAlert(a);
      } else if (kind == "flood") {
        FloodAlert a;
        const std::string type = args.Text("type", "syn");
        a.flood_bits = type == "udp" ? 0x02 : type == "icmp" ? 0x04 : 0x01;
        if (args.Number("emergency", 0, 1) != 0) a.flood_bits = static_cast<std::uint8_t>(a.flood_bits << 4);
        a.attackers = args.NumberList("attackers", true);
        a.packets = static_cast<std::int32_t>(args.Number("packets", 0, 0x7FFFFFFF));
        a.duration_seconds = static_cast<std::int32_t>(args.Number("seconds", 0, 0x7FFFFFFF));
        alert = EncodeFloodAlert(a);
      } else if (kind == "scan") {
        PortScanAlert a;
        a.protocol = args.IpProtocol(6);
        a.attacker = args.Address("src", 0);
        for (std::uint32_t port : args.NumberList("ports", false))
          a.ports.push_back(static_cast<std::uint16_t>(port));
        alert = EncodePortScanAlert(a);
      } else {
        return std::string("error: ") + "usage: alert packet|flood|scan KEY=VALUE...";
      }
    } else if (verb == "sleep") {
      platform::SleepMs(
          static_cast<std::uint32_t>(ParseNumber(words.size() > 1 ? words[1] : "", 0xFFFFFFFF).value_or(0)));
    } else if (verb == "commands" || verb == "verdicts") {
      for (const EngineCommand& command : app_.ReceivedCommands()) {
        if (verb == "verdicts" && command.Type() != static_cast<std::uint8_t>(EngineCommandType::AppVerdict))
          continue;
        report += (report.empty() ? "" : "\n") + CommandText(command);
      }
    } else if (verb == "clear") {
      app_.ClearReceived();
    } else if (verb == "status") {
      report =
          "events=" + std::to_string(app_.QueuedEvents()) + " reads=" + std::to_string(app_.WaitingReads()) +
          " alerts=" + std::to_string(net_.QueuedAlerts()) + " reloads=" + std::to_string(net_.Reloads()) +
          " agent_requests=" + std::to_string(agent_.RequestsServed());
    } else if (verb == "netconfig") {
      const NetConfig config = net_.LastConfig();
      report = "reloads=" + std::to_string(net_.Reloads()) + " key=" + (config.key_found ? "1" : "0") +
               " rules=" + std::to_string(config.rule_count);
      for (const auto& [name, value] : config.values) report += "\n" + name + "=" + std::to_string(value);
    } else {
      return std::string("error: ") + "unknown command " + verb;
    }
  }
  if (!args.error().empty()) return "error: " + args.error();
  if (!events.empty()) app_.Inject(events);
  if (alert) net_.QueueAlert(*alert);
  return report.empty() ? "ok" : "ok\n" + report;
}

bool Engines::RunScenario(const std::filesystem::path& file, std::string* error) {
  std::ifstream input(file);
  if (!input) {
    *error = "cannot open " + file.string();
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(input, line); ++number) {
    const std::string answer = Execute(line);
    if (answer.rfind("error", 0) == 0) {
      *error = file.string() + ":" + std::to_string(number) + ": " + answer;
      return false;
    }
  }
  return true;
}

}  // namespace sim
