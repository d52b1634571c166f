// Popup menus on GTK: a GtkMenu built from the Menu model for one showing,
// run in a nested loop until it closes; the chosen item's id is returned.
#include <gtk/gtk.h>

#include "platform/ui/gtk/gtk_internal.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_queue.h"

namespace platform::ui::gtk {
namespace {

struct Showing {
  GtkWidget* menu = nullptr;
  int chosen = 0;
  bool done = false;
};
Showing* g_showing = nullptr;  // the menu on the screen now, for tests

GtkWidget* BuildMenu(const Menu& menu, Showing* showing) {
  GtkWidget* shell = gtk_menu_new();
  for (const MenuItem& item : menu.items()) {
    GtkWidget* widget = nullptr;
    if (item.separator) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = item.checked ? gtk_check_menu_item_new_with_mnemonic(Mnemonic(item.text).c_str())
                            : gtk_menu_item_new_with_mnemonic(Mnemonic(item.text).c_str());
      if (item.checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
      if (item.is_default) {
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        gtk_label_set_attributes(GTK_LABEL(label), attrs);
        pango_attr_list_unref(attrs);
      }
      gtk_widget_set_sensitive(widget, item.enabled);
      if (item.popup) {
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), BuildMenu(*item.popup, showing));
      } else {
        g_object_set_data(G_OBJECT(widget), "rlx-command", GINT_TO_POINTER(item.id));
        g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* activated, gpointer data) {
                           static_cast<Showing*>(data)->chosen =
                               GPOINTER_TO_INT(g_object_get_data(G_OBJECT(activated), "rlx-command"));
                         }),
                         showing);
      }
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
  }
  gtk_widget_show_all(shell);
  return shell;
}

// Activates the enabled item with command `id` as a click would, then
// closes the whole menu.
bool ActivateById(GtkWidget* shell, int id) {
  bool found = false;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* it = children; it != nullptr && !found; it = it->next) {
    GtkWidget* item = GTK_WIDGET(it->data);
    if (!GTK_IS_MENU_ITEM(item)) continue;
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item))) {
      found = ActivateById(sub, id);
    } else if (GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "rlx-command")) == id &&
               gtk_widget_is_sensitive(item)) {
      gtk_menu_item_activate(GTK_MENU_ITEM(item));
      found = true;
    }
  }
  g_list_free(children);
  return found;
}

// The event a menu is shown for: GTK takes the pointer device and the time
// of its grab from it. A menu is often shown from a posted task (a menu bar
// item, the tray's click), where no event is being handled; then an event
// of the default pointer on the owner's window (the screen's, for an owner
// that is not shown), at the current time, stands for it.
GdkEvent* TriggerEvent(GdkWindow* owner_window) {
  if (GdkEvent* current = gtk_get_current_event()) return current;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  GdkWindow* window = owner_window != nullptr ? owner_window : gdk_get_default_root_window();
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
  return event;
}

}  // namespace

int ShowPopupMenu(Hwnd owner, const Menu& menu, std::optional<Point> at) {
  Showing showing;
  showing.menu = BuildMenu(menu, &showing);
  g_object_ref_sink(showing.menu);
  g_signal_connect(
      showing.menu, "deactivate",
      G_CALLBACK(+[](GtkMenuShell*, gpointer data) { static_cast<Showing*>(data)->done = true; }), &showing);
  GtkWindow* window = GtkWindowOf(owner);
  GdkWindow* gdk_window = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  GdkEvent* trigger = TriggerEvent(gdk_window);
  if (at && gdk_window != nullptr) {
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
    const GdkRectangle rect{at->x - origin_x, at->y - origin_y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(showing.menu), gdk_window, &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(showing.menu), trigger);
  }
  if (trigger != nullptr) gdk_event_free(trigger);
  Showing* outer = g_showing;
  g_showing = &showing;
  // A menu that could not be shown (no pointer, no grab) is closed at once.
  if (!gtk_widget_get_visible(showing.menu)) showing.done = true;
  while (!showing.done && !QuitRequested()) g_main_context_iteration(nullptr, TRUE);
  if (!showing.done) gtk_menu_shell_deactivate(GTK_MENU_SHELL(showing.menu));
  g_showing = outer;
  gtk_widget_destroy(showing.menu);
  g_object_unref(showing.menu);
  return showing.chosen;
}

Point CursorPosition() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  int x = 0;
  int y = 0;
  if (pointer != nullptr) gdk_device_get_position(pointer, nullptr, &x, &y);
  return Point{x, y};
}

bool ChooseShownMenuItemForTest(int id) {
  if (g_showing == nullptr) return false;
  if (id == 0) {
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(g_showing->menu));
    return true;
  }
  if (!ActivateById(g_showing->menu, id)) return false;
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(g_showing->menu));
  return true;
}

bool MenuShownForTest() { return g_showing != nullptr; }

}  // namespace platform::ui::gtk
