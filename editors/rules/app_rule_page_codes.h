// The texts the application-rule page and the program exchange: the
// protocol mask as the page's direction and protocol selects (both ways),
// the ten fields that fill the page, and the six fields its OK sends back.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/app_rule.h"

// The page's direction (0 In, 1 Out, 2 In/Out) and protocol (0 TCP, 1 UDP,
// 2 TCP/UDP) indices of a mask; a mask outside the nine the page can make
// shows as In/Out and TCP/UDP.
struct MaskPageIndices {
  int direction = 2;
  int protocol = 2;
  bool operator==(const MaskPageIndices&) const = default;
};
MaskPageIndices MaskToPage(std::uint8_t mask);

// The mask the page's texts choose: direction "0" takes 1 / 4 / 5, "2"
// takes 3 / 12 / 15 and any other text 2 / 8 / 10; protocol "0", "1" or "2"
// picks the first, second or third. Another protocol text leaves `mask`.
std::uint8_t MaskFromPage(std::string_view direction, std::string_view protocol, std::uint8_t mask);

// The ten "|"-joined fields of RLX_SetInitialValues: program, parent, limit
// (-1 none), trusted, address, ports, action, direction, protocol, mode
// (1 for a new rule).
std::string AppRuleInitialValues(const CAppRule& rule, bool new_rule);

// The six fields of the page's OK, each ended by "|": parent box, limit,
// trusted, action, direction, protocol.
struct AppRuleOkFields {
  std::string parent;
  std::string limit;
  std::string trusted;
  std::string action;
  std::string direction;
  std::string protocol;
};

// Splits the page's OK text (blanks trimmed at both ends). Nothing when a
// field's closing "|" is missing.
std::optional<AppRuleOkFields> ParseAppRuleOk(std::string_view text);

// What is wrong with the fields, before anything is changed: the limit must
// be -1 or 10..100000 in plain decimal, trusted 0 or 1, action, direction
// and protocol 0..2.
enum class AppRuleOkError { kNone, kLimit, kOther };
AppRuleOkError CheckAppRuleOk(const AppRuleOkFields& fields);

// Applies checked fields to `rule`: parent "0" makes the parent "-", the
// limit and its flag, the type (1 trusted, else 0), the response and the
// mask.
void ApplyAppRuleOk(const AppRuleOkFields& fields, CAppRule* rule);

// The allowed or banned program page's OK text ("1|" with the parent box
// checked, else "0|"): whether the chosen parent is kept, i.e. the part
// before the first "|" is not "0" (blanks at both ends of the text
// ignored); nullopt for a text without "|", which does nothing.
std::optional<bool> ParseAppNameOk(std::string_view text);

// `text` without the blanks and tabs at both ends, as the editors' OK
// handlers read what their pages send.
std::string_view TrimBlanks(std::string_view text);
