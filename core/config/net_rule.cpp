/*
 * Fills, copies and displays network rules and translates them to and from the editor page's
 * codes. The page codes differ from the stored values, so both directions of the translation must
 * change together. A list row is built from the same translation in its text form, plus the
 * address text and a column that depends on the protocol. Building the address text can read the
 * zone store, so showing a long list may read it many times.
 */
#include "core/config/net_rule.h"

#include "core/util/icmp_text.h"
#include "platform/base/crt.h"

// The constructor runs Reset, so before any rule is added this holds the defaults: TCP and UDP,
// allowed, both directions.
CNetRule LastAddedNetRule;

namespace {

// The conversion wraps negative values: -1 is shown as 4294967295.
std::string UnsignedText(std::int32_t value) { return std::to_string(static_cast<std::uint32_t>(value)); }

}  // namespace

void CNetRule::Reset() {
  protocol = kNetProtoTcpUdp;
  action = kNetActionAllow;
  direction = kNetDirBoth;
  time = CRuleTime();
  addresses.source.Reset();
  addresses.destination.Reset();
  ports.source.Reset();
  ports.destination.Reset();
  icmp_type = 0;
  icmp_code = 0;
  ip_proto = 0;
}

void CNetRule::CopyFrom(const CNetRule& other) {
  protocol = other.protocol;
  action = other.action;
  direction = other.direction;
  time = other.time;
  addresses.CopyFrom(other.addresses);
  ports.CopyFrom(other.ports);
  icmp_type = other.icmp_type;
  icmp_code = other.icmp_code;
  ip_proto = other.ip_proto;
}

// The switch for direction writes "3" for an unknown value, a code FromPageCodes does not accept,
// so such a direction passes through the page unchanged.
void CNetRule::ToPageCodes(std::string* action_text, std::string* direction_text, std::string* protocol_text,
                           std::string* alert_text, bool list_texts) const {
  switch (direction) {
    case kNetDirIn:
      *direction_text = list_texts ? "IN" : "0";
      break;
    case kNetDirOut:
      *direction_text = list_texts ? "OUT" : "1";
      break;
    case kNetDirBoth:
      *direction_text = list_texts ? "IN/OUT" : "2";
      break;
    default:
      *direction_text = list_texts ? "Error: N/A" : "3";
      break;
  }

  // The action is a bit mask, so the bits are tested one at a time and allow wins when both are
  // set: 5 gives allow with alert, 6 deny with alert.
  if ((action & kNetActionAllow) != 0)
    *action_text = list_texts ? "Allow" : "0";
  else if ((action & kNetActionDeny) != 0)
    *action_text = list_texts ? "Deny" : "1";
  else
    *action_text = list_texts ? "Error: N/A" : "3";
  *alert_text = (action & kNetActionAlert) != 0 ? "1" : "0";

  switch (protocol) {
    case kNetProtoTcp:
      *protocol_text = list_texts ? "TCP" : "0";
      break;
    case kNetProtoUdp:
      *protocol_text = list_texts ? "UDP" : "1";
      break;
    case kNetProtoTcpUdp:
      *protocol_text = list_texts ? "TCP/UDP" : "2";
      break;
    case kNetProtoIp:
      *protocol_text = list_texts ? "IP" : "3";
      break;
    case kNetProtoIcmp:
      *protocol_text = list_texts ? "ICMP" : "4";
      break;
    default:
      // "3" already stands for IP here, so it cannot mark an unknown protocol; the caller must
      // give *protocol_text a value beforehand.
      break;  // left as the caller had it
  }
}

