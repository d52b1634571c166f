/*
 * Stores an address as registry values and lists the names of those values. Both functions switch
 * on the kind and must stay in step: a value added to one branch of the writer needs its name and
 * count in the matching branch of the other.
 */
#include "core/config/rule_address_registry.h"

#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"

bool WriteAddrSide(const platform::RegKey& key, const CAddrSpec& address, const AddrValueNames& names) {
  bool ok = WriteRegDword(key, names.type, address.kind) == platform::kSuccess;
  auto range = [&](std::uint32_t end) {
    // The write stands before "&& ok", so it is still attempted after an earlier failure, while
    // the failure stays in the result.
    ok = WriteRegString(key, names.start, FormatIpAddress(address.start)) == platform::kSuccess && ok;
    ok = WriteRegString(key, names.end, FormatIpAddress(end)) == platform::kSuccess && ok;
  };
  switch (address.kind) {
    case kAddrSingle:
      // The start goes into both values, so whatever the end member holds is not stored for a
      // single address.
      range(address.start);
      break;
    case kAddrRange:
      range(address.end);
      break;
    case kAddrZone:
      ok = WriteRegString(key, "Zone", address.zone_name) == platform::kSuccess && ok;
      range(address.end);
      break;
    case kAddrHostName:
      ok = WriteRegString(key, "Name", address.host_name) == platform::kSuccess && ok;
      range(address.end);
      break;
    default:
      break;
  }
  return ok;
}

std::array<std::string_view, 4> AddrSideValueNames(const CAddrSpec& address, const AddrValueNames& names,
                                                   std::size_t* count) {
  switch (address.kind) {
    case kAddrSingle:
    case kAddrRange:
      *count = 3;
      return {names.type, names.start, names.end, {}};
    case kAddrZone:
      *count = 4;
      return {names.type, "Zone", names.start, names.end};
    case kAddrHostName:
      *count = 4;
      return {names.type, "Name", names.start, names.end};
    // An unknown kind has just its type value; the empty slots lie beyond *count.
    default:
      *count = 1;
      return {names.type, {}, {}, {}};
  }
}
