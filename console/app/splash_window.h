// The splash window: while the console starts (engine link, statistics,
// main page) a borderless window in the middle of the screen shows the
// start-up picture, bitmap 211 (400 by 267 pixels). The application object
// shows it unless the console was started with "sysrestart"; the main
// window hides it once its page has loaded, which is also when the main
// window shows itself. User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "console/framework/bool.h"
#include "console/framework/dialog.h"

// The status line's control: the start-up steps (WM_SPLASH_STATUS) as they
// happen.
inline constexpr int kSplashStatusId = 1291;

// The PNG resource of bitmap 211.
inline constexpr char kSplashBitmap[] = "bitmaps/211.png";

// Sets whether ShowSplashScreen shows anything (off at start).
void EnableSplashScreen(BOOL enable);

// What hiding the splash does next: the application object shows its main
// window through it. The splash knows nothing of the application; without
// an action (the default) hiding shows nothing else.
void SetSplashHiddenAction(std::function<void()> action);

// Shows the splash window when enabled and none is shown yet. A missing
// bitmap or a failed creation leaves no window and no message.
void ShowSplashScreen(platform::ui::Window* parent);

class CSplashBitmapWnd : public CDialog {
 public:
  explicit CSplashBitmapWnd(int width, int height);

  // Destroys the splash window when one is shown, then runs the action
  // set by SetSplashHiddenAction.
  static void HideSplashScreen();

  // The splash window while it is shown, else null.
  static CSplashBitmapWnd* instance();

  // The status line's text.
  std::string status_text() const;

  // WM_SPLASH_STATUS sets the status line from its payload.
  platform::ui::LResult WindowProc(platform::ui::Message& message) override;

 protected:
  // The splash sets no timer of its own; a timer set on it hides it.
  void OnTimer(std::uintptr_t id) override;
  // Neither Enter nor Esc closes the picture.
  void OnOK() override {}
  void OnCancel() override {}
};
