// The GTK 3 backend: top-level windows, message boxes, the file chooser and
// the dialog font's base units. Controls are in controls_gtk.cpp, the web
// view in web_view_gtk.cpp.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/ui/backend.h"
#include "platform/ui/control.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/drawing.h"
#include "platform/ui/gtk/gtk_internal.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/key_state.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/web_view.h"

namespace platform::ui {
namespace gtk {
namespace {

// The dialog font: an 8-point sans, with the tight padding of classic
// dialogs so that controls fit the rectangles of their templates.
constexpr char kDialogCss[] =
    ".rlx-dialog, .rlx-dialog * { font-family: Sans; font-size: 8pt; }"
    ".rlx-dialog button { padding: 0 4px; min-height: 0; }"
    // A check box or radio button fits a slot of one text line: the
    // theme's padding above and below would leave its box or circle less
    // than the height it needs.
    ".rlx-dialog checkbutton, .rlx-dialog radiobutton { padding-top: 0; padding-bottom: 0; }"
    ".rlx-dialog entry, .rlx-dialog spinbutton { min-height: 0; padding-top: 0; padding-bottom: 0; }"
    ".rlx-dialog .rlx-ip entry { min-width: 0; padding-left: 1px; padding-right: 1px; }"
    // An up-down's arrows share the small slot its template gives.
    ".rlx-dialog .rlx-updown button { min-width: 0; min-height: 0; padding: 0; border-radius: 0; }"
    // A disabled field, combo box or button shows it: greyed face and text
    // (the theme's own difference is too faint to see at this size).
    ".rlx-dialog entry:disabled, .rlx-dialog spinbutton:disabled, .rlx-dialog combobox button:disabled"
    " { background-image: none; background-color: #e8e8e8; color: #8c8c8c; }";

// Raises every shown top-level window kept above the others, except
// `except`. A window manager keeps such windows above by their hint; on a
// display without one the hint does nothing, so a window shown or brought
// forward would cover the prompt. Raising them after it keeps the order
// the hint asks for either way.
void RaiseWindowsKeptAbove(GtkWidget* except) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (widget == except || !g_object_get_data(G_OBJECT(widget), "rlx-kept-above")) continue;
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (gdk_window != nullptr && gtk_widget_get_mapped(widget)) gdk_window_raise(gdk_window);
  }
  g_list_free(windows);
}

// Sets whether `window` stays above the others, and notes it for
// RaiseWindowsKeptAbove.
void SetKeptAbove(GtkWindow* window, bool above) {
  gtk_window_set_keep_above(window, above);
  g_object_set_data(G_OBJECT(window), "rlx-kept-above", GINT_TO_POINTER(above ? 1 : 0));
}

// The sizes a window's icon is offered in: the title bar's, the task
// switcher's and a larger one; the window manager picks among them.
constexpr int kWindowIconSizes[] = {16, 32, 48};

// The drawings of an icon for a window, one per size (new references); empty
// when `source` is empty or cannot be loaded.
GList* WindowIconList(const std::string& source) {
  GList* icons = nullptr;
  if (source.empty()) return icons;
  for (const int size : kWindowIconSizes) {
    if (GdkPixbuf* pixbuf = LoadImageSource(source, size)) icons = g_list_append(icons, pixbuf);
  }
  return icons;
}

class TopLevelPeer : public WindowPeer {
 public:
  explicit TopLevelPeer(Window& window) : window_(window) {
    widget_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(widget_);
    gtk_style_context_add_class(gtk_widget_get_style_context(widget_), "rlx-dialog");
    overlay_ = gtk_overlay_new();
    // The base of the client area is the window's own canvas: it paints
    // through Window::OnPaint over the window's background, below the
    // pages and the controls.
    canvas_ = gtk_drawing_area_new();
    g_signal_connect(canvas_, "draw", G_CALLBACK(OnDraw), this);
    gtk_widget_add_events(canvas_, GDK_BUTTON_PRESS_MASK);
    g_signal_connect(canvas_, "button-press-event", G_CALLBACK(OnCanvasPress), this);
    gtk_container_add(GTK_CONTAINER(overlay_), canvas_);
    // Web views are overlay children of their own; every other control lies
    // on one layer above them, drawn in creation order with no background,
    // so controls over a page are all seen with the page around them. The
    // layer passes input through to the page except where a control takes it
    // (its input shape, OnControlsAllocated).
    controls_ = gtk_fixed_new();
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), controls_);
    g_signal_connect_after(controls_, "size-allocate", G_CALLBACK(OnControlsAllocated), nullptr);
    g_signal_connect_after(controls_, "map", G_CALLBACK(ShapeControlsInput), nullptr);
    auto* dialog = dynamic_cast<Dialog*>(&window);
    if (dialog != nullptr && !dialog->dialog_template().menu_bar.empty()) {
      // A menu bar above the client area: each bar item opens its sub-menu
      // through the dialog's model, which runs the update step first.
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      menu_bar_ = gtk_menu_bar_new();
      int position = 0;
      for (const MenuItemTemplate& entry : dialog->dialog_template().menu_bar) {
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(Mnemonic(entry.text).c_str());
        g_object_set_data(G_OBJECT(item), "rlx-bar-position", GINT_TO_POINTER(position++));
        g_signal_connect(item, "activate", G_CALLBACK(OnMenuBarItem), this);
        g_signal_connect(item, "button-release-event", G_CALLBACK(OnMenuBarRelease), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar_), item);
      }
      gtk_box_pack_start(GTK_BOX(box), menu_bar_, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(box), overlay_, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(widget_), box);
      gtk_widget_show_all(box);
      gtk_widget_get_preferred_height(menu_bar_, nullptr, &menu_bar_height_);
    } else {
      gtk_container_add(GTK_CONTAINER(widget_), overlay_);
      gtk_widget_show_all(overlay_);
    }
    g_object_set_data(G_OBJECT(widget_), "rlx-hwnd", reinterpret_cast<gpointer>(window.hwnd()));

    const bool resizable = dialog == nullptr || dialog->dialog_template().resizable;
    gtk_window_set_resizable(GTK_WINDOW(widget_), resizable);
    gtk_window_set_title(GTK_WINDOW(widget_), window.text().c_str());
    gtk_window_set_default_size(GTK_WINDOW(widget_), window.rect().width(),
                                window.rect().height() + menu_bar_height_);
    if (!resizable) gtk_widget_set_size_request(overlay_, window.rect().width(), window.rect().height());
    if (dialog != nullptr && !dialog->dialog_template().caption)
      gtk_window_set_decorated(GTK_WINDOW(widget_), FALSE);
    SetKeptAbove(GTK_WINDOW(widget_), window.topmost());
    GtkWindow* owner = window.parent() != nullptr ? GtkWindowOf(window.parent()->hwnd()) : nullptr;
    if (owner != nullptr) {
      gtk_window_set_transient_for(GTK_WINDOW(widget_), owner);
      gtk_window_set_position(GTK_WINDOW(widget_), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
      gtk_window_set_position(GTK_WINDOW(widget_), GTK_WIN_POS_CENTER);
    }
    if (dialog != nullptr && dialog->modal()) {
      gtk_window_set_modal(GTK_WINDOW(widget_), TRUE);
      MarkAsDialog(GTK_WINDOW(widget_));
    }
    // A modal window's grab covers its window group; a group of its own
    // keeps this window out of every other window's grab.
    if (dialog != nullptr && dialog->dialog_template().apart_from_modal) {
      GtkWindowGroup* group = gtk_window_group_new();
      gtk_window_group_add_window(group, GTK_WINDOW(widget_));
      g_object_unref(group);
    }
    if (!window.icon().empty() || !DefaultWindowIcon().empty()) Update(Change::kIcon);

    g_signal_connect(overlay_, "get-child-position", G_CALLBACK(OnChildPosition), nullptr);
    g_signal_connect(widget_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(widget_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(widget_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
    g_signal_connect(widget_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
    g_signal_connect(widget_, "configure-event", G_CALLBACK(OnConfigure), this);
  }

  ~TopLevelPeer() override {
    g_signal_handlers_disconnect_by_data(widget_, this);
    gtk_widget_destroy(widget_);
    g_object_unref(widget_);
  }

  void Update(Change change) override {
    GtkWindow* gtk_window = GTK_WINDOW(widget_);
    switch (change) {
      case Change::kText:
        gtk_window_set_title(gtk_window, window_.text().c_str());
        break;
      case Change::kVisible:
        if (window_.visible()) {
          // GTK places a window anew each time it is mapped (centred on
          // its owner or the screen); one it has placed before comes back
          // where it was, as the model keeps it.
          if (off_screen_) {
            gtk_window_move(gtk_window, kOffScreen, kOffScreen);
          } else if (placed_) {
            gtk_window_move(gtk_window, window_.rect().left, window_.rect().top - menu_bar_height_);
          }
          gtk_widget_show(widget_);
          if (!window_.topmost()) RaiseWindowsKeptAbove(widget_);
        } else {
          gtk_widget_hide(widget_);
        }
        break;
      case Change::kEnabled:
        gtk_widget_set_sensitive(overlay_, window_.enabled());
        break;
      case Change::kRect:
        moved_ = true;
        if (off_screen_) {
          gtk_window_resize(gtk_window, std::max(window_.rect().width(), 1),
                            std::max(window_.rect().height() + menu_bar_height_, 1));
          break;
        }
        gtk_window_move(gtk_window, window_.rect().left, window_.rect().top - menu_bar_height_);
        gtk_window_resize(gtk_window, std::max(window_.rect().width(), 1),
                          std::max(window_.rect().height() + menu_bar_height_, 1));
        break;
      case Change::kTopmost:
        SetKeptAbove(gtk_window, window_.topmost());
        if (window_.topmost() && window_.visible()) RaiseWindowsKeptAbove(nullptr);
        break;
      case Change::kMinSize: {
        GdkGeometry geometry{};
        geometry.min_width = window_.min_size().width;
        geometry.min_height = window_.min_size().height + menu_bar_height_;
        gtk_window_set_geometry_hints(gtk_window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
        break;
      }
      case Change::kActivate:
        gtk_window_present(gtk_window);
        if (!window_.topmost()) RaiseWindowsKeptAbove(widget_);
        break;
      case Change::kMinimize:
        gtk_window_iconify(gtk_window);
        break;
      case Change::kPaint:
        gtk_widget_queue_draw(canvas_);
        break;
      case Change::kAttention:
        gtk_window_set_urgency_hint(gtk_window, window_.attention());
        break;
      case Change::kIcon: {
        // A window without an icon of its own shows the program's default.
        // Set here rather than left to GTK, which gives its default only
        // to windows realized after it was set.
        GList* icons = WindowIconList(window_.icon().empty() ? DefaultWindowIcon() : window_.icon());
        gtk_window_set_icon_list(gtk_window, icons);
        g_list_free_full(icons, g_object_unref);
        break;
      }
      case Change::kValue:
        break;
    }
  }

  // Keeps the window beyond the screen's top-left corner while shown
  // (`off`), or brings it back to its place: the model's place when the
  // window has one, else the middle of its owner or of the screen, where
  // GTK would have put it. A page draws only in a mapped window, and a
  // window mapped out there draws its page unseen, whatever the window
  // manager.
  void SetOffScreen(bool off) {
    if (off == off_screen_) return;
    off_screen_ = off;
    GtkWindow* gtk_window = GTK_WINDOW(widget_);
    if (off) {
      // Out of the window manager's hands while out there: a manager
      // would pull a window it manages back onto the screen. Only a window
      // not mapped yet can be taken from it.
      if (!gtk_widget_get_mapped(widget_)) {
        gtk_widget_realize(widget_);
        gdk_window_set_override_redirect(gtk_widget_get_window(widget_), TRUE);
        unmanaged_ = true;
      }
      gtk_window_move(gtk_window, kOffScreen, kOffScreen);
      return;
    }
    int x = window_.rect().left;
    int y = window_.rect().top - menu_bar_height_;
    if (!placed_ && !moved_) {
      int width = 0;
      int height = 0;
      gtk_window_get_size(gtk_window, &width, &height);
      GdkRectangle area{};
      GtkWindow* owner = gtk_window_get_transient_for(gtk_window);
      if (owner != nullptr && gtk_widget_get_visible(GTK_WIDGET(owner))) {
        gtk_window_get_position(owner, &area.x, &area.y);
        gtk_window_get_size(owner, &area.width, &area.height);
      } else if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(widget_))) {
        gdk_monitor_get_geometry(monitor, &area);
      }
      x = area.x + (area.width - width) / 2;
      y = area.y + (area.height - height) / 2;
    }
    if (unmanaged_) {
      // Handed to the window manager: mapped again, now as a managed
      // window at its place. The page's picture is kept by the view.
      unmanaged_ = false;
      const bool shown = gtk_widget_get_visible(widget_);
      if (shown) gtk_widget_hide(widget_);
      gdk_window_set_override_redirect(gtk_widget_get_window(widget_), FALSE);
      gtk_window_move(gtk_window, x, y);
      if (shown) gtk_widget_show(widget_);
      return;
    }
    gtk_window_move(gtk_window, x, y);
  }

  GtkWidget* widget() const { return widget_; }
  GtkWidget* overlay() const { return overlay_; }
  GtkWidget* controls_layer() const { return controls_; }
  GtkWidget* menu_bar() const { return menu_bar_; }
  bool drawn() const { return drawn_; }

 public:
  // Each control gets exactly its rectangle, whatever its natural size.
  static void OnLayerAllocated(GtkWidget* layer, GdkRectangle* allocation, gpointer) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(layer));
    for (GList* item = children; item != nullptr; item = item->next) {
      GtkWidget* child = GTK_WIDGET(item->data);
      auto* control = static_cast<Window*>(g_object_get_data(G_OBJECT(child), "rlx-control"));
      if (control == nullptr || !gtk_widget_get_visible(child)) continue;
      GtkAllocation rect{allocation->x + control->rect().left, allocation->y + control->rect().top,
                         std::max(control->rect().width(), 1), std::max(control->rect().height(), 1)};
      gtk_widget_size_allocate(child, &rect);
    }
    g_list_free(children);
  }

  // The layer of controls takes input only where a shown control has a
  // window of its own (a button's input window, a list's, an entry's); the
  // rest reaches the page or the canvas below. An input shape rather than
  // a pass-through layer: GDK finds the window under the pointer inside a
  // pass-through window's child in the pass-through window's coordinates,
  // so a control whose window holds windows of its own (a list: the
  // scrolled window, the tree, its rows) lost every click that lay farther
  // from its top than the list is high.
  static void OnControlsAllocated(GtkWidget* layer, GdkRectangle* allocation, gpointer) {
    OnLayerAllocated(layer, allocation, nullptr);
    ShapeControlsInput(layer);
  }

  // Also once mapped: a window's first allocation can come before the
  // layer has a window.
  static void ShapeControlsInput(GtkWidget* layer) {
    GdkWindow* window = gtk_widget_get_window(layer);
    if (window == nullptr || window == gtk_widget_get_window(gtk_widget_get_toplevel(layer))) return;
    cairo_region_t* shape = cairo_region_create();
    for (GList* item = gdk_window_peek_children(window); item != nullptr; item = item->next) {
      auto* child = GDK_WINDOW(item->data);
      gpointer owner = nullptr;
      gdk_window_get_user_data(child, &owner);
      // The widget's visibility, not the window's: a window is mapped
      // only after its first allocation.
      if (owner == nullptr || !gtk_widget_is_visible(GTK_WIDGET(owner))) continue;
      cairo_rectangle_int_t rect{};
      gdk_window_get_geometry(child, &rect.x, &rect.y, &rect.width, &rect.height);
      cairo_region_union_rectangle(shape, &rect);
    }
    gdk_window_input_shape_combine_region(window, shape, 0, 0);
    cairo_region_destroy(shape);
  }

 private:
  static gboolean OnChildPosition(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer) {
    auto* control = static_cast<Window*>(g_object_get_data(G_OBJECT(child), "rlx-control"));
    if (control == nullptr) return FALSE;
    allocation->x = control->rect().left;
    allocation->y = control->rect().top;
    allocation->width = std::max(control->rect().width(), 1);
    allocation->height = std::max(control->rect().height(), 1);
    return TRUE;
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<TopLevelPeer*>(data);
    self->drawn_ = true;
    DrawingContext dc(cr);
    self->window_.Paint(dc);
    return FALSE;
  }

  // The left button on the window's own canvas (not on a control or a
  // page): WM_LBUTTONDOWN with the client position.
  static gboolean OnCanvasPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<TopLevelPeer*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
    const auto x = static_cast<LParam>(static_cast<std::uint16_t>(event->x));
    const auto y = static_cast<LParam>(static_cast<std::uint16_t>(event->y));
    SendMessage(self->window_.hwnd(), kWmLButtonDown, 0, x | y << 16);
    return TRUE;
  }

  // The close box: the window procedure decides (a dialog cancels).
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<TopLevelPeer*>(data);
    PostMessage(self->window_.hwnd(), kWmClose);
    return TRUE;
  }

  static bool FocusInWebView(GtkWidget* focus) {
    for (GtkWidget* w = focus; w != nullptr; w = gtk_widget_get_parent(w)) {
      if (g_object_get_data(G_OBJECT(w), "rlx-web-view") != nullptr) return true;
    }
    return false;
  }

  static gboolean OnKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<TopLevelPeer*>(data);
    SetKeyDown(kVkControl, (event->state & GDK_CONTROL_MASK) != 0);
    SetKeyDown(kVkShift, (event->state & GDK_SHIFT_MASK) != 0);
    const int vk = VirtualKeyOf(event->keyval);
    if (vk == 0) return FALSE;
    SetKeyDown(vk, true);
    auto* dialog = dynamic_cast<Dialog*>(&self->window_);
    if (dialog == nullptr) return FALSE;
    return dialog->HandleKeyDown(vk, FocusInWebView(gtk_window_get_focus(GTK_WINDOW(widget)))) ? TRUE : FALSE;
  }

  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer) {
    const int vk = VirtualKeyOf(event->keyval);
    if (vk != 0) SetKeyDown(vk, false);
    return FALSE;
  }

  static gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer) {
    ClearKeyState();
    return FALSE;
  }

  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<TopLevelPeer*>(data);
    // Out of sight the window keeps its place in the model.
    if (self->off_screen_) return FALSE;
    // The model's rectangle is the client area, below the menu bar.
    self->window_.SetRectFromUser(
        Rect{event->x, event->y + self->menu_bar_height_, event->x + event->width, event->y + event->height});
    self->placed_ = true;
    return FALSE;
  }

  // The release of the first button over an item opens its sub-menu. Left
  // to the bar, a quick click (released within the bar's half-second) only
  // selects an item that has no sub-menu of its own and opens nothing.
  // The sub-menu opens after the release, so no release reaches it and
  // closes it again. "activate" still serves the keyboard (F10, Alt with a
  // mnemonic, then Enter).
  static gboolean OnMenuBarRelease(GtkWidget* item, GdkEventButton* event, gpointer data) {
    if (event->button != 1) return FALSE;
    OnMenuBarItem(GTK_MENU_ITEM(item), data);
    return TRUE;
  }

  static void OnMenuBarItem(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<TopLevelPeer*>(data);
    const int position = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "rlx-bar-position"));
    // The sub-menu opens just below the bar item, once the bar's own
    // activation has finished.
    GtkAllocation allocation;
    gtk_widget_get_allocation(GTK_WIDGET(item), &allocation);
    int x = 0;
    int y = 0;
    if (GdkWindow* gdk_window = gtk_widget_get_window(self->widget_))
      gdk_window_get_origin(gdk_window, &x, &y);
    const Point at{x + allocation.x, y + allocation.y + allocation.height};
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(self->menu_bar_));
    Window* window = &self->window_;
    PostTask(window->hwnd(), [window, position, at] {
      if (auto* dialog = dynamic_cast<Dialog*>(window)) dialog->OpenMenuBarItem(position, at);
    });
  }

  Window& window_;
  GtkWidget* widget_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* canvas_ = nullptr;
  GtkWidget* controls_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  int menu_bar_height_ = 0;
  // Set once GTK has placed the window on the screen and the model has
  // its place: later showings keep it.
  bool placed_ = false;
  // Set once the client area has been drawn (for tests and benchmarks).
  bool drawn_ = false;
  // Set once the program gave the window a place of its own.
  bool moved_ = false;
  // Shown beyond the screen's edge until its page has drawn (SetOffScreen),
  // and while so, kept from the window manager.
  bool off_screen_ = false;
  bool unmanaged_ = false;
  // Far beyond the top-left corner of any screen arrangement.
  static constexpr int kOffScreen = -30000;
};

