// The headless backend's test surface. Nothing is drawn: windows and
// controls are their models (read and set them directly), message boxes and
// file choosers take scripted answers and are recorded, and a web view shows
// a fake page that declares its functions, records the calls it receives
// and can call window.external as the page would. Only programs linked with
// platform_ui_headless may use this header. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/drawing.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/web_view.h"

namespace platform::ui {
class Dialog;
class Window;
}  // namespace platform::ui

namespace platform::ui::headless {

// Forgets scripted answers, recordings and fake pages.
void Reset();

struct ShownMessageBox {
  Hwnd owner = kNoWindow;
  std::string text;
  std::string caption;
  unsigned type = 0;
};
// The next message box answers `button`; unscripted boxes answer their first
// button (OK or Yes).
void QueueMessageBoxAnswer(int button);
const std::vector<ShownMessageBox>& MessageBoxes();

// The title of every top-level window each time it was shown, in order.
const std::vector<std::string>& ShownWindows();

// The next file chooser answers `path` (nullopt: cancelled); unscripted
// choosers are cancelled. Each chooser is recorded with its options and
// where it opened (folder, selected file, places).
void QueueFileDialogAnswer(std::optional<std::string> path);
struct ShownFileDialog : FileDialogOptions {
  FileDialogStart start;
};
const std::vector<ShownFileDialog>& FileDialogs();

// The page shown for every URL whose resource name is `page` ("About.html").
struct FakePage {
  std::vector<std::string> functions;
  // Functions that fail when called (a script error in the page).
  std::vector<std::string> failing_functions;
  // The page never completes its load (its web process stuck or gone).
  bool never_completes = false;
};
void SetFakePage(const std::string& page, FakePage fake);

struct PageCall {
  std::string function;
  std::vector<std::string> args;
  bool operator==(const PageCall&) const = default;
};
// What the view's pages received, in order, since the view was created.
const std::vector<PageCall>& PageCalls(const WebView& view);
// Every URL the view was asked to load, in order.
const std::vector<std::string>& Navigations(const WebView& view);

// While held, loaded pages are not drawn until PaintPages draws them all;
// otherwise each is drawn in the turn after it loaded.
void HoldPagePaint(bool hold);
void PaintPages();

// The view's page calls window.external.`method` with `args`.
void PageCallsExternal(WebView& view, const std::string& method, std::vector<PageArg> args);
// Shorthands for page arguments.
PageArg Str(const std::string& text);
PageArg Num(double number);

// Popup menus: the next one answers command `id` (0: closed without a
// choice); unscripted menus close without a choice. Each shown menu is
// recorded with its items as they were shown (after the update step).
void QueueMenuChoice(int id);
struct ShownMenu {
  Hwnd owner = kNoWindow;
  std::optional<Point> at;
  std::vector<MenuItem> items;
};
const std::vector<ShownMenu>& ShownMenus();
// Where GetCursorPos says the pointer is.
void SetCursorPos(Point point);

// The screen and its work area (at first both 0, 0, 1280, 1024).
void SetDesktop(Rect screen, Rect work_area);
// How often the alert sound was asked for.
int Beeps();
// Whether the busy cursor is shown now, and how often it was turned on.
bool BusyCursor();
int BusyCursorShown();
// Whether another program's active window covers the screen (at first not).
void SetForegroundCoversScreen(bool covers);
// The theme's button-face colour (240, 240, 240 until set).
void SetButtonFaceColour(Colour colour);
// Whether the screen composites windows (on until set): without it a
// window's opacity cannot be set.
void SetCompositing(bool compositing);
// A window's opacity as last set (255 when never set), its shape
// (empty: none) and the pointer positions the moves by drag started at.
int WindowOpacity(const Window& window);
// Whether a top-level window is kept beyond the screen's edges.
bool WindowOffScreen(const Window& window);
// How often a window was drawn at once (UpdateWindow).
int WindowUpdates(const Window& window);
const std::vector<Rect>& WindowShape(const Window& window);
const std::vector<Point>& MoveDrags();
// The icon the desktop shows for a top-level window: the image source its
// own icon was last set to, else the program's default icon as last given to
// the backend; "" when neither was set.
std::string WindowIcon(const Window& window);
// The clipboard's text (SetClipboardText); "" at first.
const std::string& ClipboardText();

// Whether the desktop has a notification area (at first it has): while it
// has none, TrayIcon::Add fails.
void SetNotificationArea(bool present);

// Painting a window's client area: PaintPending is true from Invalidate
// until Paint, which draws the client area (background, then OnPaint) into
// an image of its size.
inline constexpr Colour kPaintBackground = Rgb(255, 255, 255);
bool PaintPending(const Window& window);
Bitmap Paint(Window& window);

// A key press (and release) in `dialog`: the key table holds `vk` (and
// `also_held`, e.g. kVkControl) during the press. True when consumed.
bool PressKey(Dialog& dialog, int vk, bool focus_in_web_view, int also_held = 0);

}  // namespace platform::ui::headless
