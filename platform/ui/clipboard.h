// The clipboard, for the texts a user copies out of the console (the error
// report's Copy button).
#pragma once

#include <string>

namespace platform::ui {

// Puts `text` (UTF-8) on the desktop's clipboard as plain text, replacing
// what was there. False when there is no clipboard (the toolkit is not
// running). UI thread only.
bool SetClipboardText(const std::string& text);

}  // namespace platform::ui
