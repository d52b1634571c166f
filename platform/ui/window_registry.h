// Internal: the table from handles to live windows, shared by the queue and
// Window. Handles count up from a start value and are never reused.
#pragma once

#include <vector>

#include "platform/ui/ui_types.h"

namespace platform::ui {
class Window;
namespace internal {

Hwnd RegisterWindow(Window* window);
void UnregisterWindow(Hwnd hwnd);
// Null when the handle names no window. Any thread may ask; only the UI
// thread may use the pointer.
Window* LookupWindow(Hwnd hwnd);
// The handles of the live windows without a parent, oldest first. UI
// thread only (it reads the windows' parents).
std::vector<Hwnd> TopLevelWindows();

}  // namespace internal
}  // namespace platform::ui
