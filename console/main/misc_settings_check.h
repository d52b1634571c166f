// The check of the Advanced settings panel's fields before they are stored:
// the page limits its input, but it is not where the engines' values are
// guarded, so every field is held to the range its stored value has.
#pragma once

#include <string>
#include <string_view>

// For an apply (any command but "2", which restores the defaults and
// carries no fields): the sixteen "|"-separated fields of the settings text
// (more are ignored) must each be a plain decimal number within its range:
// the thresholds, durations, port rate and zombie period 0..65535, the
// emergency period 0..4294967295, MaxNum 1..500, MaxWait 1..86400 seconds,
// and the five switches 0 or 1. "" when they are, else the message that
// names the first bad field.
std::string CheckMiscSettingsText(std::string_view command, std::string_view text);
