/*
 * Converts the port sides of a network rule between numbers, comma-terminated set text and display
 * text. The set text and the port set do not follow each other by themselves: ParseSet must run
 * after the text changes and BuildSet after the vector does. Display texts are made from the set
 * text alone, so an edit to the vector shows only after BuildSet.
 */
#include "core/config/net_ports.h"

#include "platform/base/crt.h"

namespace {

const char* NegationPrefix(std::int32_t negation) { return negation != 0 ? "Excluding - " : ""; }

}  // namespace

void CNetPortSpec::Reset() {
  start = 0;
  end = 0;
  type = kNetPortRange;
  negation = 0;
  set = "0";
  port_set.clear();
}

// The target keeps its own port_set, so a copy can compare unequal to its source; call ParseSet on
// the copy before using its vector.
void CNetPortSpec::CopyFrom(const CNetPortSpec& other) {
  negation = other.negation;
  start = other.start;
  end = other.end;
  type = other.type;
  set = other.set;
}

void CNetPortSpec::ParseSet() {
  port_set.clear();
  std::size_t piece = 0;
  // Each comma closes one piece. "80,443," gives 80 from the comma at 2 and 443 from the comma at
  // 6; the search from 7 then finds nothing.
  for (std::size_t comma = set.find(','); comma != std::string::npos; comma = set.find(',', piece)) {
    port_set.push_back(
        static_cast<std::uint32_t>(platform::Atoi(std::string_view(set).substr(piece, comma - piece))));
    piece = comma + 1;
  }
}

void CNetPortSpec::BuildSet() {
  set.clear();
  for (std::uint32_t port : port_set) {
    set += std::to_string(static_cast<std::int32_t>(port));
    // The comma follows the last port too, because ParseSet drops a piece that no comma ends: {80,
    // 443} becomes "80,443,".
    set += ',';
  }
}

std::string CNetPortSpec::GetSetText() const {
  // Takes off one comma at most, so the display form "80,443" must not be fed back to ParseSet.
  if (!set.empty() && set.back() == ',') return set.substr(0, set.size() - 1);
  return set;
}

std::string CNetPortSpec::GetText() const {
  switch (type) {
    case kNetPortSingle:
      return std::to_string(start);
    case kNetPortRange:
      return std::to_string(start) + "-" + std::to_string(end);
    case kNetPortSet:
      return GetSetText();
    case kNetPortAny:
      return "0-65535";
    default:
      return "error";
  }
}

void CNetPortPair::CopyFrom(const CNetPortPair& other) {
  source.CopyFrom(other.source);
  destination.CopyFrom(other.destination);
}

std::string CNetPortPair::GetText() const {
  return std::string(NegationPrefix(source.negation)) + "Source: " + source.GetText() + " - " +
         NegationPrefix(destination.negation) + "Destination: " + destination.GetText() + " ";
}

void CNetPortPair::NegationFromPage(std::string_view source_value, std::string_view destination_value) {
  source.negation = source_value == "1" ? 1 : 0;
  destination.negation = destination_value == "1" ? 1 : 0;
}

void CNetPortPair::ToPage(std::string* source_text, std::string* destination_text,
                          std::string* source_negation, std::string* destination_negation) const {
  *source_text = source.GetText();
  *destination_text = destination.GetText();
  *source_negation = source.negation != 0 ? "1" : "0";
  *destination_negation = destination.negation != 0 ? "1" : "0";
}
