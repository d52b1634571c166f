// The end of the desktop session as the session manager announces it. A
// program registered with the session manager hears that the session ends
// before the display goes away (which the toolkit answers by ending the
// process at once), so it can run its own orderly exit.
//
// GTK backend: a client of org.gnome.SessionManager on the session bus, as
// GTK's own applications register (gnome-session and the desktops that
// speak its interface). The query before the end is answered "ready" at
// once; the end itself (EndSession, or Stop) is answered and then handed to
// the program. Headless backend: nothing to watch.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class SessionEndWatch {
 public:
  SessionEndWatch();
  // Leaves the session manager; `on_end` does not run afterwards. UI thread.
  ~SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  // Registers this program as `app_id` (with the desktop's start-up id when
  // it started the program) and runs `on_end` once, on the UI thread inside
  // whichever loop runs, when the session ends. False when no session
  // manager answers (no session bus, another desktop): nothing is watched
  // then, and the session's end reaches the program only as SIGTERM and
  // SIGHUP. UI thread, after InitUi, once per object.
  bool Start(const std::string& app_id, std::function<void()> on_end);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace platform::ui