TopLevelPeer* TopLevelPeerOf(Window* window) {
  return window != nullptr ? dynamic_cast<TopLevelPeer*>(window->peer()) : nullptr;
}

// A dialog inside another one (a property page): a layer of its own for its
// controls, placed on its parent's layer at the page's rectangle.
class EmbeddedPeer : public WindowPeer {
 public:
  explicit EmbeddedPeer(Window& window) : window_(window) {
    layer_ = gtk_fixed_new();
    g_object_ref_sink(layer_);
    g_signal_connect_after(layer_, "size-allocate", G_CALLBACK(TopLevelPeer::OnLayerAllocated), nullptr);
  }
  ~EmbeddedPeer() override {
    gtk_widget_destroy(layer_);
    g_object_unref(layer_);
  }
  void Place() { PlaceWindow(window_, layer_); }
  void Update(Change change) override {
    switch (change) {
      case Change::kVisible:
        gtk_widget_set_visible(layer_, window_.visible());
        break;
      case Change::kEnabled:
        gtk_widget_set_sensitive(layer_, window_.enabled());
        break;
      case Change::kRect:
        gtk_widget_queue_resize(layer_);
        break;
      default:
        break;
    }
  }
  GtkWidget* layer() const { return layer_; }

 private:
  Window& window_;
  GtkWidget* layer_ = nullptr;
};

