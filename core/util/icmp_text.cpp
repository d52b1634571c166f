/*
 * Turns an ICMP type and code into text: the type selects a fixed name, and four of the types add
 * a second part that CodeName looks up in a table for that type. Both numbers may hold any byte
 * value, since unlisted ones fall back to a generic text.
 */
#include "core/util/icmp_text.h"

#include <array>
#include <span>
#include <string_view>

namespace {

// The position in each of these tables is the code itself, so an entry may not be moved or left
// out; a gap needs an empty string, which CodeName treats as unlisted.
constexpr std::array<std::string_view, 13> kUnreachCodes = {
    "[ICMP_UNREACH_NET](bad net)",
    "[ICMP_UNREACH_HOST](bad host)",
    "[ICMP_UNREACH_PROTOCOL](bad protocol)",
    "[ICMP_UNREACH_PORT](bad port)",
    "[ICMP_UNREACH_NEEDFRAG](IP_DF caused drop)",
    "[ICMP_UNREACH_SRCFAIL](src route failed)",
    "[ICMP_UNREACH_NET_UNKNOWN](unknown net)",
    "[ICMP_UNREACH_HOST_UNKNOWN](unknown host)",
    "[ICMP_UNREACH_ISOLATED](src host isolated)",
    "[ICMP_UNREACH_NET_PROHIB](prohibited access)",
    "[ICMP_UNREACH_HOST_PROHIB](ditto)",
    "[ICMP_UNREACH_TOSNET](bad tos for net)",
    "[ICMP_UNREACH_TOSHOST](bad tos for host)",
};

constexpr std::array<std::string_view, 4> kRedirectCodes = {
    "[ICMP_REDIRECT_NET](for network)",
    "[ICMP_REDIRECT_HOST](for host)",
    "[ICMP_REDIRECT_TOSNET](for tos and net)",
    "[ICMP_REDIRECT_TOSHOST](for tos and host)",
};

constexpr std::array<std::string_view, 2> kTimeExceededCodes = {
    "[ICMP_TIMXCEED_INTRANS](ttl==0 in transit)",
    "[ICMP_TIMXCEED_REASS](ttl==0 in reass)",
};

// Type 12 names code 1 only; code 0 counts as unlisted.
constexpr std::array<std::string_view, 2> kParamProblemCodes = {
    "",
    "[ICMP_PARAMPROB_OPTABSENT](req. opt. absent)",
};

constexpr std::string_view kOtherCode = "[OTHER](Unknow Sub Code)";

// The size test comes first, so the table is never read past its end: code 13 of type 3 is one
// beyond the last entry and gives kOtherCode.
std::string_view CodeName(std::span<const std::string_view> names, std::uint8_t code) {
  if (code >= names.size() || names[code].empty()) return kOtherCode;
  return names[code];
}

}  // namespace

// Type 11 with code 0 gives "ICMP_TIMXCEED(time exceeded)[ICMP_TIMXCEED_INTRANS](ttl==0 in
// transit)". For types without a table the code is ignored.
std::string IcmpTypeText(std::uint8_t type, std::uint8_t code) {
  std::string text;
  switch (type) {
    case 0:
      return "ICMP_ECHOREPLY(echo reply)";
    case 3:
      text = "ICMP_UNREACH";
      text += CodeName(kUnreachCodes, code);
      return text;
    case 4:
      return "ICMP_SOURCEQUENCH(packet lost, slow down)";
    case 5:
      text = "ICMP_REDIRECT(shorter route)";
      text += CodeName(kRedirectCodes, code);
      return text;
    case 8:
      return "ICMP_ECHO(echo service)";
    case 9:
      return "ICMP_ROUTERADVERT(router advertisement)";
    case 10:
      return "ICMP_ROUTERSOLICIT(router solicitation)";
    case 11:
      text = "ICMP_TIMXCEED(time exceeded)";
      text += CodeName(kTimeExceededCodes, code);
      return text;
    case 12:
      // Code 0 finds the empty entry and so ends in kOtherCode, like codes from 2 up.
      text = "ICMP_PARAMPROB(ip header bad)";
      text += CodeName(kParamProblemCodes, code);
      return text;
    case 13:
      return "ICMP_TSTAMP(timestamp request)";
    case 14:
      return "ICMP_TSTAMPREPLY(timestamp reply)";
    case 15:
      return "ICMP_IREQ(information request)";
    case 16:
      return "ICMP_IREQREPLY(information reply)";
    case 17:
      return "ICMP_MASKREQ(address mask request)";
    case 18:
      return "ICMP_MASKREPLY(address mask reply)";
    default:
      return "ICMP_OTHER_TYPE";
  }
}
