// The desktop around the program's windows: the screen, the part of it that
// windows may use, the alert sound, and whether another program's window in
// front covers the whole screen (a film or a game, which a window of ours
// should not interrupt). UI thread only; nothing (empty rectangles, false)
// while the toolkit is not running.
#pragma once

#include <vector>

#include "platform/ui/colour.h"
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

// The theme's face colour of buttons and dialogs (the host's button-face
// system colour).
Colour ButtonFaceColour();

// Sends kWmSysColorChange to every top-level window and then to each of its
// controls, parents before children, so that whatever drew with the
// theme's colours takes them again. The backend calls it when the desktop's
// theme changes.
void BroadcastSysColorChange();

class Window;
// Makes top-level `window` translucent: `alpha` 0 (invisible) .. 255
// (opaque). False, and nothing changed, when the screen does not composite
// windows (no compositing manager), where translucency cannot be shown.
// A dialog embedded in another window is drawn by the program itself over
// its parent, so its opacity is set on any screen.
bool SetWindowOpacity(Window& window, int alpha);
// Shows top-level `window` beyond the screen's edges while `off_screen`, as
// a page needs a shown window to draw in; false brings it back to its
// place (where it was, or where it would have been put). Where the screen
// cannot make a window transparent this keeps an undrawn page out of
// sight. False, and nothing changed, when the toolkit cannot.
bool SetWindowOffScreen(Window& window, bool off_screen);
// Limits top-level `window` to `region`, rectangles in client pixels; the
// rest of it is neither drawn nor takes input. An empty region removes the
// limit.
void SetWindowShape(Window& window, const std::vector<Rect>& region);
// Starts moving top-level `window` with the pointer whose button went down
// at `screen`, as a drag of its caption would.
void BeginMoveDrag(Window& window, Point screen);

}  // namespace platform::ui
