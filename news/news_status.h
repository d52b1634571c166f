// The values rlxnews shares with the console under
// HKEY_LOCAL_MACHINE\<product key>\AppCtrl\Status:
//   LastUpdateChecked  REG_BINARY, 16 bytes: the local time of the last due
//                      check as eight little-endian 16-bit fields (year,
//                      month, day of week, day, hour, minute, second,
//                      milliseconds)
//   News               REG_BINARY: the news text and one zero byte
#pragma once

#include <string>
#include <string_view>

#include "platform/base/clock.h"

// HKEY_LOCAL_MACHINE path of the Status key.
extern const char kStatusKeyPath[];

// Whether the daily news and update check is due, by calendar date in
// local time on the platform clock: due when `LastUpdateChecked` cannot be
// read, when it holds another date than today's, or when it holds today
// at a later hour than now (the clock was set back). Writes no stamp: the
// check is stamped (StampUpdateCheck) only once a download succeeded, so
// a day whose downloads failed is tried again at the next start. The
// Status key is created when missing, with AllUsersSecurity.
bool IsUpdateCheckDue();

// Writes the current local time as `LastUpdateChecked`; always true.
bool StampUpdateCheck();

// Writes `text` and a terminating zero byte as the REG_BINARY value
// `value_name` under HKEY_LOCAL_MACHINE\`key_path`, creating the key with
// AllUsersSecurity when missing. True when the value was written.
bool WriteStatusValue(std::string_view value_name, std::string_view text, std::string_view key_path);

// The 16-byte stored form of a local time and back (for tests and for the
// due check).
std::string EncodeStatusTime(const platform::BrokenDownTime& time);
platform::BrokenDownTime DecodeStatusTime(std::string_view bytes);
