#include "platform/ui/desktop.h"

#include "platform/ui/backend.h"
#include "platform/ui/window.h"

namespace platform::ui {

Rect ScreenRect() { return CurrentBackend().ScreenRect(); }
Rect WorkArea() { return CurrentBackend().WorkArea(); }
void MessageBeep() { CurrentBackend().Beep(); }
bool ForegroundCoversScreen() { return CurrentBackend().ForegroundCoversScreen(); }
bool SetBusyCursor(bool busy) { return CurrentBackend().SetBusyCursor(busy); }
Colour ButtonFaceColour() { return CurrentBackend().ButtonFaceColour(); }
bool SetWindowOpacity(Window& window, int alpha) {
  if (alpha < 0) alpha = 0;
  if (alpha > 255) alpha = 255;
  return window.exists() && CurrentBackend().SetWindowOpacity(window, alpha);
}
void SetWindowShape(Window& window, const std::vector<Rect>& region) {
  if (window.exists()) CurrentBackend().SetWindowShape(window, region);
}
void BeginMoveDrag(Window& window, Point screen) {
  if (window.exists()) CurrentBackend().BeginMoveDrag(window, screen);
}

}  // namespace platform::ui
