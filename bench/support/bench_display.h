// Opens the display for a benchmark that shows windows or web pages, set up
// as the ui tests run them under Xvfb.
#pragma once

#include <unistd.h>

#include <cstdlib>

#include "platform/ui/message_queue.h"

namespace rlx_bench {

// False when no display can be opened.
inline bool StartBenchDisplay() {
  // A virtual display only emulates accelerated compositing.
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  // The web process refuses to start its sandbox as root.
  if (geteuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  return platform::ui::InitUi();
}

}  // namespace rlx_bench
