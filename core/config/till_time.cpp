/*
 * Converts between an expiry in minutes and the short text for days, hours and minutes. Validation
 * and reading are separate steps: the validator only answers yes or no, while the reader accepts
 * any text and clamps each part, so it gives a result even for input the validator refuses. Both
 * trim blanks first and find the parts by the point and the colon.
 */
#include "core/config/till_time.h"

#include <algorithm>
#include <limits>

#include "platform/base/crt.h"

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The position must be that of a found character. When it is the last one, the result is an empty
// view.
std::string_view After(std::string_view text, std::size_t position) { return text.substr(position + 1); }

}  // namespace

std::string RemainingTimeText(std::int32_t till_time, std::int64_t now_minutes) {
  // Widened before subtracting, so a distant time cannot overflow 32 bits.
  const std::int64_t left = std::int64_t{till_time} - now_minutes;
  if (left <= 0) return "00:00";
  std::string text;
  if (left / 1440 >= 1) text = std::to_string(left / 1440) + ".";
  // With 1505 minutes left, the day part is "1.", 1505 % 1440 / 60 gives 1 and 1505 % 60 gives 5,
  // so the text is "1.1:5", without zero padding.
  return text + std::to_string(left % 1440 / 60) + ":" + std::to_string(left % 60);
}

bool IsValidTillTimeText(std::string_view text) {
  text = Trim(text);
  const auto dot = text.find('.');
  const auto colon = text.find(':');
  if (dot != std::string_view::npos) {
    // The number ends at the colon: for "2.3:15" the text after the point is "3:15", which reads
    // as 3.
    if (platform::Atoi(After(text, dot)) > 23) return false;
    if (After(text, dot).find('.') != std::string_view::npos) return false;
  }
  if (colon != std::string_view::npos) {
    if (platform::Atoi(After(text, colon)) > 59) return false;
    if (dot != std::string_view::npos && colon < dot) return false;
    if (After(text, colon).find(':') != std::string_view::npos) return false;
  }
  // Also refuses signs and inner blanks, which the number parsing above lets through.
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == ':'; });
}

std::int32_t TillTimeFromText(std::string_view text, std::int64_t now_minutes) {
  text = Trim(text);
  const auto dot = text.find('.');
  const auto colon = text.find(':');
  std::int64_t days = 0, hours = 0, minutes = 0;
  // The day count is held below 2^31 before it is multiplied, so the sum
  // below cannot overflow; the result is then held to what a record stores.
  if (dot != std::string_view::npos) {
    // For "2.3:15" the parts are 2 * 1440 = 2880, 3 * 60 = 180 and 15, so the expiry is 3075
    // minutes from now.
    days = std::clamp<std::int64_t>(platform::Atoi64(text), 0, std::numeric_limits<std::int32_t>::max()) * 1440;
  }
  if (colon != std::string_view::npos) {
    const std::string_view from = dot != std::string_view::npos ? After(text, dot) : text;
    hours = std::clamp<std::int64_t>(platform::Atoi(from), 0, 23) * 60;
  }
  minutes = std::clamp<std::int64_t>(platform::Atoi(colon != std::string_view::npos ? After(text, colon) : text), 0, 59);
  const std::int64_t expiry = now_minutes + days + hours + minutes;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(expiry, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
