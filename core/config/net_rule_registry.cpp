// The registry form of a network rule, in its key under NetCtrl\Rules:
//
//   <i>:       Protocol, Action, Direction, Days, StartHour, StartMinute,
//              StopHour, StopMinute; IpProto (IP) or IcmpCode, IcmpType (ICMP)
//   <i>\Addr:  SourceType, DestinationType, NegationSource,
//              NegationDestination (DWORD); SourceStart, SourceEnd,
//              DestinationStart, DestinationEnd (dotted texts); ZoneSource,
//              ZoneDestination, NameSource, NameDestination (texts)
//   <i>\Port:  (TCP, UDP, TCP/UDP) SourceType, DestinationType,
//              NegationSource, NegationDestination, SourceStart, SourceEnd,
//              DestinationStart, DestinationEnd (DWORD); SourceSet,
//              DestinationSet (texts)
//
// The network engine reads the same layout, so names, types and the order in
// which the values are written stay as they are.
#include "core/config/net_rule.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"

using platform::RegKey;

namespace {

constexpr char kAddrKey[] = "Addr";
constexpr char kPortKey[] = "Port";

// Collects the outcome of a run of writes: false once any of them failed.
class WriteResult {
 public:
  void Dword(const RegKey& key, std::string_view name, std::int32_t value) {
    Check(WriteRegDword(key, name, static_cast<std::uint32_t>(value)));
  }
  void String(const RegKey& key, std::string_view name, std::string_view text) {
    Check(WriteRegString(key, name, text));
  }
  void Check(platform::Status status) { Also(status == platform::kSuccess); }
  void Also(bool ok) { ok_ = ok_ && ok; }
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
};

std::int32_t ReadInt(const RegKey& key, std::string_view name, std::int32_t default_value) {
  return static_cast<std::int32_t>(ReadRegDword(key, name, static_cast<std::uint32_t>(default_value)));
}

// Opens a rule's sub-key for reading. A sub-key that is missing leaves
// `sub_key` closed, so every value of it reads as its default.
RegKey OpenForRead(const RegKey& rule_key, std::string_view name) {
  RegKey sub_key;
  rule_key.OpenSubKey(name, platform::kKeyRead, &sub_key);
  return sub_key;
}

platform::Status CreateForWrite(const RegKey& rule_key, std::string_view name, RegKey* sub_key) {
  AllUsersSecurity security;
  return rule_key.CreateSubKey(name, platform::kKeyWrite, security.attributes(), sub_key, nullptr);
}

void ReadAddrSide(const RegKey& key, std::string_view side, CNetAddrSpec* spec) {
  const std::string s(side);
  spec->type = ReadInt(key, s + "Type", kNetAddrAny);
  spec->negation = ReadInt(key, "Negation" + s, 0);
  spec->start = ParseIpAddress(ReadRegString(key, s + "Start", "0.0.0.0"));
  spec->end = ParseIpAddress(ReadRegString(key, s + "End", "0.0.0.0"));
  spec->zone_name = ReadRegString(key, "Zone" + s, "");
  spec->host_name = ReadRegString(key, "Name" + s, "");
}

void ReadPortSide(const RegKey& key, std::string_view side, CNetPortSpec* spec) {
  const std::string s(side);
  spec->type = ReadInt(key, s + "Type", kNetPortAny);
  spec->negation = ReadInt(key, "Negation" + s, 0);
  spec->start = ReadInt(key, s + "Start", 0);
  spec->end = ReadInt(key, s + "End", 0);
  spec->set = ReadRegString(key, s + "Set", "");
}

}  // namespace

void CRuleTime::Read(const RegKey& rule_key) {
  days = ReadInt(rule_key, "Days", kEveryDay);
  start_hour = ReadInt(rule_key, "StartHour", 0);
  start_minute = ReadInt(rule_key, "StartMinute", 0);
  stop_hour = ReadInt(rule_key, "StopHour", 0);
  stop_minute = ReadInt(rule_key, "StopMinute", 0);
}

bool CRuleTime::Write(const RegKey& rule_key) const {
  WriteResult result;
  result.Dword(rule_key, "Days", days);
  result.Dword(rule_key, "StartHour", start_hour);
  result.Dword(rule_key, "StartMinute", start_minute);
  result.Dword(rule_key, "StopHour", stop_hour);
  result.Dword(rule_key, "StopMinute", stop_minute);
  return result.ok();
}

void CNetAddrPair::Read(const RegKey& rule_key) {
  const RegKey key = OpenForRead(rule_key, kAddrKey);
  ReadAddrSide(key, "Source", &source);
  ReadAddrSide(key, "Destination", &destination);
}

