// What "reports.log" and "bandwidth.log" share: the whole file read into
// memory, and the replacement of a file with the failure box of the
// console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The file `path` (shared read), at most its first `max_bytes` bytes: the
// readers never look past their trailer, and a file that claims more than
// any real state must not make us allocate it. False when it cannot be
// opened or read.
bool ReadStatsFile(const std::string& path, std::size_t max_bytes, std::vector<std::uint8_t>* bytes);

// Replaces the file `path` by `bytes` through a flushed temporary file
// renamed over it. When that fails, the old file stays whole and the user
// is told "Could not open file <file name>\n<what>" in an error box
// over the main dialog (the calling thread waits for the box).
void ReplaceStatsFile(const std::string& path, std::string_view file_name, std::string_view bytes,
                      std::string_view what);
