// Internal to the GTK backend: how peers find each other's widgets.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/colour.h"
#include "platform/ui/window.h"

namespace platform::ui {
class Control;
class ListView;
class Menu;
class TrayIcon;
class TrayIconPeer;
class WebView;
}  // namespace platform::ui

namespace platform::ui::gtk {

// The overlay of a top-level window's client area, where its controls are
// placed at fixed positions (null when `window` has no GTK top-level peer).
GtkWidget* OverlayOf(Window* window);
// The GtkWindow of a top-level window, or null.
GtkWindow* GtkWindowOf(Hwnd hwnd);
// Puts `widget` for `control` on its parent's overlay, at the control's rect.
void PlaceOnParent(Control& control, GtkWidget* widget);
// Puts `widget` for a child window (a control, an embedded dialog) on the
// layer of its parent (a top-level window or an embedded dialog).
void PlaceWindow(Window& window, GtkWidget* widget);

std::unique_ptr<WindowPeer> MakeClassicControlPeer(Control& control);
std::unique_ptr<WindowPeer> MakeWebViewPeer(WebView& view);
// The GTK side of StartWebProcess (web_view.h).
void StartWebProcess();
std::unique_ptr<WindowPeer> MakeListViewPeer(ListView& list);
// A template's text as a GTK mnemonic label, for menu items and controls
// alike: "&Open..." -> "_Open...", "&&" is a literal ampersand and a literal
// "_" is doubled.
std::string Mnemonic(const std::string& text);
int ShowPopupMenu(Hwnd owner, const Menu& menu, std::optional<Point> at);
Point CursorPosition();
// desktop_gtk.cpp.
Rect ScreenRect();
Rect WorkArea();
void Beep();
// Marks a window as a dialog: it is answered, not put aside, so the window
// manager gives it no minimise or maximise box (the type hint for managers
// that go by it, the Motif functions for those that go by them).
void MarkAsDialog(GtkWindow* window);
// A message box of `type` (kMb* buttons and icon) over `owner`, not yet
// shown; the caller runs and destroys it. Its icon's name ("" for none).
GtkWidget* NewMessageBox(GtkWindow* owner, const std::string& text, const std::string& caption,
                         unsigned type);
std::string MessageBoxIconOf(GtkWidget* box);
bool ForegroundCoversScreen();
bool SetBusyCursor(bool busy);
Colour ButtonFaceColour();
// The peer of `icon`: a StatusNotifierItem when a notification host is on the
// session bus, else a GtkStatusIcon when an XEmbed tray is on the screen,
// else null.
std::unique_ptr<TrayIconPeer> MakeTrayIconPeer(TrayIcon& icon);
// Whether a session bus is set up (its address in the environment or the
// per-user socket); the program never starts one.
bool SessionBusConfigured();
// A new connection of its own to the session bus (not closing the program
// when the bus goes), or null when none is set up or it cannot be reached.
// The caller unrefs it.
GDBusConnection* ConnectSessionBus();
// A StatusNotifierItem for `icon`, registered with the session bus's
// watcher; null when no watcher with a registered host is there.
std::unique_ptr<TrayIconPeer> MakeStatusNotifierPeer(TrayIcon& icon);

typedef struct _WebKitWebContext WebKitWebContext;
// The one web context of the program's web views, with the res: scheme;
// ephemeral (made on first use).
WebKitWebContext* ProgramWebContext();

// The image of an image source (image_list.h: theme icon name, absolute
// file path or "res:" PNG) at `size` pixels square; a new reference, or null
// when it cannot be loaded.
GdkPixbuf* LoadImageSource(const std::string& source, int size);

// The virtual key of a GDK key value; 0 for keys the system does not name.
int VirtualKeyOf(guint keyval);

}  // namespace platform::ui::gtk
