// The desktop around the program's windows: the screen, the part of it that
// windows may use, the alert sound, and whether another program's window in
// front covers the whole screen (a film or a game, which a window of ours
// should not interrupt). UI thread only; nothing (empty rectangles, false)
// while the toolkit is not running.
#pragma once

#include "platform/ui/ui_types.h"

namespace platform::ui {

// The primary monitor in screen pixels.
Rect ScreenRect();
// The primary monitor without panels and docks.
Rect WorkArea();
// The question sound of message boxes.
void MessageBeep();
// True when the active window covers exactly the whole screen.
bool ForegroundCoversScreen();

// Whether the pointer shows the busy (wait) cursor over the program's
// windows; the previous state, so that a caller can restore it.
bool SetBusyCursor(bool busy);

}  // namespace platform::ui
