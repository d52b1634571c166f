// SIGINT, SIGTERM and SIGHUP as an event: a program that serves until it is
// asked to stop waits on event() (or polls its descriptor) and wakes the
// moment any of them arrives, instead of looking at a flag now and then. A
// program whose work runs on a toolkit loop has CallOnStop run a step of its
// own instead (post its exit to its window, end the loop).
//
// While the object lives, these signals never end the process by
// themselves: the program ends through its own orderly exit, and a second
// signal during that exit only finds the event set already, so it cannot cut
// the exit short in the middle of a write.
#pragma once

#include <functional>

#include "platform/sync/event.h"
#include "platform/sync/thread.h"

namespace platform {

class StopSignals {
 public:
  // Installs handlers for SIGINT, SIGTERM and SIGHUP that set event(). One
  // object at a time in a process.
  StopSignals();
  // Stops and joins the CallOnStop thread, then restores the handlers that
  // were there before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Set (manual reset) once any of the signals has arrived.
  Event& event() { return event_; }

  // Sets event() as a signal would, for a stop request that comes another
  // way (the desktop session's end announced on the bus). Any thread.
  void RequestStop() { event_.Set(); }

  // Runs `on_stop` once, on a thread of its own, as soon as a signal has
  // arrived (at once when one arrived before this call). It must be safe on
  // any thread: post a message or a task, or PostQuitMessage. It does not
  // run when the object is destroyed first. False when the thread cannot be
  // started or a callback was given before. Owner thread only.
  bool CallOnStop(std::function<void()> on_stop);

 private:
  Event event_{ResetMode::kManual};
  // Ends the CallOnStop thread's wait when the object goes first.
  Event watch_end_{ResetMode::kManual};
  Thread watch_;
};

// The program's StopSignals for the rest of the process: made on the first
// call and never destroyed, so that a signal arriving after the program's
// exit steps, while the process ends, still finds its handler instead of
// ending the process with the signal. Programs use this one; tests make
// their own objects.
StopSignals& ProcessStopSignals();

}  // namespace platform
