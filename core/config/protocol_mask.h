// CProtocolMask: which of TCP and UDP, in which direction, an application
// rule covers.
#pragma once

#include <cstdint>
#include <string>

// Mask bits.
inline constexpr std::uint8_t kTcpIncoming = 1;
inline constexpr std::uint8_t kTcpOutgoing = 2;
inline constexpr std::uint8_t kUdpIncoming = 4;
inline constexpr std::uint8_t kUdpOutgoing = 8;

// A plain value; copy by assignment.
class CProtocolMask {
 public:
  // True when the two masks share a bit.
  bool Intersects(const CProtocolMask& other) const { return (mask & other.mask) != 0; }
  // True when every bit of this mask is in `other` too.
  bool IsSubsetOf(const CProtocolMask& other) const { return (mask & ~other.mask) == 0; }
  // The position of a single-direction choice in the rule pages' select:
  // 2 gives 1, 4 gives 2, 8 gives 3, every other mask 0.
  int GetIndex() const;
  // The mask's text from the string table (ProtocolMaskText).
  std::string GetText() const;

  // Every member alike (a reader compares two reads of a store).
  bool operator==(const CProtocolMask&) const = default;

  std::uint8_t mask = kTcpOutgoing | kUdpOutgoing;
};

// The string-table text of a mask: one of the named combinations, or
// "various" for the others (config_strings.h has the ids).
std::string ProtocolMaskText(std::uint8_t mask);

// Sort comparator: negative, 0 or positive as a's value is below, equal to
// or above b's.
int CompareProtocolMasks(const CProtocolMask& a, const CProtocolMask& b);
