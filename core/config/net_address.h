// The source and destination addresses of a network rule: CNetAddrSpec (one
// side) and CNetAddrPair (both), with their display texts and page values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/config/zones.h"
#include "platform/registry/reg_key.h"

// CNetAddrSpec::type.
inline constexpr std::int32_t kNetAddrSingle = 1;     // start alone
inline constexpr std::int32_t kNetAddrRange = 2;      // start to end
inline constexpr std::int32_t kNetAddrMaskRange = 4;  // start to end, given as address and mask
inline constexpr std::int32_t kNetAddrAny = 8;

// One side of a network rule's addresses. A plain value; copy by
// assignment, or with CopyFrom as the editors do.
class CNetAddrSpec {
 public:
  // Type single, no negation, 0.0.0.0 to 0.0.0.0; the zone and host names
  // are left as they are.
  void Reset();
  // Every member of `other`.
  void CopyFrom(const CNetAddrSpec& other);

  // Makes the side stand for zone `name`: type range and the range of the
  // first stored zone of exactly that name (case-sensitive), or
  // 192.168.255.255 to 192.168.255.255 when there is none. Reads the zone
  // store.
  void SetZone(std::string_view name);
  // The same with zones the caller has read already.
  void SetZone(std::string_view name, std::span<const CZone> zones);
  // start and end from the stored zone named zone_name (of several alike,
  // the last); unchanged when none matches. Reads the zone store.
  void ResolveZone();

  // The side as the rule list and the editor show it: a zone side gives the
  // zone's current range as "start - end"; a host side "[host] - start -
  // end"; otherwise type single the start address, types range, mask range
  // and any "start - end", any other type "error nw type". Reads the zone
  // store for a zone side.
  std::string GetText() const;

  // Every member alike (a reader compares two reads of a store).
  bool operator==(const CNetAddrSpec&) const = default;

  std::int32_t type = kNetAddrSingle;
  std::int32_t negation = 0;  // 1: the rule applies to addresses outside the side
  std::uint32_t start = 0;    // host order, first octet most significant
  std::uint32_t end = 0;
  std::string zone_name;  // not empty: the side stands for this zone
  std::string host_name;  // not empty: the side stands for this host, start and end its last addresses
};

// Source and destination addresses of a network rule.
class CNetAddrPair {
 public:
  void CopyFrom(const CNetAddrPair& other);

  // "%sSource: %s - %sDestination %s": each side's negation prefix
  // ("Excluding - " or nothing) and text. There is no colon after
  // "Destination".
  std::string GetText() const;

  // Negation 1 for the page value "1", else 0, for each side.
  void NegationFromPage(std::string_view source, std::string_view destination);
  // Each side's text and "1" or "0" for each side's negation.
  void ToPage(std::string* source_text, std::string* destination_text, std::string* source_negation,
              std::string* destination_negation) const;

  // The values of the rule key's sub-key "Addr"; a missing value reads as
  // its default (type any, no negation, 0.0.0.0, no names). Nothing is read
  // when "Addr" cannot be opened.
  void Read(const platform::RegKey& rule_key);
  // Resolves zone sides again (SetZone with `zones`, the stored zones) and
  // writes the sub-key "Addr", created with the all-users security. False
  // when "Addr" could not be created or a value not written.
  bool Write(const platform::RegKey& rule_key, std::span<const CZone> zones);

  // Every member alike (a reader compares two reads of a store).
  bool operator==(const CNetAddrPair&) const = default;

  CNetAddrSpec source;
  CNetAddrSpec destination;
};
