/*
 * Fills, prints and orders the remote address of a rule. The kind decides which members count: the
 * setters change only those their kind needs, so names from an earlier kind can remain, and the
 * text and the comparator look at the kind before anything else. A zone's range is a copy taken
 * when the zone is set, and later changes to the zone do not reach it.
 */
#include "core/config/rule_address.h"

#include <vector>

#include "core/util/ipv4_text.h"

namespace {

// Compares instead of subtracting: 0xFFFFFFFF minus 0 would turn into -1 as an int and sort the
// highest address first.
int CompareUnsigned(std::uint32_t a, std::uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int CompareBytes(const std::string& a, const std::string& b) {
  const int result = a.compare(b);  // bytes as unsigned characters
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

}  // namespace

void CAddrSpec::Clear() {
  kind = kAddrSingle;
  start = 0;
  end = 0;
}

void CAddrSpec::SetSingle(std::uint32_t address) {
  kind = kAddrSingle;
  start = end = address;
}

void CAddrSpec::SetRange(std::uint32_t first, std::uint32_t last) {
  kind = kAddrRange;
  start = first;
  end = last;
}

void CAddrSpec::SetZone(std::string_view name) {
  std::vector<CZone> zones;
  ReadZones(&zones);
  SetZone(name, zones);
}

void CAddrSpec::SetZone(std::string_view name, std::span<const CZone> zones) {
  kind = kAddrZone;
  zone_name = name;
  // Set before the search, so an unknown name ends with the placeholder and not with the range of
  // the previous address.
  start = end = kUnresolvedAddress;
  for (const CZone& zone : zones) {
    if (zone.name == name) {
      start = zone.start;
      end = zone.end;
      return;
    }
  }
}

std::string CAddrSpec::GetText() const {
  switch (kind) {
    case kAddrSingle:
      return FormatIpAddress(start);
    case kAddrRange:
      return FormatIpAddress(start) + " - " + FormatIpAddress(end);
    case kAddrZone:
      return "{" + zone_name + "} - " + FormatIpAddress(start) + " - " + FormatIpAddress(end);
    case kAddrHostName:
      return "[" + host_name + "] - " + FormatIpAddress(start) + " - " + FormatIpAddress(end);
    default:
      return "error";
  }
}

int CompareAddrSpecs(const CAddrSpec& a, const CAddrSpec& b) {
  if (a.kind != b.kind) return static_cast<int>(a.kind) - static_cast<int>(b.kind);
  switch (a.kind) {
    case kAddrSingle:
      return CompareUnsigned(a.start, b.start);
    case kAddrRange:
      if (int by_start = CompareUnsigned(a.start, b.start); by_start != 0) return by_start;
      return CompareUnsigned(a.end, b.end);
    case kAddrZone:
      // The resolved ranges are left out, so two entries naming one zone compare equal even when
      // their ranges differ.
      return CompareBytes(a.zone_name, b.zone_name);
    case kAddrHostName:
      return CompareBytes(a.host_name, b.host_name);
    default:
      return 0;
  }
}
