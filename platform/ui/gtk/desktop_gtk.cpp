// The desktop around the windows on GTK: the primary monitor, its work
// area, the alert sound and the active window of other programs.
#include <gtk/gtk.h>

#include "platform/ui/gtk/gtk_internal.h"

namespace platform::ui::gtk {
namespace {

GdkMonitor* PrimaryMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

Rect FromGdk(const GdkRectangle& r) { return Rect{r.x, r.y, r.x + r.width, r.y + r.height}; }

}  // namespace

Rect ScreenRect() {
  GdkMonitor* monitor = PrimaryMonitor();
  if (monitor == nullptr) return {};
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  return FromGdk(geometry);
}

Rect WorkArea() {
  GdkMonitor* monitor = PrimaryMonitor();
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return FromGdk(area);
}

void Beep() {
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr) gdk_display_beep(display);
}

bool ForegroundCoversScreen() {
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return false;
  // The window manager's active window (_NET_ACTIVE_WINDOW); GDK keeps the
  // call for X11, where it still answers, and gives null elsewhere.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GdkWindow* active = gdk_screen_get_active_window(screen);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (active == nullptr) return false;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(active, &frame);
  g_object_unref(active);
  const Rect screen_rect = ScreenRect();
  return FromGdk(frame) == Rect{0, 0, screen_rect.width(), screen_rect.height()};
}

bool SetBusyCursor(bool busy) {
  static bool shown = false;
  const bool was = shown;
  shown = busy;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return was;
  GdkCursor* cursor = busy ? gdk_cursor_new_from_name(display, "wait") : nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(item->data))) gdk_window_set_cursor(window, cursor);
  }
  g_list_free(windows);
  if (cursor != nullptr) g_object_unref(cursor);
  return was;
}

Colour ButtonFaceColour() {
  // The theme's background colour of windows and buttons, as a button's
  // style context resolves it.
  GtkWidget* button = gtk_button_new();
  GtkStyleContext* context = gtk_widget_get_style_context(button);
  GdkRGBA colour{0.94, 0.94, 0.94, 1.0};
  gtk_style_context_lookup_color(context, "theme_bg_color", &colour);
  g_object_ref_sink(button);
  gtk_widget_destroy(button);
  g_object_unref(button);
  auto channel = [](double value) { return static_cast<int>(value * 255.0 + 0.5); };
  return Rgb(channel(colour.red), channel(colour.green), channel(colour.blue));
}

}  // namespace platform::ui::gtk