// The message box on the screen now, for tests.
GtkWidget* g_message_box = nullptr;
GtkWidget* g_file_dialog = nullptr;  // the file chooser shown now, for tests

int ResponseToId(int response, unsigned type) {
  switch (response) {
    case GTK_RESPONSE_OK:
      return kIdOk;
    case GTK_RESPONSE_YES:
      return kIdYes;
    case GTK_RESPONSE_NO:
      return kIdNo;
    default:
      // Closing the box: Cancel, or No where there is no Cancel.
      return (type & kMbButtonMask) == kMbYesNo ? kIdNo : kIdCancel;
  }
}

// Shows `dialog` modally and runs the loop until it is answered; its
// response, or GTK_RESPONSE_NONE when it was hidden or destroyed meanwhile
// or a quit request (Exit, a stop signal: the program is asked to end)
// came first. gtk_dialog_run would go on waiting for an answer nobody gives
// then, where every other nested loop unwinds. Closing the window answers
// GTK_RESPONSE_DELETE_EVENT.
int RunDialog(GtkDialog* dialog) {
  struct Answer {
    bool given = false;
    int response = GTK_RESPONSE_NONE;
  } answer;
  // Held, as gtk_dialog_run holds it, so that a destroy during the loop
  // leaves an object to disconnect from.
  g_object_ref(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  const gulong on_response =
      g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                         auto* given = static_cast<Answer*>(data);
                         given->given = true;
                         given->response = response;
                       }),
                       &answer);
  auto ended = +[](GtkWidget*, gpointer data) { static_cast<Answer*>(data)->given = true; };
  const gulong on_unmap = g_signal_connect(dialog, "unmap", G_CALLBACK(ended), &answer);
  const gulong on_destroy = g_signal_connect(dialog, "destroy", G_CALLBACK(ended), &answer);
  // Shown as gtk_dialog_run shows it.
  gtk_widget_show(GTK_WIDGET(dialog));
  while (!answer.given && !QuitRequested()) g_main_context_iteration(nullptr, TRUE);
  for (const gulong handler : {on_response, on_unmap, on_destroy})
    g_signal_handler_disconnect(dialog, handler);
  g_object_unref(dialog);
  return answer.response;
}

