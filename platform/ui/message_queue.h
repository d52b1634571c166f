// The UI thread's message queue, run on the GLib main context.
//
// One thread, the one that called InitUi, is the UI thread: it owns every
// window and runs the loops below. Any thread may post; delivery happens on
// the UI thread in the order the posts were made. A message whose window is
// gone by the time it is delivered is dropped and its payload freed.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// Data that travels with a posted message. The queue owns it from the post
// until delivery; the window procedure may take it over (Message::payload).
struct Payload {
  virtual ~Payload() = default;
};

// A payload holding one value of any movable type.
template <typename T>
struct ValuePayload : Payload {
  explicit ValuePayload(T v) : value(std::move(v)) {}
  T value;
};

struct Message {
  Hwnd hwnd = kNoWindow;
  MessageId id = 0;
  WParam wparam = 0;
  LParam lparam = 0;
  std::unique_ptr<Payload> payload;  // null for messages without data
};

// Makes the calling thread the UI thread and starts the backend (for the
// GTK backend: opens the display). False when the backend cannot start, e.g.
// without a display; nothing may be shown then. Calling it again on the same
// thread is harmless and answers as before.
bool InitUi();

// Ends the toolkit for this process's UI thread: pending messages are
// dropped (payloads freed) and timers stopped. Windows still open must have
// been destroyed by their owners. UI thread only; tests call it between
// cases.
void ShutdownUi();

// True on the UI thread.
bool IsUiThread();

// Whether InitUi has succeeded and ShutdownUi has not run since. Any thread.
bool IsUiStarted();

// Queues a message for `hwnd`. Any thread. False, freeing the payload, when
// `hwnd` names no window at the time of the post; a window destroyed later
// drops the message at delivery instead.
bool PostMessage(Hwnd hwnd, MessageId id, WParam wparam = 0, LParam lparam = 0,
                 std::unique_ptr<Payload> payload = nullptr);

// Queues `task` to run on the UI thread in `hwnd`'s turn of the queue; the
// task is dropped unrun (and destroyed) when the window is gone by then.
// Any thread. False when `hwnd` names no window at the time of the post.
bool PostTask(Hwnd hwnd, std::function<void()> task);

// Calls `hwnd`'s window procedure at once and returns its result; 0 when
// `hwnd` names no window. UI thread only.
LResult SendMessage(Hwnd hwnd, MessageId id, WParam wparam = 0, LParam lparam = 0);

// Asks every running loop to end: nested loops (modal runs, message boxes)
// unwind first, then RunMessageLoop returns `exit_code`. Any thread.
void PostQuitMessage(int exit_code);

// True from PostQuitMessage until the outermost RunMessageLoop has returned.
bool QuitRequested();

// Runs the UI thread's loop until PostQuitMessage; returns its exit code and
// clears the quit request. UI thread only.
int RunMessageLoop();

// Runs a nested loop until `done` answers true after a dispatch, or quit is
// requested. UI thread only. True when `done` ended it.
bool RunLoopUntil(const std::function<bool()>& done);

// Dispatches everything that is ready now (messages, due timers, backend
// events) without blocking. False when quit has been requested. UI thread
// only.
bool PumpPendingMessages();

// Runs the loop, blocking, until `done` answers true or `max_iterations`
// dispatches have run. Meant for tests waiting on an event from the backend
// (a page load): bounded instead of timed. True when `done` answered true.
bool RunLoopForTest(const std::function<bool()>& done, int max_iterations);

}  // namespace platform::ui
