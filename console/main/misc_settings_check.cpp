/*
 * Checks the text of the advanced settings without storing or changing anything. The text is cut
 * at the bars, and the fields are matched by position to the rows of kFields, which give the range
 * and the name for the message. The first field that fails ends the check, and an empty result
 * means that the settings may be stored.
 */
#include "console/main/misc_settings_check.h"

#include <cstdint>
#include <vector>

#include "core/config/prompt_queue_settings.h"

namespace {

struct FieldLimits {
  const char* name;
  std::uint64_t low;
  std::uint64_t high;
};

// In the order of the settings text.
constexpr FieldLimits kFields[] = {
    {"TCP flood rate", 0, 65535},
    {"TCP flood duration", 0, 65535},
    {"UDP flood rate", 0, 65535},
    {"UDP flood duration", 0, 65535},
    {"ICMP flood rate", 0, 65535},
    {"ICMP flood duration", 0, 65535},
    {"port probe rate", 0, 65535},
    {"suspicious host block time", 0, 65535},
    {"emergency mode time", 0, 4294967295u},
    {"block fragments", 0, 1},
    {"verify checksums", 0, 1},
    {"most prompts kept", CPromptQueueSettings::kMinMaxNum, CPromptQueueSettings::kMaxMaxNum},
    {"prompt wait", CPromptQueueSettings::kMinMaxWait, CPromptQueueSettings::kMaxMaxWait},
    {"show window", 0, 1},
    {"fail when resources are low", 0, 1},
    {"prompt switches", 0, 1},
};

// The field's value when it is a plain decimal number of at most ten
// digits, else false.
bool ParseField(std::string_view field, std::uint64_t* value) {
  // Ten digits are enough for the emergency limit 4294967295 and keep v at 9999999999 or less, far
  // below what 64 bits hold.
  if (field.empty() || field.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

std::string CheckMiscSettingsText(std::string_view command, std::string_view text) {
  if (command == "2") return "";
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = text.find('|', start);
    fields.push_back(
        text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    // After a trailing bar start equals the text's length, which substr accepts, so the last field
    // is empty and fails if it is one of the first sixteen.
    start = bar + 1;
  }
  constexpr std::size_t kCount = std::size(kFields);
  // Tested first so that fields[i] exists for every row below.
  if (fields.size() < kCount) return "The advanced settings are incomplete; nothing was stored.";
  for (std::size_t i = 0; i < kCount; ++i) {
    std::uint64_t value = 0;
    if (!ParseField(fields[i], &value) || value < kFields[i].low || value > kFields[i].high) {
      return "The " + std::string(kFields[i].name) + " must be a whole number from " +
             std::to_string(kFields[i].low) + " to " + std::to_string(kFields[i].high) +
             "; the settings were not stored.";
    }
  }
  return "";
}