// GTK has loaded the new theme by the time a handler of the setting's
// notification runs, so the windows read the new colours.
void OnThemeChanged(GtkSettings*, GParamSpec*, gpointer) { BroadcastSysColorChange(); }

class GtkBackend : public Backend {
 public:
  bool Start() override {
    if (started_) return true;
    // The X11 backend where there is one: windows are placed where the
    // program puts them and keep-above works.
    gdk_set_allowed_backends("x11,*");
    // The toolkit's own settings (the file chooser's size and sorting) are
    // stored through the session bus. Without one, GLib's store would try
    // to start a bus for every change and warn that it cannot; they are
    // then kept for the run alone. A backend the user chose stays.
    if (!gtk::SessionBusConfigured()) g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
    // No OpenGL in this process: pages are drawn by the CPU, and nothing
    // else here draws with GL. WebKit would otherwise make a GL context on
    // the display when the program's web context is made; under X servers
    // without a GPU (Xvfb, remote displays) every window the program
    // showed after that (menus, dialogs) held its drawing but the screen
    // showed a black rectangle in its place. Read before the toolkit
    // starts; a setting in the environment stays.
    g_setenv("GDK_GL", "disable", FALSE);
    if (!gtk_init_check(nullptr, nullptr)) return false;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kDialogCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    // A new theme, or its dark variant, gives new system colours.
    GtkSettings* settings = gtk_settings_get_default();
    g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(OnThemeChanged), nullptr);
    g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(OnThemeChanged),
                     nullptr);
    ProgramWebContext();
    started_ = true;
    return true;
  }

  void Stop() override { ClearKeyState(); }

  std::unique_ptr<WindowPeer> CreateTopLevelPeer(Window& window) override {
    if (!started_) return nullptr;
    auto* dialog = dynamic_cast<Dialog*>(&window);
    if (dialog != nullptr && dialog->embedded()) {
      auto peer = std::make_unique<EmbeddedPeer>(window);
      peer->Place();
      peer->Update(Change::kVisible);
      return peer;
    }
    return std::make_unique<TopLevelPeer>(window);
  }

  void UpdateWindow(Window& window) override {
    GtkWindow* gtk_window = GtkWindowOf(window.hwnd());
    if (gtk_window == nullptr) return;
    GtkWidget* widget = GTK_WIDGET(gtk_window);
    // Waits until the window is mapped, then lets the frame clock draw it
    // once; bounded, so a desktop that never draws cannot hold the start.
    gtk_widget_show_now(widget);
    bool drawn = false;
    const gulong handler = g_signal_connect_after(
        widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
          *static_cast<bool*>(flag) = true;
          return FALSE;
        }),
        &drawn);
    gtk_widget_queue_draw(widget);
    for (int i = 0; i < 100 && !drawn; ++i) {
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
      if (!drawn) g_usleep(2000);
    }
    g_signal_handler_disconnect(widget, handler);
    gdk_display_flush(gtk_widget_get_display(widget));
  }

  void StartWebProcess() override {
    if (started_) gtk::StartWebProcess();
  }

  bool SetClipboardText(const std::string& text) override {
    if (!started_) return false;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    // Hands the text to a clipboard manager, when one runs, so it outlives
    // the program (the report dialog ends the program soon after).
    gtk_clipboard_store(clipboard);
    return true;
  }

  std::unique_ptr<WindowPeer> CreateControlPeer(Control& control) override {
    if (auto* view = dynamic_cast<WebView*>(&control)) return MakeWebViewPeer(*view);
    if (auto* list = dynamic_cast<ListView*>(&control)) return MakeListViewPeer(*list);
    return MakeClassicControlPeer(control);
  }

  int ShowMessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                     unsigned type) override {
    if (!started_) return kIdCancel;
    GtkWidget* box = NewMessageBox(GtkWindowOf(owner), text, caption, type);
    GtkWidget* outer = g_message_box;
    g_message_box = box;
    const int response = RunDialog(GTK_DIALOG(box));
    g_message_box = outer;
    gtk_widget_destroy(box);
    return ResponseToId(response, type);
  }

  std::optional<std::string> ShowFileDialog(Hwnd owner, const FileDialogOptions& options,
                                            const FileDialogStart& start) override {
    if (!started_) return std::nullopt;
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        options.title.empty() ? "Open" : options.title.c_str(), GtkWindowOf(owner),
        GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_show_hidden(files, TRUE);
    // The prefix's drives are the places a Windows program's user starts from.
    for (const std::filesystem::path& place : start.places) {
      gtk_file_chooser_add_shortcut_folder(files, place.c_str(), nullptr);
    }
    for (const FileFilter& entry : ParseFileFilter(options.filter)) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, entry.description.c_str());
      // Windows file names match their patterns without regard to case.
      for (const std::string& pattern : entry.patterns) {
        gchar* folded = g_ascii_strdown(pattern.c_str(), -1);
        gchar* upper = g_ascii_strup(pattern.c_str(), -1);
        gtk_file_filter_add_pattern(filter, folded);
        gtk_file_filter_add_pattern(filter, upper);
        g_free(folded);
        g_free(upper);
      }
      gtk_file_chooser_add_filter(files, filter);
    }
    if (!start.file.empty()) {
      gtk_file_chooser_set_filename(files, start.file.c_str());
    } else if (!start.folder.empty()) {
      gtk_file_chooser_set_current_folder(files, start.folder.c_str());
    }
    std::optional<std::string> chosen;
    GtkWidget* outer = g_file_dialog;
    g_file_dialog = chooser;
    const int response = RunDialog(GTK_DIALOG(chooser));
    g_file_dialog = outer;
    if (response == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(files)) {
        std::error_code error;
        if (!options.must_exist || std::filesystem::exists(name, error)) chosen = name;
        g_free(name);
      }
    }
    gtk_widget_destroy(chooser);
    return chosen;
  }

  // The base units the templates were laid out for: their 8-point font
  // measures 6 by 13 pixels at 96 dots per inch. These are GDK's logical
  // pixels, which GDK multiplies by the monitor's scale factor for the
  // dialog and the page it shows alike, so both keep their designed sizes
  // whatever font the host uses.
  Size DialogBaseUnits() override { return Size{6, 13}; }

  int ShowPopupMenu(Hwnd owner, const Menu& menu, std::optional<Point> at) override {
    return started_ ? gtk::ShowPopupMenu(owner, menu, at) : 0;
  }
  Point CursorPosition() override { return started_ ? gtk::CursorPosition() : Point{}; }
  Rect ScreenRect() override { return started_ ? gtk::ScreenRect() : Rect{}; }
  Rect WorkArea() override { return started_ ? gtk::WorkArea() : Rect{}; }
  bool SetBusyCursor(bool busy) override { return started_ ? gtk::SetBusyCursor(busy) : false; }
  void Beep() override {
    if (started_) gtk::Beep();
  }
  bool ForegroundCoversScreen() override { return started_ && gtk::ForegroundCoversScreen(); }
  Colour ButtonFaceColour() override { return started_ ? gtk::ButtonFaceColour() : Rgb(240, 240, 240); }
  bool SetWindowOpacity(Window& window, int alpha) override {
    if (auto* embedded = dynamic_cast<EmbeddedPeer*>(window.peer())) {
      gtk_widget_set_opacity(embedded->layer(), alpha / 255.0);
      return true;
    }
    GtkWindow* gtk_window = started_ ? GtkWindowOf(window.hwnd()) : nullptr;
    if (gtk_window == nullptr) return false;
    // Without a compositing manager the server cannot blend a window with
    // what lies below it.
    if (!gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(gtk_window)))) return false;
    gtk_widget_set_opacity(GTK_WIDGET(gtk_window), alpha / 255.0);
    return true;
  }
  bool SetWindowOffScreen(Window& window, bool off_screen) override {
    TopLevelPeer* peer = started_ ? TopLevelPeerOf(&window) : nullptr;
    if (peer == nullptr) return false;
    peer->SetOffScreen(off_screen);
    return true;
  }
  void SetWindowShape(Window& window, const std::vector<Rect>& region) override {
    GtkWindow* gtk_window = started_ ? GtkWindowOf(window.hwnd()) : nullptr;
    if (gtk_window == nullptr) return;
    if (region.empty()) {
      gtk_widget_shape_combine_region(GTK_WIDGET(gtk_window), nullptr);
      return;
    }
    cairo_region_t* shape = cairo_region_create();
    for (const Rect& r : region) {
      const cairo_rectangle_int_t rect{r.left, r.top, r.width(), r.height()};
      cairo_region_union_rectangle(shape, &rect);
    }
    gtk_widget_shape_combine_region(GTK_WIDGET(gtk_window), shape);
    cairo_region_destroy(shape);
  }
  void BeginMoveDrag(Window& window, Point screen) override {
    GtkWindow* gtk_window = started_ ? GtkWindowOf(window.hwnd()) : nullptr;
    if (gtk_window != nullptr) gtk_window_begin_move_drag(gtk_window, 1, screen.x, screen.y, gtk_get_current_event_time());
  }
  void SetDefaultWindowIcon(const std::string& source) override {
    if (!started_) return;
    // GTK's own windows (message boxes, file choosers) take it from GTK.
    GList* icons = WindowIconList(source);
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* it = toplevels; it != nullptr; it = it->next) {
      const auto hwnd = reinterpret_cast<Hwnd>(g_object_get_data(G_OBJECT(it->data), "rlx-hwnd"));
      Window* window = hwnd != kNoWindow ? FromHandle(hwnd) : nullptr;
      TopLevelPeer* peer = TopLevelPeerOf(window);
      if (peer != nullptr && window->icon().empty()) peer->Update(Change::kIcon);
    }
    g_list_free(toplevels);
  }
  std::unique_ptr<TrayIconPeer> CreateTrayIcon(TrayIcon& icon) override {
    return started_ ? gtk::MakeTrayIconPeer(icon) : nullptr;
  }

 private:
  bool started_ = false;
};

}  // namespace

