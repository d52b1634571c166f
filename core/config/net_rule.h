// CNetRule, one network rule: what the network engine does with packets of
// one protocol in one direction between a source and a destination, within
// a weekly time window. With the texts of the rule list and the codes that
// the network-rule editor's page exchanges.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/config/list_row_sink.h"
#include "core/config/net_address.h"
#include "core/config/net_ports.h"
#include "platform/registry/reg_key.h"

// CNetRule::protocol.
inline constexpr std::int32_t kNetProtoIp = 1;
inline constexpr std::int32_t kNetProtoTcp = 2;
inline constexpr std::int32_t kNetProtoUdp = 4;
inline constexpr std::int32_t kNetProtoTcpUdp = 6;
inline constexpr std::int32_t kNetProtoIcmp = 8;

// CNetRule::action bits.
inline constexpr std::int32_t kNetActionAllow = 1;
inline constexpr std::int32_t kNetActionDeny = 2;
inline constexpr std::int32_t kNetActionAlert = 4;

// CNetRule::direction.
inline constexpr std::int32_t kNetDirOut = 1;
inline constexpr std::int32_t kNetDirIn = 2;
inline constexpr std::int32_t kNetDirBoth = 3;

// CRuleTime::days for every day of the week.
inline constexpr std::int32_t kEveryDay = 127;

// The weekly time window of a rule. The console stores and copies it; no
// editor changes it.
class CRuleTime {
 public:
  // Days, StartHour, StartMinute, StopHour, StopMinute of the rule key;
  // missing values read as every day, 0:00 to 0:00.
  void Read(const platform::RegKey& rule_key);
  // False when a value could not be written.
  bool Write(const platform::RegKey& rule_key) const;

  // Every member alike (a reader compares two reads of a store).
  bool operator==(const CRuleTime&) const = default;

  std::int32_t days = kEveryDay;  // mask of the seven week days
  std::int32_t start_hour = 0;
  std::int32_t start_minute = 0;
  std::int32_t stop_hour = 0;
  std::int32_t stop_minute = 0;
};

// One network rule. A plain value; copy by assignment, or with CopyFrom as
// the list and the editor do (it leaves the port-set arrays out). Used on
// one thread at a time.
class CNetRule {
 public:
  CNetRule() { Reset(); }

  // A new rule: TCP and UDP, allow, both directions, every day 0:00 to 0:00,
  // both address sides and both port sides reset, ICMP 0.0, IP protocol 0.
  void Reset();
  // Every member of `other`, the port sides without their port sets.
  void CopyFrom(const CNetRule& other);

  // The editor's page codes (list_texts false) or the rule list's texts
  // (true) of action, direction and protocol, and the alert as "1" or "0"
  // in both forms. action: allow "0"/"Allow", else deny "1"/"Deny", else
  // "3"/"Error: N/A". direction: in "0"/"IN", out "1"/"OUT", both
  // "2"/"IN/OUT", other "3"/"Error: N/A". protocol: TCP "0", UDP "1",
  // TCP/UDP "2", IP "3", ICMP "4" (list: "TCP", "UDP", "TCP/UDP", "IP",
  // "ICMP"); for any other protocol *protocol is left as it was.
  void ToPageCodes(std::string* action, std::string* direction, std::string* protocol, std::string* alert,
                   bool list_texts) const;
  // The rule from the page's codes (as ToPageCodes writes them): action "0"
  // allow, "1" deny, then with alert "1" the alert bit; direction and
  // protocol by the same table. A code not in the table leaves its member
  // as it was (an unknown action code also leaves the alert bit).
  void FromPageCodes(std::string_view action, std::string_view direction, std::string_view protocol,
                     std::string_view alert);

  // ICMP values for the page: an empty name, "%d" of icmp_code and of
  // icmp_type.
  void IcmpToPage(std::string* name, std::string* code, std::string* type) const;
  // icmp_code and icmp_type from decimal texts. True when the pair was taken
  // (always: every pair has a name).
  bool IcmpFromPage(std::string_view code, std::string_view type);
  // IP protocol for the page: the select value "%d" of ip_proto when it is
  // 0, 1, 2, 3, 6 or 12, else "0"; the number "%d" of ip_proto.
  void IpProtoToPage(std::string* select, std::string* number) const;
  // ip_proto from the decimal `number`; the select value is not used.
  void IpProtoFromPage(std::string_view select, std::string_view number);

  // "%u.%u" of icmp_type and icmp_code.
  std::string IcmpText() const;
  // "%u" of ip_proto.
  std::string IpProtoText() const;

  // Fills row `row` of `list` (inserting it first when `insert` is set):
  // 0 the row number + 1, 1 action, 2 direction, 3 protocol, 4 the address
  // pair, 5 the IP protocol (IP), the port pair (TCP, UDP, TCP/UDP) or ""
  // (other protocols), 6 "YES" or "NO" for the alert.
  void ShowInList(bool insert, ListRowSink& list, int row) const;

  // The rule from its key under NetCtrl\Rules; missing values read as the
  // store's defaults. The port sets are not rebuilt from the set texts.
  void Read(const platform::RegKey& rule_key);
  // Writes the rule into its key: the common values, "Addr" (zone sides
  // resolved again from `zones`, the stored zones) and by protocol IpProto,
  // "Port" or the ICMP pair. False when the protocol is not one of the five
  // (the common values and "Addr" are written all the same) or when
  // anything could not be written.
  bool Write(const platform::RegKey& rule_key, std::span<const CZone> zones);
  // The same writes; true when every one of them succeeded, whatever the
  // protocol. The list store tells a rule it could not store (the old list
  // must stay) from one the engine will ignore (stored all the same).
  bool WriteValues(const platform::RegKey& rule_key, std::span<const CZone> zones);
  // True for the five protocols the engine knows.
  bool HasKnownProtocol() const;

  // Every member alike (a reader compares two reads of a store).
  bool operator==(const CNetRule&) const = default;

  std::int32_t protocol = kNetProtoTcpUdp;
  std::int32_t action = kNetActionAllow;
  std::int32_t direction = kNetDirBoth;
  CRuleTime time;
  CNetAddrPair addresses;
  CNetPortPair ports;          // TCP and UDP rules
  std::int32_t icmp_type = 0;  // ICMP rules
  std::int32_t icmp_code = 0;
  std::int32_t ip_proto = 0;  // IP rules
};

// Shows every rule in `list`: deletes all rows, then inserts row i for
// rules[i]. Nothing happens without a list.
void ShowNetRulesInList(ListRowSink* list, std::span<const CNetRule> rules);

// The rule last added through the rule editor; the network-rule list starts
// the next new rule from it. Used on the user-interface thread only.
extern CNetRule LastAddedNetRule;
