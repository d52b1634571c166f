// Internal: a pointer position that came with an input event rather than
// from the pointer itself (a notification host's request for the context
// menu says where). While one is set, GetCursorPos (menu.h) answers it.
// UI thread only.
#pragma once

#include <optional>

#include "platform/ui/ui_types.h"

namespace platform::ui {

void SetReportedPointer(std::optional<Point> point);

}  // namespace platform::ui