GtkWidget* OverlayOf(Window* window) {
  TopLevelPeer* peer = TopLevelPeerOf(window);
  return peer != nullptr ? peer->overlay() : nullptr;
}

GtkWindow* GtkWindowOf(Hwnd hwnd) {
  // A control's box is owned by its top-level window.
  Window* window = FromHandle(hwnd);
  while (window != nullptr && TopLevelPeerOf(window) == nullptr) window = window->parent();
  TopLevelPeer* peer = TopLevelPeerOf(window);
  return peer != nullptr ? GTK_WINDOW(peer->widget()) : nullptr;
}

void MarkAsDialog(GtkWindow* window) {
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  // The functions go to the window on the display, which exists once the
  // window is realized.
  auto offer_move_and_close = +[](GtkWidget* widget, gpointer) {
    const bool resizable = gtk_window_get_resizable(GTK_WINDOW(widget));
    unsigned functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
    unsigned decorations = GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU;
    if (resizable) {
      functions |= GDK_FUNC_RESIZE;
      decorations |= GDK_DECOR_RESIZEH;
    }
    GdkWindow* shown = gtk_widget_get_window(widget);
    gdk_window_set_functions(shown, static_cast<GdkWMFunction>(functions));
    // Some managers keep the boxes for every function a window gives up,
    // and draw only the decorations it asks for.
    gdk_window_set_decorations(shown, static_cast<GdkWMDecoration>(decorations));
  };
  if (gtk_widget_get_realized(GTK_WIDGET(window))) {
    offer_move_and_close(GTK_WIDGET(window), nullptr);
  } else {
    g_signal_connect_after(window, "realize", G_CALLBACK(offer_move_and_close), nullptr);
  }
}

