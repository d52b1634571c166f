// The string-table entries of the application prompt's display: ids looked
// up with platform::res::LoadString, and the texts that a program adds to
// its string table (through AddCoreStrings, core/core_strings.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>

inline constexpr std::uint32_t kStrPromptAllow = 57692;       // "Allow"
inline constexpr std::uint32_t kStrPromptOk = 57693;          // "OK"
inline constexpr std::uint32_t kStrPromptSha1 = 57694;        // "SHA1"
inline constexpr std::uint32_t kStrProgramChanged = 57689;    // the digest changed
inline constexpr std::uint32_t kStrNotificationOnly = 57690;  // approved, notification only
inline constexpr std::uint32_t kStrTimedOut = 57691;          // timed out, rule can be set
inline constexpr std::uint32_t kStrApprovedBeforeService = 57712;
inline constexpr std::uint32_t kStrApplicationExited = 57713;
inline constexpr std::uint32_t kStrListenNoAddress = 57714;
inline constexpr std::uint32_t kStrAddressText = 57721;   // ": %1"
inline constexpr std::uint32_t kStrPortText = 57722;      // "Port: %1"
inline constexpr std::uint32_t kStrPositionText = 57723;  // "%1 of %2"
inline constexpr std::uint32_t kStrParentChanged = 57812;

// Adds the texts of the ids above to `table`. An id that `table` already
// holds keeps its text there, so a program's own string table wins.
void AddPromptStrings(std::map<std::uint32_t, std::string>* table);
