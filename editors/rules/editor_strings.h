// The rule editors' texts: string-table entries and the message boxes'
// fixed texts.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kStrStartRange = 57670;    // "Start Range:"
inline constexpr std::uint32_t kStrIpAddress = 57671;     // "IP Address:"
inline constexpr std::uint32_t kStrProgramFilter = 57672;  // the file chooser's filters

inline constexpr char kMsgNoApplication[] = "Please enter a valid application name.";
inline constexpr char kMsgLimitTooLow[] = "Number of connections per application can not be less than 10";
inline constexpr char kMsgPortRange[] = "Please enter a valid port number. The range is: %d - %d";

// The help topic of the rule editor and its builders.
inline constexpr char kAppRuleHelpTopic[] = "Add a New Application Rule.html";
