// Names of ICMP types and codes, as the alert texts and the network-rule
// editor show them.
#pragma once

#include <cstdint>
#include <string>

// The name of ICMP `type`, followed for the types 3, 5, 11 and 12 by the name
// of `code`: type 3 code 2 gives "ICMP_UNREACH[ICMP_UNREACH_PROTOCOL](bad
// protocol)". An unlisted type gives "ICMP_OTHER_TYPE", an unlisted code of
// those four types "[OTHER](Unknow Sub Code)" after the type's name. Never
// empty. Pure; any thread.
std::string IcmpTypeText(std::uint8_t type, std::uint8_t code);
