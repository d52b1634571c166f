// The registry form of a CAddrSpec, shared by the address-list entries
// (Type, Start, End) and the application-rule keys (AddrType, AddrStart,
// AddrEnd); both add Zone for kind 2 and Name for kind 3.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/config/rule_address.h"
#include "platform/registry/reg_key.h"

// The names of the three values that differ between the two stores.
struct AddrValueNames {
  std::string_view type;
  std::string_view start;
  std::string_view end;
};
inline constexpr AddrValueNames kAddrListValueNames{"Type", "Start", "End"};
inline constexpr AddrValueNames kRuleAddrValueNames{"AddrType", "AddrStart", "AddrEnd"};

// Writes the kind, then by kind: 0 start and end both the start address;
// 1 start, end; 2 Zone, start, end; 3 Name, start, end; any other kind
// nothing more. Addresses dotted. True when every write succeeded.
bool WriteAddrSide(const platform::RegKey& key, const CAddrSpec& address, const AddrValueNames& names);

// The names of the values WriteAddrSide writes for `address`: the first
// *count of the array.
std::array<std::string_view, 4> AddrSideValueNames(const CAddrSpec& address, const AddrValueNames& names,
                                                   std::size_t* count);
