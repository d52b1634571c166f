// The application object's view of the console's main window. The
// application object creates it after the start-up steps, runs the message
// loop while it exists, and destroys it after the shutdown steps; between
// the two it only posts it WM_RLX_SHOWAPP and WM_RLX_ENDSESSION.
// Everything else (the engine link, the page, the notification-area icon,
// hiding the splash window and ending the loop through Exit) is the main
// window's own business. A main dialog that implements this interface can
// be swapped in for another.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/ui_types.h"

class CFirewallApp;
class CExternalDispatch;

// Posted to the main window when the user starts the console again: the
// window shows itself (SW_SHOWNORMAL) and comes to the front. A fixed number
// in the range of registered window messages; only the console's own
// windows receive it.
inline constexpr platform::ui::MessageId WM_RLX_SHOWAPP = 0xC0F5;

// Posted to the main window when the console is asked to end from outside
// (SIGTERM, SIGINT or SIGHUP: a kill, Ctrl+C, the end of the terminal or
// the desktop session): the window runs Exit's steps without asking and
// ends the loop, so the application object's shutdown saves and closes
// everything. A fixed number beside WM_RLX_SHOWAPP.
inline constexpr platform::ui::MessageId WM_RLX_ENDSESSION = 0xC0F6;

class CMainWindow {
 public:
  virtual ~CMainWindow() = default;

  // Creates the window modeless, without a parent (its initialisation
  // connects the engine link and starts the monitoring). False when the
  // window could not be created; the console then reports it and ends.
  virtual bool CreateMainWindow() = 0;

  // The window while it exists, else kNoWindow. Answers WM_RLX_SHOWAPP.
  virtual platform::ui::Hwnd MainWindowHandle() const = 0;

  // Destroys the window after the shutdown steps. Harmless when it does
  // not exist.
  virtual void DestroyMainWindow() = 0;
};

// Makes the main window of `app`, whose window.external object is
// `external`. Called once per run, on the user-interface thread.
using MainWindowFactory = std::function<std::unique_ptr<CMainWindow>(CFirewallApp& app, CExternalDispatch& external)>;
