// CAddrSpec: the remote side of an application rule and the entry of the
// address list: one address, a range, a zone or a host name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/config/zones.h"

// Address kinds.
inline constexpr std::uint8_t kAddrSingle = 0;
inline constexpr std::uint8_t kAddrRange = 1;
inline constexpr std::uint8_t kAddrZone = 2;
inline constexpr std::uint8_t kAddrHostName = 3;

// 192.168.255.255: the range of a zone or host name that has not been
// resolved.
inline constexpr std::uint32_t kUnresolvedAddress = 0xC0A8FFFF;

// A plain value; copy by assignment. For kinds 2 and 3, start and end hold
// the range last resolved for the name. Addresses are in host order (first
// octet most significant) and compared as unsigned numbers.
class CAddrSpec {
 public:
  // Kind 0, start and end 0; the names stay.
  void Clear();
  void SetSingle(std::uint32_t address);
  void SetRange(std::uint32_t first, std::uint32_t last);
  // Kind 2 with `name`; start and end from the first stored zone of exactly
  // that name (ReadZones), or kUnresolvedAddress when there is none.
  void SetZone(std::string_view name);
  // The same with zones the caller has read already.
  void SetZone(std::string_view name, std::span<const CZone> zones);

  bool Contains(std::uint32_t address) const { return start <= address && address <= end; }
  bool ContainsRange(const CAddrSpec& other) const { return other.start >= start && other.end <= end; }
  bool IsSameRange(const CAddrSpec& other) const { return start == other.start && end == other.end; }

  // Kind 0 "10.0.0.1"; kind 1 "10.0.0.1 - 10.0.0.9"; kind 2
  // "{name} - start - end"; kind 3 "[name] - start - end"; else "error".
  std::string GetText() const;

  // Every member alike (a reader compares two reads of a store).
  bool operator==(const CAddrSpec&) const = default;

  std::uint8_t kind = kAddrSingle;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string zone_name;  // kind 2
  std::string host_name;  // kind 3
};

// Sort comparator: by kind; then kind 0 by start, kind 1 by start and end
// (unsigned), kind 2 by zone name and kind 3 by host name (bytes as
// unsigned); 0 otherwise.
int CompareAddrSpecs(const CAddrSpec& a, const CAddrSpec& b);
