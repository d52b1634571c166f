// SIGINT and SIGTERM as an event: a program that serves until it is asked
// to stop waits on event() (or polls its descriptor) and wakes the moment
// either signal arrives, instead of looking at a flag now and then.
#pragma once

#include "platform/sync/event.h"

namespace platform {

class StopSignals {
 public:
  // Installs handlers for SIGINT and SIGTERM that set event(). One object
  // at a time in a process.
  StopSignals();
  // Restores the handlers that were there before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Set (manual reset) once either signal has arrived.
  Event& event() { return event_; }

 private:
  Event event_{ResetMode::kManual};
};

}  // namespace platform
