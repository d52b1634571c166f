// The string-table entries of the engine link: ids looked up with
// platform::res::LoadString, and the texts that a program adds to its
// string table (through AddCoreStrings, core/core_strings.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>

// The read and write threads' device errors; %1 is the error code.
inline constexpr std::uint32_t kStrEngineReadError = 57761;
inline constexpr std::uint32_t kStrEngineWriteError = 57762;

// Adds the texts of the ids above to `table`. An id that `table` already
// holds keeps its text there, so a program's own string table wins.
void AddEngineStrings(std::map<std::uint32_t, std::string>* table);
