// "bandwidth.log" in the Logs folder, 32340 bytes, little-endian:
//   uint32 version 0x00010014 (read when its upper three bytes are 0x000100)
//   int32 BandwidthCurrentSlot
//   HistoryDaily, History2Hour, History30Min, History5Min (stored forms)
//   uint32 trailer 0x18F3D627
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint32_t kBandwidthTrailer = 0x18F3D627;
inline constexpr std::size_t kBandwidthFileSize = 32340;

// GetLogsFolder() + "bandwidth.log".
std::string BandwidthLogPath();

// Reads the history at start-up. A missing, short or other-version file
// leaves the levels as they are with the current slot taken from the
// clock; a wrong trailer (or a file that ends before it) clears every
// level too. No message.
void LoadBandwidthLog();

// Writes the history: the bytes are put together under BandwidthLock and
// replace the file through a flushed temporary file, so a failed save
// keeps the old one (the user is told "Could not open file bandwidth.log
// ..."). Saves are serialised.
void SaveBandwidthLog();

// The bytes SaveBandwidthLog writes, from the current state (BandwidthLock
// is taken inside).
std::string BandwidthFileBytes();
