// CPortRange: the remote ports of an application rule or of the port list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A plain value; copy by assignment. Both ends are included.
class CPortRange {
 public:
  bool IsEqual(const CPortRange& other) const { return first == other.first && last == other.last; }
  bool Contains(std::uint16_t port) const { return first <= port && port <= last; }
  bool ContainsRange(const CPortRange& other) const { return other.first >= first && other.last <= last; }

  // "80" when both ends are equal, else "1000 - 2000".
  std::string GetText() const;
  // Reads a port text: blanks trimmed, the first number as atoi reads it
  // (kept in 16 bits); a "-" after the first character starts the second
  // number, and the last port is the larger of the two. "80" gives 80-80,
  // "1000-2000" 1000-2000, "2000-1000" 2000-2000, and "-5" is the single
  // number -5 in 16 bits (65531). Never fails.
  void Parse(std::string_view text);

  // Every member alike (a reader compares two reads of a store).
  bool operator==(const CPortRange&) const = default;

  std::uint16_t first = 0;
  std::uint16_t last = 0;
};

// Sort comparator: by first port, then by last port.
int ComparePortRanges(const CPortRange& a, const CPortRange& b);
