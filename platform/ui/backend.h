// Internal: the seam between the shared toolkit and a backend. Exactly one
// backend is linked into a program (platform_ui_gtk or platform_ui_headless,
// chosen in CMake); it defines CurrentBackend().
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/colour.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

class Window;
class WindowPeer;
class Control;
class Menu;
class TrayIcon;
class TrayIconPeer;
struct FileDialogOptions;
struct FileDialogStart;

class Backend {
 public:
  virtual ~Backend() = default;
  // Starts the backend on the UI thread; false when it cannot show anything.
  virtual bool Start() = 0;
  // Drops whatever the backend keeps between tests.
  virtual void Stop() = 0;
  virtual std::unique_ptr<WindowPeer> CreateTopLevelPeer(Window& window) = 0;
  // For a WebView (kind kWebView) the peer is a WebViewPeer.
  virtual std::unique_ptr<WindowPeer> CreateControlPeer(Control& control) = 0;
  // Shows a message box and returns the button pressed (kIdOk ...).
  virtual int ShowMessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                             unsigned type) = 0;
  // Runs a file chooser opened at `start`; the chosen host path or nullopt
  // when cancelled.
  virtual std::optional<std::string> ShowFileDialog(Hwnd owner, const FileDialogOptions& options,
                                                    const FileDialogStart& start) = 0;
  // Average character width and height of the dialog font, in pixels.
  virtual Size DialogBaseUnits() = 0;
  // Shows `menu` as a popup at `at` (screen pixels) or at the pointer and
  // waits for the user; the chosen command id, or 0.
  virtual int ShowPopupMenu(Hwnd owner, const Menu& menu, std::optional<Point> at) = 0;
  virtual Point CursorPosition() = 0;
  // The primary monitor in screen pixels, and the part of it that windows
  // may use (without panels and docks).
  virtual Rect ScreenRect() = 0;
  virtual Rect WorkArea() = 0;
  // The desktop's alert sound.
  virtual void Beep() = 0;
  // True when the active window of any program covers the whole screen.
  virtual bool ForegroundCoversScreen() = 0;
  // Shows or hides the busy cursor over every top-level window; answers the
  // previous state.
  virtual bool SetBusyCursor(bool busy) = 0;
  // The theme's button-face colour.
  virtual Colour ButtonFaceColour() = 0;
  // A top-level window's translucency (alpha 0..255); false when the
  // screen does not composite windows.
  virtual bool SetWindowOpacity(Window& window, int alpha) = 0;
  virtual bool SetWindowOffScreen(Window& window, bool off_screen) = 0;
  // A top-level window's shape (client pixels); empty: the whole window.
  virtual void SetWindowShape(Window& window, const std::vector<Rect>& region) = 0;
  // Moves a top-level window with the pointer from `screen`.
  virtual void BeginMoveDrag(Window& window, Point screen) = 0;
  // Maps and draws a shown top-level window before returning.
  virtual void UpdateWindow(Window& window) = 0;
  // Replaces the clipboard's content by plain text; false on failure.
  virtual bool SetClipboardText(const std::string& text) = 0;
  // The icon of the top-level windows that set none (window.h); "" none.
  virtual void SetDefaultWindowIcon(const std::string& source) = 0;
  // Shows `icon` in the notification area; null when there is none.
  virtual std::unique_ptr<TrayIconPeer> CreateTrayIcon(TrayIcon& icon) = 0;
  // Starts the web process of the program's views ahead of their first
  // page (web_view.h, StartWebProcess).
  virtual void StartWebProcess() = 0;
};

Backend& CurrentBackend();

}  // namespace platform::ui
