// Window timers on the platform clock (platform/base/clock.h): a due timer
// sends WM_TIMER (wParam = timer id) to its window on the UI thread. Tests
// install a FakeClock, advance it and pump the loop instead of waiting.
#pragma once

#include <cstdint>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// Arms timer `id` of `hwnd` to fire every `period_ms` milliseconds (0 counts
// as 1), first after one period. Arming an armed timer restarts it with the
// new period. False when `hwnd` names no window. UI thread only.
bool SetTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t period_ms);

// Stops the timer; false when it was not armed. UI thread only.
bool KillTimer(Hwnd hwnd, std::uintptr_t id);

}  // namespace platform::ui