bool CNetAddrPair::Write(const RegKey& rule_key, std::span<const CZone> zones) {
  // A zone's range may have changed since the rule was edited; store the
  // current one, so that the engine filters on what the zone holds now.
  if (!source.zone_name.empty()) source.SetZone(source.zone_name, zones);
  if (!destination.zone_name.empty()) destination.SetZone(destination.zone_name, zones);

  RegKey key;
  WriteResult result;
  result.Check(CreateForWrite(rule_key, kAddrKey, &key));
  if (!result.ok()) return false;
  result.String(key, "DestinationEnd", FormatIpAddress(destination.end));
  result.String(key, "DestinationStart", FormatIpAddress(destination.start));
  result.Dword(key, "DestinationType", destination.type);
  result.Dword(key, "NegationDestination", destination.negation);
  result.Dword(key, "NegationSource", source.negation);
  result.String(key, "SourceEnd", FormatIpAddress(source.end));
  result.String(key, "SourceStart", FormatIpAddress(source.start));
  result.Dword(key, "SourceType", source.type);
  result.String(key, "NameDestination", destination.host_name);
  result.String(key, "ZoneDestination", destination.zone_name);
  result.String(key, "NameSource", source.host_name);
  result.String(key, "ZoneSource", source.zone_name);
  return result.ok();
}

void CNetPortPair::Read(const RegKey& rule_key) {
  const RegKey key = OpenForRead(rule_key, kPortKey);
  ReadPortSide(key, "Source", &source);
  ReadPortSide(key, "Destination", &destination);
}

bool CNetPortPair::Write(const RegKey& rule_key) const {
  RegKey key;
  WriteResult result;
  result.Check(CreateForWrite(rule_key, kPortKey, &key));
  if (!result.ok()) return false;
  result.Dword(key, "DestinationEnd", destination.end);
  result.String(key, "DestinationSet", destination.set);
  result.Dword(key, "DestinationStart", destination.start);
  result.Dword(key, "DestinationType", destination.type);
  result.Dword(key, "NegationDestination", destination.negation);
  result.Dword(key, "SourceEnd", source.end);
  result.String(key, "SourceSet", source.set);
  result.Dword(key, "SourceStart", source.start);
  result.Dword(key, "SourceType", source.type);
  result.Dword(key, "NegationSource", source.negation);
  return result.ok();
}

void CNetRule::Read(const RegKey& rule_key) {
  protocol = ReadInt(rule_key, "Protocol", 0);
  action = ReadInt(rule_key, "Action", 0);
  direction = ReadInt(rule_key, "Direction", 0);
  time.Read(rule_key);
  addresses.Read(rule_key);
  switch (protocol) {
    case kNetProtoIp:
      ip_proto = ReadInt(rule_key, "IpProto", 0);
      break;
    case kNetProtoTcp:
    case kNetProtoUdp:
    case kNetProtoTcpUdp:
      ports.Read(rule_key);
      break;
    case kNetProtoIcmp:
      icmp_type = ReadInt(rule_key, "IcmpType", 0);
      icmp_code = ReadInt(rule_key, "IcmpCode", 0);
      break;
    default:
      break;
  }
}

bool CNetRule::HasKnownProtocol() const {
  return protocol == kNetProtoIp || protocol == kNetProtoTcp || protocol == kNetProtoUdp ||
         protocol == kNetProtoTcpUdp || protocol == kNetProtoIcmp;
}

bool CNetRule::Write(const RegKey& rule_key, std::span<const CZone> zones) {
  // The engine has no use for a rule of an unknown protocol.
  const bool written = WriteValues(rule_key, zones);
  return written && HasKnownProtocol();
}

bool CNetRule::WriteValues(const RegKey& rule_key, std::span<const CZone> zones) {
  WriteResult result;
  result.Dword(rule_key, "Protocol", protocol);
  result.Dword(rule_key, "Action", action);
  result.Dword(rule_key, "Direction", direction);
  result.Also(time.Write(rule_key));
  result.Also(addresses.Write(rule_key, zones));
  switch (protocol) {
    case kNetProtoIp:
      result.Dword(rule_key, "IpProto", ip_proto);
      break;
    case kNetProtoTcp:
    case kNetProtoUdp:
    case kNetProtoTcpUdp:
      result.Also(ports.Write(rule_key));
      break;
    case kNetProtoIcmp:
      result.Dword(rule_key, "IcmpCode", icmp_code);
      result.Dword(rule_key, "IcmpType", icmp_type);
      break;
    default:
      break;
  }
  return result.ok();
}