void CNetRule::FromPageCodes(std::string_view action_code, std::string_view direction_code,
                             std::string_view protocol_code, std::string_view alert_code) {
  if (direction_code == "0")
    direction = kNetDirIn;
  else if (direction_code == "1")
    direction = kNetDirOut;
  else if (direction_code == "2")
    direction = kNetDirBoth;

  if (action_code == "0" || action_code == "1") {
    // Plain assignment drops the old alert bit, which returns only through alert "1": action "1"
    // with alert "1" gives 2 | 4 = 6.
    action = action_code == "0" ? kNetActionAllow : kNetActionDeny;
    if (alert_code == "1") action |= kNetActionAlert;
  }

  if (protocol_code == "0")
    protocol = kNetProtoTcp;
  else if (protocol_code == "1")
    protocol = kNetProtoUdp;
  else if (protocol_code == "2")
    protocol = kNetProtoTcpUdp;
  else if (protocol_code == "3")
    protocol = kNetProtoIp;
  else if (protocol_code == "4")
    protocol = kNetProtoIcmp;
}

void CNetRule::IcmpToPage(std::string* name, std::string* code, std::string* type) const {
  name->clear();
  *code = std::to_string(icmp_code);
  *type = std::to_string(icmp_type);
}

bool CNetRule::IcmpFromPage(std::string_view code, std::string_view type) {
  const std::int32_t new_code = platform::Atoi(code);
  const std::int32_t new_type = platform::Atoi(type);
  // The members are set only after this test, so a refused pair leaves both as they were.
  if (IcmpTypeText(static_cast<std::uint8_t>(new_type), static_cast<std::uint8_t>(new_code)).empty())
    return false;
  icmp_code = new_code;
  icmp_type = new_type;
  return true;
}

void CNetRule::IpProtoToPage(std::string* select, std::string* number) const {
  switch (ip_proto) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 6:
    case 12:
      *select = std::to_string(ip_proto);
      break;
    // The number still carries the real value: for ip_proto 17 the select is "0" and the number
    // "17". IpProtoFromPage reads only the number, so 17 survives the round trip.
    default:
      *select = "0";
      break;
  }
  *number = std::to_string(ip_proto);
}

void CNetRule::IpProtoFromPage(std::string_view /*select*/, std::string_view number) {
  ip_proto = platform::Atol(number);
}

std::string CNetRule::IcmpText() const { return UnsignedText(icmp_type) + "." + UnsignedText(icmp_code); }

std::string CNetRule::IpProtoText() const { return UnsignedText(ip_proto); }

void CNetRule::ShowInList(bool insert, ListRowSink& list, int row) const {
  // Must come before the cell writes, which need an existing row. Without `insert` the caller must
  // make sure that `row` is there, and its cells are overwritten.
  if (insert) list.InsertRow(row);
  std::string action_text;
  std::string direction_text;
  std::string protocol_text;
  std::string alert_text;
  // protocol_text is still empty at this point, so an unknown protocol shows as an empty cell.
  ToPageCodes(&action_text, &direction_text, &protocol_text, &alert_text, /*list_texts=*/true);

  // Rows count from 0 but are numbered from 1 for the user.
  list.SetCellText(row, 0, std::to_string(row + 1));
  list.SetCellText(row, 1, action_text);
  list.SetCellText(row, 2, direction_text);
  list.SetCellText(row, 3, protocol_text);
  list.SetCellText(row, 4, addresses.GetText());
  switch (protocol) {
    case kNetProtoIp:
      list.SetCellText(row, 5, IpProtoText());
      break;
    case kNetProtoTcp:
    case kNetProtoUdp:
    case kNetProtoTcpUdp:
      list.SetCellText(row, 5, ports.GetText());
      break;
    default:
      // Written even though it is empty, so that a row refilled without inserting does not keep
      // the ports or number of its former rule.
      list.SetCellText(row, 5, "");
      break;
  }
  list.SetCellText(row, 6, (action & kNetActionAlert) != 0 ? "YES" : "NO");
}

void ShowNetRulesInList(ListRowSink* list, std::span<const CNetRule> rules) {
  if (list == nullptr) return;
  // Clearing first makes row i free for rules[i]: each insertion then lands at the end, and the
  // rows keep the order of the rules. An empty span leaves an empty list.
  list->DeleteAllRows();
  for (std::size_t i = 0; i < rules.size(); ++i)
    rules[i].ShowInList(/*insert=*/true, *list, static_cast<int>(i));
}
