// The text of the console's crash report, built into a fixed buffer without
// allocating, so that the fatal-signal handler can build it.
#pragma once

#include <cstddef>

#include "platform/process/crash_signals.h"

struct CrashVersions {
  const char* app = "";      // the console's version, from its version table
  const char* driver = "";   // the application engine's, "" when unknown
  const char* service = "";  // the agent's
};

// "Access Violation", "Page Error", "FPU Invalid Op", "Stack Overflow", or
// the code in lowercase hexadecimal (written to `out`, at least 9 bytes).
const char* CrashTypeText(std::uint32_t exception_code, char* out);

// Writes the report of `info` into `out` (`size` bytes, NUL-terminated,
// cut to fit) and returns its length: the out-of-memory line when memory
// is short, the type and fault address, ten stack lines, the x86-64
// registers and the three version lines, each line ending in "\r\n".
std::size_t FormatCrashReport(const platform::CrashInfo& info, const CrashVersions& versions, char* out,
                              std::size_t size);
