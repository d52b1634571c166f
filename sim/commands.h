// The command language of the scenario files and the control socket
// (sim/README.md) as a table: each verb with its usage and the function
// that runs it. Engines::Execute looks the first word of a line up here.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire/app_engine_records.h"
#include "core/wire/network_engine_records.h"

namespace sim {

class Engines;

// One command line, split, and what running it builds. Nothing is sent
// while a handler runs: the events and the alert go out together after
// it, and only when neither the handler nor a value failed.
struct Command {
  std::vector<std::string> words;             // words[0] is the verb
  std::map<std::string, std::string> values;  // the key=value words, keys lowercased
  std::vector<EngineEvent> events;            // for the application engine's reads
  std::optional<InspectAlertRecord> alert;    // for the network engine
  std::string report;                         // the lines after "ok"
  std::string value_error;                    // the first value that did not parse

  // The value of `key` (decimal or 0x hex, within 0..max), `fallback` when
  // it is missing; a value that does not parse is remembered in
  // value_error and reads as the fallback.
  std::uint64_t Number(const std::string& key, std::uint64_t fallback, std::uint64_t max);
  std::uint32_t Number32(const std::string& key, std::uint32_t fallback);
  std::uint16_t Number16(const std::string& key, std::uint16_t fallback);
  // A dotted IPv4 address.
  std::uint32_t Address(const std::string& key, std::uint32_t fallback);
  // `proto=` of the application engine: tcp-out unless given.
  std::uint8_t ProtocolBit();
  // `proto=` of an alert.
  std::uint8_t IpProtocol(std::uint8_t fallback);
  // A comma-separated list of addresses, or of ports.
  std::vector<std::uint32_t> NumberList(const std::string& key, bool addresses);
  std::string Text(const std::string& key, const std::string& fallback) const;
  bool Has(const std::string& key) const { return values.count(key) != 0; }
  // The positional word `index` (after the verb), "" when there is none.
  std::string Word(std::size_t index) const { return index < words.size() ? words[index] : ""; }
};

// Runs a command against `engines`: "" when it succeeded, else why not
// (without the "error: " head).
using CommandHandler = std::string (*)(Engines& engines, Command& command);

struct CommandVerb {
  std::string_view verb;
  // The command's form as sim/README.md writes it; a verb of several forms
  // has one line per form.
  std::string_view usage;
  CommandHandler handler;
};

// Every verb, in the order of sim/README.md.
std::span<const CommandVerb> CommandVerbs();

// The entry of `verb`, nullptr for an unknown verb.
const CommandVerb* FindCommandVerb(std::string_view verb);

}  // namespace sim
