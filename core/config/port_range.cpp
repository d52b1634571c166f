/*
 * Turns a port range into text and back, and orders ranges for sorting; GetText's "1000 - 2000"
 * parses to the same two ports.
 */
#include "core/config/port_range.h"

#include <algorithm>

#include "platform/base/crt.h"

namespace {

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

std::uint16_t PortNumber(std::string_view text) {
  return static_cast<std::uint16_t>(platform::Atoi(TrimBlanks(text)));
}

}  // namespace

std::string CPortRange::GetText() const {
  if (first == last) return std::to_string(first);
  return std::to_string(first) + " - " + std::to_string(last);
}

void CPortRange::Parse(std::string_view text) {
  text = TrimBlanks(text);
  first = last = PortNumber(text);
  // The search starts at index 1, so a leading minus stays a sign.
  const std::size_t dash = text.find('-', 1);
  if (text.empty() || dash == std::string_view::npos) return;
  // Both numbers are cut to 16 bits before they are compared: "5000-70000" compares 5000 with 4464
  // and gives 5000-5000. "80-" has an empty second number, read as 0, and gives 80-80.
  last = std::max(first, PortNumber(text.substr(dash + 1)));
}

int ComparePortRanges(const CPortRange& a, const CPortRange& b) {
  if (a.first != b.first) return a.first < b.first ? -1 : 1;
  if (a.last != b.last) return a.last < b.last ? -1 : 1;
  return 0;
}
