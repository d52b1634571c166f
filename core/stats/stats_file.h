// What "reports.log" and "bandwidth.log" share: the whole file read into
// memory, and the replacement of a file with the failure box of the
// console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The whole file `path` (shared read). False when it cannot be opened or
// read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes);

// Replaces the file `path` by `bytes` through a flushed temporary file
// renamed over it. When that fails, the old file stays whole and the user
// is told "Could not open file <file name>\n<what>" in an error box
// over the main dialog (the calling thread waits for the box).
void ReplaceStatsFile(const std::string& path, std::string_view file_name, std::string_view bytes,
                      std::string_view what);
