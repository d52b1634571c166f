// Ids of the console's own strings that its code names.
#pragma once

#include <cstdint>

// The box for an exception that is not a processor fault.
inline constexpr std::uint32_t kIdsUnexpectedError = 144;
// The console itself ran out of memory (the engine's shortage has 57763).
inline constexpr std::uint32_t kIdsConsoleOutOfMemory = 57815;
// The main window could not be created.
inline constexpr std::uint32_t kIdsMainWindowFailed = 57811;
