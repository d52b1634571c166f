/*
 * Turns text into words and checked values. SplitWords cuts a line, KeyValues picks the pairs out
 * of its words, and the parsers return nullopt for text they cannot take whole. ParseNumber sits
 * under the other three, so an address octet or a protocol may be written in hex too.
 */
#include "sim/command_line.h"

#include <charconv>

#include "platform/base/crt.h"

namespace sim {

bool SplitWords(std::string_view line, std::vector<std::string>* words) {
  words->clear();
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
      continue;
    }
    if (c == '#') break;
    if (c == '"') {
      quoted = true;
      // Marks a word even if nothing stands between the quotes, so "" gives an empty word. Quotes
      // may also open inside a word: a"b c"d is the one word ab cd.
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (in_word) words->push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quoted) return false;
  if (in_word) words->push_back(std::move(word));
  return true;
}

std::map<std::string, std::string> KeyValues(const std::vector<std::string>& words, std::size_t first) {
  std::map<std::string, std::string> values;
  for (std::size_t i = first; i < words.size(); ++i) {
    const auto equals = words[i].find('=');
    if (equals == std::string::npos) continue;
    // The first '=' splits, so a=b=c gives a the value b=c; a repeated key keeps its last value.
    values[platform::ToLowerAscii(words[i].substr(0, equals))] = words[i].substr(equals + 1);
  }
  return values;
}

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The number must fill the whole text: "12x" stops at the x and is refused, and "0x" alone is
  // too short for the hex branch and fails the same way.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max)
    return std::nullopt;
  return value;
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    const auto dot = text.find('.');
    // The first three parts need a dot after them and the fourth must have none, so "1.2.3" and
    // "1.2.3.4.5" both fail.
    if ((part < 3) == (dot == std::string_view::npos)) return std::nullopt;
    const auto octet = ParseNumber(text.substr(0, dot), 255);
    if (!octet) return std::nullopt;
    address = (address << 8) | static_cast<std::uint32_t>(*octet);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  return address;
}

std::optional<std::uint8_t> ParseProtocolBit(std::string_view text) {
  const std::string lower = platform::ToLowerAscii(text);
  if (lower == "tcp-in") return 1;
  if (lower == "tcp-out") return 2;
  if (lower == "udp-in") return 4;
  if (lower == "udp-out") return 8;
  // Not limited to one bit: 5 stands for tcp-in and udp-in together.
  const auto number = ParseNumber(text, 255);
  if (!number) return std::nullopt;
  return static_cast<std::uint8_t>(*number);
}

std::optional<std::uint8_t> ParseIpProtocol(std::string_view text) {
  const std::string lower = platform::ToLowerAscii(text);
  if (lower == "tcp") return 6;
  if (lower == "udp") return 17;
  if (lower == "icmp") return 1;
  const auto number = ParseNumber(text, 255);
  if (!number) return std::nullopt;
  return static_cast<std::uint8_t>(*number);
}

}  // namespace sim
