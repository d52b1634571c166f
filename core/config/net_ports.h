// The source and destination ports of a TCP or UDP network rule:
// CNetPortSpec (one side) and CNetPortPair (both), with their display texts
// and page values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/reg_key.h"

// CNetPortSpec::type.
inline constexpr std::int32_t kNetPortSingle = 1;  // start alone
inline constexpr std::int32_t kNetPortRange = 2;   // start to end
inline constexpr std::int32_t kNetPortSet = 4;     // the ports of the set
inline constexpr std::int32_t kNetPortAny = 8;

// One side of a network rule's ports. The set text is what is stored; the
// port set is the port builder's working form of it (ParseSet, BuildSet).
class CNetPortSpec {
 public:
  // Type range 0 to 0, no negation, set text "0", port set emptied.
  void Reset();
  // Negation, start, end, type and set text of `other`; the port set is
  // not copied.
  void CopyFrom(const CNetPortSpec& other);

  // The port set from the set text: the decimal value of every piece that a
  // "," ends, in order. A last piece without "," is not taken, so "0" and ""
  // give an empty set and "80,443" gives 80 alone.
  void ParseSet();
  // The set text from the port set: each port as "%d," in order; "" for an
  // empty set.
  void BuildSet();
  // The set text without its trailing ","; a text that does not end with
  // "," (also "" and "0") comes back unchanged.
  std::string GetSetText() const;

  // Type single "%d" of start, range "%d-%d", set GetSetText, any
  // "0-65535", any other type "error".
  std::string GetText() const;

  // Every member alike (a reader compares two reads of a store).
  bool operator==(const CNetPortSpec&) const = default;

  std::vector<std::uint32_t> port_set;  // at most 16 ports, ascending, kept by the port builder
  std::int32_t negation = 0;            // 1: the rule applies to ports outside the side
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t type = kNetPortRange;
  std::string set = "0";  // each port followed by ","; "0" for a reset side
};

// Source and destination ports of a network rule.
class CNetPortPair {
 public:
  void CopyFrom(const CNetPortPair& other);

  // "%sSource: %s - %sDestination: %s ": each side's negation prefix
  // ("Excluding - " or nothing) and text; ends with a blank.
  std::string GetText() const;

  // Negation 1 for the page value "1", else 0, for each side.
  void NegationFromPage(std::string_view source, std::string_view destination);
  // Each side's text and "1" or "0" for each side's negation.
  void ToPage(std::string* source_text, std::string* destination_text, std::string* source_negation,
              std::string* destination_negation) const;

  // The values of the rule key's sub-key "Port"; a missing value reads as
  // its default (type any, no negation, 0, set text ""). The port sets are
  // not rebuilt. Nothing is read when "Port" cannot be opened.
  void Read(const platform::RegKey& rule_key);
  // Writes the sub-key "Port", created with the all-users security. False
  // when "Port" could not be created or a value not written.
  bool Write(const platform::RegKey& rule_key) const;

  // Every member alike (a reader compares two reads of a store).
  bool operator==(const CNetPortPair&) const = default;

  CNetPortSpec source;
  CNetPortSpec destination;
};
