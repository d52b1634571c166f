#include "platform/ui/desktop.h"

#include "platform/ui/backend.h"

namespace platform::ui {

Rect ScreenRect() { return CurrentBackend().ScreenRect(); }
Rect WorkArea() { return CurrentBackend().WorkArea(); }
void MessageBeep() { CurrentBackend().Beep(); }
bool ForegroundCoversScreen() { return CurrentBackend().ForegroundCoversScreen(); }
bool SetBusyCursor(bool busy) { return CurrentBackend().SetBusyCursor(busy); }

}  // namespace platform::ui
