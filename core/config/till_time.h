// The "Till Time" of an application setting as its dialog shows and reads
// it and the application-rule list shows it: days, a point, hours, a colon
// and minutes ("2.3:15"), any of which may be missing. Pure functions; any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The time left until `till_time` (minutes since 1970-01-01 UTC) at
// `now_minutes`: "1:30", "1.0:5" (days only when at least one), or "00:00"
// once it has passed.
std::string RemainingTimeText(std::int32_t till_time, std::int64_t now_minutes);

// Whether the OK button may take `text` (blanks trimmed): only digits, "."
// and ":"; at most one of each; hours after a point at most 23; minutes
// after a colon at most 59; the colon not before the point. Empty passes.
bool IsValidTillTimeText(std::string_view text);

// The expiry `text` asks for from `now_minutes`. Days (before a point),
// hours (after the point, or from the start, when there is a colon; held to
// 0..23) and minutes (after the colon, or from the start; held to 0..59)
// are added in 64 bits and the result held to the largest stored value.
// The reading is the dialog's: "1.5" is one day and one minute (the minutes
// are read from the start), "25:10" is 23 hours 10 minutes.
std::int32_t TillTimeFromText(std::string_view text, std::int64_t now_minutes);
