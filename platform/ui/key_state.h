// The table of keys held down at this moment, as the system asks it while
// handling a key ("is F1 down now?"). The backend keeps it from key presses
// and releases; headless tests set it. UI thread only.
#pragma once

namespace platform::ui {

// True while virtual key `vk` (ui_types.h) is held.
bool IsKeyDown(int vk);

// Backend and test use: record a press or release.
void SetKeyDown(int vk, bool down);
// Forget every held key (focus left the program).
void ClearKeyState();

}  // namespace platform::ui
