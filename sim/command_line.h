// The command lines of the scenario files and the control socket (see
// sim/README.md): splitting a line into words and reading their values.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Splits a line into words at blanks; a word in double quotes may hold
// blanks ("C:\Program Files\a.exe"); backslashes are kept as they are. A
// '#' outside quotes starts a comment. False for an unterminated quote.
bool SplitWords(std::string_view line, std::vector<std::string>* words);

// The key=value words of a command (every word after the first ones that
// hold no '='), keys lowercased.
std::map<std::string, std::string> KeyValues(const std::vector<std::string>& words, std::size_t first);

// A number in decimal or with 0x in hex, within 0..max.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max);

// A dotted IPv4 address as a number, first octet in the highest byte.
std::optional<std::uint32_t> ParseIpv4(std::string_view text);

// A protocol-direction bit: tcp-in 1, tcp-out 2, udp-in 4, udp-out 8, or a
// number.
std::optional<std::uint8_t> ParseProtocolBit(std::string_view text);

// An IP protocol number: tcp 6, udp 17, icmp 1, or a number.
std::optional<std::uint8_t> ParseIpProtocol(std::string_view text);

}  // namespace sim
