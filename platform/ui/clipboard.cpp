/*
 * Passes text to the current backend only when the UI is started and on its thread.
 */
#include "platform/ui/clipboard.h"

#include "platform/ui/backend.h"
#include "platform/ui/message_queue.h"

namespace platform::ui {

bool SetClipboardText(const std::string& text) {
  if (!IsUiStarted() || !IsUiThread()) return false;
  return CurrentBackend().SetClipboardText(text);
}

}  // namespace platform::ui
