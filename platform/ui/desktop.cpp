/*
 * Forwards questions about the desktop and effects on top-level windows to the current backend.
 * Functions given a window first check that it exists, so without one they return false or do
 * nothing. The colour broadcast is the exception: it walks the window trees here and sends each
 * window the message.
 */
#include "platform/ui/desktop.h"

#include "platform/ui/backend.h"
#include "platform/ui/window.h"
#include "platform/ui/window_registry.h"

namespace platform::ui {
namespace {

// By handles, so a window that a handler destroys is passed over.
void SendSysColorChangeToTree(Hwnd hwnd) {
  SendMessage(hwnd, kWmSysColorChange);
  Window* window = FromHandle(hwnd);
  if (window == nullptr) return;
  // Handles are copied before descending, because a handler may change the child list during the
  // walk. A child destroyed meanwhile no longer resolves through FromHandle, which ends its
  // branch.
  std::vector<Hwnd> children;
  for (const Window* child : window->children()) children.push_back(child->hwnd());
  for (Hwnd child : children) SendSysColorChangeToTree(child);
}

}  // namespace

Rect ScreenRect() { return CurrentBackend().ScreenRect(); }
Rect WorkArea() { return CurrentBackend().WorkArea(); }
void MessageBeep() { CurrentBackend().Beep(); }
bool ForegroundCoversScreen() { return CurrentBackend().ForegroundCoversScreen(); }
bool SetBusyCursor(bool busy) { return CurrentBackend().SetBusyCursor(busy); }
Colour ButtonFaceColour() { return CurrentBackend().ButtonFaceColour(); }
void BroadcastSysColorChange() {
  for (Hwnd hwnd : internal::TopLevelWindows()) SendSysColorChangeToTree(hwnd);
}
bool SetWindowOpacity(Window& window, int alpha) {
  // Out-of-range values are clamped, not refused: 300 becomes 255 and -5 becomes 0.
  if (alpha < 0) alpha = 0;
  if (alpha > 255) alpha = 255;
  return window.exists() && CurrentBackend().SetWindowOpacity(window, alpha);
}
bool SetWindowOffScreen(Window& window, bool off_screen) {
  return window.exists() && CurrentBackend().SetWindowOffScreen(window, off_screen);
}
void SetWindowShape(Window& window, const std::vector<Rect>& region) {
  if (window.exists()) CurrentBackend().SetWindowShape(window, region);
}
void BeginMoveDrag(Window& window, Point screen) {
  if (window.exists()) CurrentBackend().BeginMoveDrag(window, screen);
}

}  // namespace platform::ui