void PlaceWindow(Window& window, GtkWidget* widget) {
  g_object_set_data(G_OBJECT(widget), "rlx-control", &window);
  Window* parent = window.parent();
  if (auto* embedded = parent != nullptr ? dynamic_cast<EmbeddedPeer*>(parent->peer()) : nullptr) {
    gtk_fixed_put(GTK_FIXED(embedded->layer()), widget, window.rect().left, window.rect().top);
    return;
  }
  TopLevelPeer* peer = TopLevelPeerOf(parent);
  if (peer == nullptr) return;
  gtk_fixed_put(GTK_FIXED(peer->controls_layer()), widget, window.rect().left, window.rect().top);
}

void PlaceOnParent(Control& control, GtkWidget* widget) {
  // A page of an embedded dialog lies in that dialog's own layer, in
  // creation order, so the dialog's later controls stay above it.
  Window* parent = control.parent();
  const bool in_embedded = parent != nullptr && dynamic_cast<EmbeddedPeer*>(parent->peer()) != nullptr;
  if (control.kind() != ControlKind::kWebView || in_embedded) {
    PlaceWindow(control, widget);
    return;
  }
  g_object_set_data(G_OBJECT(widget), "rlx-control", &control);
  TopLevelPeer* peer = TopLevelPeerOf(control.parent());
  if (peer == nullptr) return;
  // Pages stay below the layer of controls, in creation order.
  GtkOverlay* overlay = GTK_OVERLAY(peer->overlay());
  gtk_overlay_add_overlay(overlay, widget);
  gtk_overlay_reorder_overlay(overlay, peer->controls_layer(), -1);
}

