/*
 * Turns the two address sides of a network rule into display text and page values, and zone names
 * into address ranges. A side that holds a zone name is looked up in the stored zones each time
 * its text is built, so the text follows zone edits without changing the side's own start and end.
 * SetZone and ResolveZone do write the range into the side. The pair leaves the address text to
 * its sides and adds the negation wording.
 */
#include "core/config/net_address.h"

#include <vector>

#include "core/config/rule_address.h"
#include "core/config/zones.h"
#include "core/util/ipv4_text.h"

namespace {

// The range of the zone named exactly `name` in `zones`: of several alike
// the last when `last` is set, else the first. False when none matches.
bool FindZoneRange(std::span<const CZone> zones, std::string_view name, bool last, std::uint32_t* start,
                   std::uint32_t* end) {
  // Without a match *start and *end stay untouched; the callers rely on this to keep the values
  // they already hold there.
  bool found = false;
  for (const CZone& zone : zones) {
    if (zone.name != name) continue;
    *start = zone.start;
    *end = zone.end;
    found = true;
    if (!last) break;
  }
  return found;
}

// The same over the stored zones.
bool FindStoredZoneRange(std::string_view name, bool last, std::uint32_t* start, std::uint32_t* end) {
  std::vector<CZone> zones;
  ReadZones(&zones);
  return FindZoneRange(zones, name, last, start, end);
}

std::string RangeText(std::uint32_t start, std::uint32_t end) {
  return FormatIpAddress(start) + " - " + FormatIpAddress(end);
}

const char* NegationPrefix(std::int32_t negation) { return negation != 0 ? "Excluding - " : ""; }

}  // namespace

void CNetAddrSpec::Reset() {
  // GetText tests both names before the type, so a caller that wants a plain address side after
  // Reset must also clear zone_name and host_name.
  type = kNetAddrSingle;
  negation = 0;
  start = 0;
  end = 0;
}

void CNetAddrSpec::CopyFrom(const CNetAddrSpec& other) { *this = other; }

void CNetAddrSpec::SetZone(std::string_view name) {
  std::vector<CZone> zones;
  ReadZones(&zones);
  SetZone(name, zones);
}

void CNetAddrSpec::SetZone(std::string_view name, std::span<const CZone> zones) {
  zone_name = std::string(name);
  type = kNetAddrRange;
  // Set before the search, so that a name without a stored zone leaves this placeholder range.
  start = kUnresolvedAddress;
  end = kUnresolvedAddress;
  // Searches by zone_name, not `name`: a `name` that viewed the old zone_name would no longer be
  // valid after the assignment above.
  FindZoneRange(zones, zone_name, /*last=*/false, &start, &end);
}

void CNetAddrSpec::ResolveZone() { FindStoredZoneRange(zone_name, /*last=*/true, &start, &end); }

std::string CNetAddrSpec::GetText() const {
  // A zone name takes precedence over a host name, and either over the type.
  if (!zone_name.empty()) {
    // The zone's current range, not the one stored with the rule.
    std::uint32_t first = start;
    // The side's own range is the fallback when the zone is no longer stored. The lookup fills
    // locals because this method must not alter the side.
    std::uint32_t last = end;
    FindStoredZoneRange(zone_name, /*last=*/true, &first, &last);
    return RangeText(first, last);
  }
  if (!host_name.empty()) return "[" + host_name + "] - " + RangeText(start, end);
  switch (type) {
    case kNetAddrSingle:
      return FormatIpAddress(start);
    case kNetAddrRange:
    case kNetAddrMaskRange:
    case kNetAddrAny:
      return RangeText(start, end);
    default:
      return "error nw type";
  }
}

void CNetAddrPair::CopyFrom(const CNetAddrPair& other) {
  source.CopyFrom(other.source);
  destination.CopyFrom(other.destination);
}

std::string CNetAddrPair::GetText() const {
  return std::string(NegationPrefix(source.negation)) + "Source: " + source.GetText() + " - " +
         NegationPrefix(destination.negation) + "Destination " + destination.GetText();
}

void CNetAddrPair::NegationFromPage(std::string_view source_value, std::string_view destination_value) {
  // Any text other than "1", the empty one included, clears the negation.
  source.negation = source_value == "1" ? 1 : 0;
  destination.negation = destination_value == "1" ? 1 : 0;
}

void CNetAddrPair::ToPage(std::string* source_text, std::string* destination_text,
                          std::string* source_negation, std::string* destination_negation) const {
  *source_text = source.GetText();
  *destination_text = destination.GetText();
  *source_negation = source.negation != 0 ? "1" : "0";
  *destination_negation = destination.negation != 0 ? "1" : "0";
}
