#include "editors/rules/pump_messages.h"

#include "platform/ui/desktop.h"
#include "platform/ui/message_queue.h"

void PumpMessages() {
  const bool was_busy = platform::ui::SetBusyCursor(true);
  // The toolkit keeps a quit request until the outermost loop has returned:
  // dispatching stops at it and leaves it for the loops to see.
  platform::ui::PumpPendingMessages();
  platform::ui::SetBusyCursor(was_busy);
}