std::uint32_t Snapshot::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const std::size_t at =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
  return static_cast<std::uint32_t>(rgb[at]) << 16 | static_cast<std::uint32_t>(rgb[at + 1]) << 8 |
         rgb[at + 2];
}

void PaintForTest(Window& top_level) {
  TopLevelPeer* peer = TopLevelPeerOf(&top_level);
  if (peer == nullptr || !gtk_widget_get_visible(peer->widget())) return;
  // A frame is due at once, so the pending work below lays out and paints
  // the window on the screen, as the next frame would.
  gtk_widget_queue_draw(peer->widget());
  GdkFrameClock* clock = gtk_widget_get_frame_clock(peer->widget());
  gint64 painted = 0;
  const gulong handler =
      clock != nullptr ? g_signal_connect_swapped(clock, "after-paint",
                                                  G_CALLBACK(+[](gint64* count) { ++*count; }), &painted)
                       : 0;
  while (clock != nullptr && painted == 0) g_main_context_iteration(nullptr, TRUE);
  if (handler != 0) g_signal_handler_disconnect(clock, handler);
}

bool WindowDrawnForTest(Window& top_level) {
  TopLevelPeer* peer = TopLevelPeerOf(&top_level);
  return peer != nullptr && peer->drawn();
}

bool ClickMenuBarItemForTest(Window& top_level, int position) {
  TopLevelPeer* peer = TopLevelPeerOf(&top_level);
  if (peer == nullptr || peer->menu_bar() == nullptr) return false;
  GList* items = gtk_container_get_children(GTK_CONTAINER(peer->menu_bar()));
  GtkWidget* item = static_cast<GtkWidget*>(g_list_nth_data(items, static_cast<guint>(position)));
  g_list_free(items);
  if (item == nullptr || gtk_widget_get_window(item) == nullptr) return false;
  // The item's own input window, where the display server delivers a click.
  GdkWindow* input = nullptr;
  for (GList* it = gdk_window_peek_children(gtk_widget_get_window(item)); it != nullptr; it = it->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(it->data), &owner);
    if (owner == item) input = GDK_WINDOW(it->data);
  }
  if (input == nullptr) return false;
  // Pressed and released 50 ms later, through the toolkit's own event
  // handling (grabs, the bar, the item), as a user's quick click arrives.
  const guint32 pressed_at = 1000;
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(input));
    event->button.button = 1;
    event->button.x = gtk_widget_get_allocated_width(item) / 2.0;
    event->button.y = gtk_widget_get_allocated_height(item) / 2.0;
    event->button.time = type == GDK_BUTTON_PRESS ? pressed_at : pressed_at + 50;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  return true;
}

bool InputBlockedForTest(Window& top_level) {
  TopLevelPeer* peer = TopLevelPeerOf(&top_level);
  if (peer == nullptr) return false;
  // GTK hands a window's input events to its group's current grab when the
  // window does not lie inside it.
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(peer->widget())));
  return grab != nullptr && !gtk_widget_is_ancestor(peer->widget(), grab) && grab != peer->widget();
}

namespace {

// Draws whatever is pending, then reads the client area of a shown
// top-level window back from the server: from the window itself
// (`from_screen` false), or from the root window at the window's place,
// which is what the screen shows there.
Snapshot ReadBackClientArea(Window& top_level, bool from_screen, const std::string& png_path) {
  Snapshot shot;
  TopLevelPeer* peer = TopLevelPeerOf(&top_level);
  if (peer == nullptr || !gtk_widget_get_visible(peer->widget())) return shot;
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  GdkWindow* window = gtk_widget_get_window(peer->widget());
  if (window == nullptr) return shot;
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(peer->overlay(), peer->widget(), 0, 0, &x, &y);
  if (from_screen) {
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(window, &origin_x, &origin_y);
    x += origin_x;
    y += origin_y;
    window = gdk_get_default_root_window();
  }
  const int width = gtk_widget_get_allocated_width(peer->overlay());
  const int height = gtk_widget_get_allocated_height(peer->overlay());
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, x, y, width, height);
  if (pixbuf == nullptr) return shot;
  if (!png_path.empty()) gdk_pixbuf_save(pixbuf, png_path.c_str(), "png", nullptr, nullptr);
  shot.width = gdk_pixbuf_get_width(pixbuf);
  shot.height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  shot.rgb.reserve(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height) * 3);
  for (int row = 0; row < shot.height; ++row) {
    for (int column = 0; column < shot.width; ++column) {
      const guchar* p = pixels + row * stride + column * channels;
      shot.rgb.insert(shot.rgb.end(), p, p + 3);
    }
  }
  g_object_unref(pixbuf);
  return shot;
}

}  // namespace

Snapshot SnapshotForTest(Window& top_level, const std::string& png_path) {
  return ReadBackClientArea(top_level, false, png_path);
}

Snapshot ScreenSnapshotForTest(Window& top_level, const std::string& png_path) {
  return ReadBackClientArea(top_level, true, png_path);
}

bool GlContextAvailableForTest() {
  GError* error = nullptr;
  GdkGLContext* context = gdk_window_create_gl_context(gdk_get_default_root_window(), &error);
  if (error != nullptr) g_error_free(error);
  if (context == nullptr) return false;
  // Realized, as WebKit has it, so that GL is set up on the display.
  const bool realized = gdk_gl_context_realize(context, nullptr);
  g_object_unref(context);
  return realized;
}

