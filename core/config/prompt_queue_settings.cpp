/*
 * Holds the prompt-queue settings to their limits, whatever number a caller passes in.
 */
#include "core/config/prompt_queue_settings.h"

#include <algorithm>

namespace {

// Clamped in 64 bits before narrowing: 4294967297 would narrow to 1, but as max_num it becomes
// 500.
std::int32_t Clamp(std::int64_t value, std::int32_t low, std::int32_t high) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, low, high));
}

}  // namespace

void CPromptQueueSettings::set_max_num(std::int64_t value) {
  max_num_ = Clamp(value, kMinMaxNum, kMaxMaxNum);
}

void CPromptQueueSettings::set_max_wait(std::int64_t seconds) {
  max_wait_ = Clamp(seconds, kMinMaxWait, kMaxMaxWait);
}

void CPromptQueueSettings::set_max_app_wait(std::int64_t seconds) {
  max_app_wait_ = Clamp(seconds, kMinMaxAppWait, kMaxMaxAppWait);
}

// Assigning a fresh object also turns show_window_ off.
void CPromptQueueSettings::SetDefaults() { *this = CPromptQueueSettings(); }
