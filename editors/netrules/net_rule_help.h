// The help topic of the network-rule editor and its builders (F1, Help).
#pragma once

inline constexpr char kNetRuleHelpTopic[] = "Add a New Network Control Rule.html";
