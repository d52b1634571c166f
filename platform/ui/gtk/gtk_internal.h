// Internal to the GTK backend: how peers find each other's widgets.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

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
std::unique_ptr<WindowPeer> MakeListViewPeer(ListView& list);
// "&Open..." -> "_Open..." for a GTK mnemonic label; "&&" is a literal
// ampersand.
std::string MenuMnemonic(const std::string& text);
int ShowPopupMenu(Hwnd owner, const Menu& menu, std::optional<Point> at);
Point CursorPosition();
// A GtkStatusIcon for `icon`; null when the desktop has no notification area.
std::unique_ptr<TrayIconPeer> MakeTrayIconPeer(TrayIcon& icon);

typedef struct _WebKitWebContext WebKitWebContext;
// The one web context of the program's web views, with the res: scheme;
// ephemeral (made on first use).
WebKitWebContext* ProgramWebContext();

// The virtual key of a GDK key value; 0 for keys the system does not name.
int VirtualKeyOf(guint keyval);

}  // namespace platform::ui::gtk