std::vector<Size> WindowIconSizesForTest(Window& top_level) {
  // Far more than three drawings of 48 pixels square take.
  constexpr gulong kMaxIconBytes = 1 << 24;
  std::vector<Size> sizes;
  TopLevelPeer* peer = TopLevelPeerOf(&top_level);
  GdkWindow* window = peer != nullptr ? gtk_widget_get_window(peer->widget()) : nullptr;
  if (window == nullptr) return sizes;
  gdk_display_sync(gdk_display_get_default());
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(window, gdk_atom_intern_static_string("_NET_WM_ICON"), GDK_NONE, 0, kMaxIconBytes,
                        FALSE, &type, &format, &length, &data) ||
      format != 32) {
    g_free(data);
    return sizes;
  }
  // 32-bit items come as longs: width, height, then width * height pixels,
  // for each drawing in turn.
  const auto* items = reinterpret_cast<const long*>(data);
  const std::size_t count = static_cast<std::size_t>(length) / sizeof(long);
  for (std::size_t at = 0; at + 2 <= count;) {
    const long width = items[at];
    const long height = items[at + 1];
    if (width <= 0 || height <= 0 || static_cast<std::size_t>(width * height) > count - at - 2) break;
    sizes.push_back(Size{static_cast<int>(width), static_cast<int>(height)});
    at += 2 + static_cast<std::size_t>(width * height);
  }
  g_free(data);
  return sizes;
}

int VirtualKeyOf(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return static_cast<int>(keyval - GDK_KEY_a) + 'A';
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return static_cast<int>(keyval - GDK_KEY_A) + 'A';
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return static_cast<int>(keyval - GDK_KEY_0) + '0';
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return static_cast<int>(keyval - GDK_KEY_F1) + kVkF1;
  switch (keyval) {
    case GDK_KEY_Escape:
      return kVkEscape;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      return kVkReturn;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return kVkTab;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return kVkControl;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return kVkShift;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
      return kVkMenu;
    case GDK_KEY_space:
      return kVkSpace;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      return kVkPrior;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      return kVkNext;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      return kVkEnd;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      return kVkHome;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return kVkLeft;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return kVkUp;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return kVkRight;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return kVkDown;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
      return kVkDelete;
    default:
      return 0;
  }
}

std::string SetThemeForTest(const std::string& name) {
  GtkSettings* settings = gtk_settings_get_default();
  gchar* before = nullptr;
  g_object_get(settings, "gtk-theme-name", &before, nullptr);
  std::string previous = before != nullptr ? before : "";
  g_free(before);
  g_object_set(settings, "gtk-theme-name", name.c_str(), nullptr);
  return previous;
}

bool MessageBoxShownForTest() { return g_message_box != nullptr; }

bool AnswerMessageBoxForTest(int id) {
  if (g_message_box == nullptr) return false;
  const int response = id == kIdYes  ? GTK_RESPONSE_YES
                       : id == kIdNo ? GTK_RESPONSE_NO
                       : id == kIdOk ? GTK_RESPONSE_OK
                                     : GTK_RESPONSE_CANCEL;
  gtk_dialog_response(GTK_DIALOG(g_message_box), response);
  return true;
}

namespace {

// True when `window` says it is a dialog and offers neither a minimise nor
// a maximise box (its Motif functions, 32-bit items that come as longs:
// flags, functions, decorations, input mode, status).
bool ShownAsDialog(GtkWidget* window) {
  GdkWindow* shown = window != nullptr ? gtk_widget_get_window(window) : nullptr;
  if (shown == nullptr || gtk_window_get_type_hint(GTK_WINDOW(window)) != GDK_WINDOW_TYPE_HINT_DIALOG) {
    return false;
  }
  gdk_display_sync(gdk_display_get_default());
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  if (!gdk_property_get(shown, gdk_atom_intern_static_string("_MOTIF_WM_HINTS"), GDK_NONE, 0, 5, FALSE, &type,
                        &format, &length, &data) ||
      format != 32 || static_cast<std::size_t>(length) < 2 * sizeof(long)) {
    g_free(data);
    return false;
  }
  constexpr long kFunctionsGiven = 1, kAll = 1, kMinimise = 8, kMaximise = 16;
  const auto* items = reinterpret_cast<const long*>(data);
  const bool given = (items[0] & kFunctionsGiven) != 0;
  // With "all" set the other bits are the ones taken away.
  const long offered = (items[1] & kAll) != 0 ? ~items[1] : items[1];
  g_free(data);
  return given && (offered & (kMinimise | kMaximise)) == 0;
}

}  // namespace

bool IsDialogWindowForTest(Window& top_level) {
  TopLevelPeer* peer = TopLevelPeerOf(&top_level);
  return peer != nullptr && ShownAsDialog(peer->widget());
}

bool MessageBoxIsDialogForTest() { return ShownAsDialog(g_message_box); }

std::string FileDialogFolderForTest() {
  if (g_file_dialog == nullptr) return "";
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(g_file_dialog));
  std::string result = folder != nullptr ? folder : "";
  g_free(folder);
  return result;
}

std::string MessageBoxTextForTest() {
  if (g_message_box == nullptr) return "";
  const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(g_message_box), "rlx-message-text"));
  return text != nullptr ? text : "";
}

std::string MessageBoxIconForTest() {
  return g_message_box != nullptr ? MessageBoxIconOf(g_message_box) : "";
}

std::vector<std::string> MessageBoxButtonsForTest() {
  std::vector<std::string> labels;
  if (g_message_box == nullptr) return labels;
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(g_message_box), GTK_RESPONSE_OK);
  GtkWidget* yes = gtk_dialog_get_widget_for_response(GTK_DIALOG(g_message_box), GTK_RESPONSE_YES);
  GtkWidget* area = gtk_widget_get_parent(ok != nullptr ? ok : yes);
  GList* buttons = gtk_container_get_children(GTK_CONTAINER(area));
  std::vector<std::pair<int, std::string>> placed;
  for (GList* button = buttons; button != nullptr; button = button->next) {
    GtkAllocation at;
    gtk_widget_get_allocation(GTK_WIDGET(button->data), &at);
    if (!gtk_widget_get_mapped(GTK_WIDGET(button->data)) || at.width <= 1) {
      g_list_free(buttons);
      return {};  // not laid out yet
    }
    placed.emplace_back(at.x, gtk_button_get_label(GTK_BUTTON(button->data)));
  }
  g_list_free(buttons);
  std::sort(placed.begin(), placed.end());
  for (auto& [x, label] : placed) labels.push_back(label);
  return labels;
}

bool CancelFileDialogForTest() {
  if (g_file_dialog == nullptr) return false;
  gtk_dialog_response(GTK_DIALOG(g_file_dialog), GTK_RESPONSE_CANCEL);
  return true;
}

}  // namespace gtk

Backend& CurrentBackend() {
  static gtk::GtkBackend backend;
  return backend;
}

}  // namespace platform::ui
