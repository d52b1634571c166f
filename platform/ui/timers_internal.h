// Internal: lifetime hooks of the timer table.
#pragma once

#include "platform/ui/ui_types.h"

namespace platform::ui::internal {

void StartTimers();
void StopTimers();
// Drops every timer of a window that is being destroyed.
void KillWindowTimers(Hwnd hwnd);

}  // namespace platform::ui::internal
