// The notification-area icon on GTK: a StatusNotifierItem on the session
// bus where a panel hosts those (status_notifier_gtk.cpp), else
// GtkStatusIcon, which docks into a notification area over the XEmbed
// system-tray protocol. Whether there is
// one is asked of the X server (an owner of the _NET_SYSTEM_TRAY_S<n>
// selection), so adding fails at once without one (and on displays that are
// not X11, which have no such tray). GtkStatusIcon is
// deprecated in GTK 3 but is its only tray facility without further
// libraries.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <string>

#include "platform/ui/gtk/gtk_internal.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/tray_icon.h"

namespace platform::ui::gtk {
namespace {

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

GdkAtom TraySelection() {
  GdkScreen* screen = gdk_screen_get_default();
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen != nullptr ? gdk_screen_get_number(screen) : 0);
  return gdk_atom_intern(name.c_str(), FALSE);
}

// Asked of the X server itself: GDK answers only for selections that this
// program's own windows own, never for a panel's.
bool NotificationAreaPresent() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Atom selection = gdk_x11_atom_to_xatom_for_display(display, TraySelection());
  return XGetSelectionOwner(xdisplay, selection) != None;
}

// The pixels loaded for an image that is not a theme icon; the panel scales
// them to its own icon size.
constexpr int kImageSize = 32;

bool IsThemeIconName(const std::string& source) {
  return !source.empty() && source[0] != '/' && source.rfind("res:", 0) != 0;
}

class StatusIconPeer;
// The newest icon shown over XEmbed, for the test hooks.
StatusIconPeer* newest_status_icon = nullptr;

class StatusIconPeer : public TrayIconPeer {
 public:
  explicit StatusIconPeer(TrayIcon& icon) : icon_(icon) {
    status_ = gtk_status_icon_new();
    Update();
    g_signal_connect(status_, "button-press-event", G_CALLBACK(OnPress), this);
    g_signal_connect(status_, "button-release-event", G_CALLBACK(OnRelease), this);
    gtk_status_icon_set_visible(status_, TRUE);
    newest_status_icon = this;
  }
  ~StatusIconPeer() override {
    if (newest_status_icon == this) newest_status_icon = nullptr;
    g_signal_handlers_disconnect_by_data(status_, this);
    gtk_status_icon_set_visible(status_, FALSE);
    g_object_unref(status_);
  }

  void Update() override {
    // A theme icon is named, so that the icon scales with the panel; the
    // program's own "res:" images and files are handed over as pixels (a
    // "res:" source named as an icon would leave the docked icon blank).
    const std::string& source = icon_.icon();
    GdkPixbuf* pixbuf = IsThemeIconName(source) ? nullptr : LoadImageSource(source, kImageSize);
    if (pixbuf != nullptr) {
      gtk_status_icon_set_from_pixbuf(status_, pixbuf);
      g_object_unref(pixbuf);
    } else {
      gtk_status_icon_set_from_icon_name(status_, source.c_str());
    }
    gtk_status_icon_set_tooltip_text(status_, icon_.tip().c_str());
  }

  GtkStatusIcon* status() const { return status_; }

 private:
  static gboolean OnPress(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    if (event->type == GDK_2BUTTON_PRESS && event->button == 1) static_cast<StatusIconPeer*>(data)->icon_.UserDoubleClick();
    return FALSE;
  }
  static gboolean OnRelease(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    if (event->button == 3) static_cast<StatusIconPeer*>(data)->icon_.UserRightButtonUp();
    return FALSE;
  }

  TrayIcon& icon_;
  GtkStatusIcon* status_ = nullptr;
};

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

std::unique_ptr<TrayIconPeer> MakeTrayIconPeer(TrayIcon& icon) {
  if (auto peer = MakeStatusNotifierPeer(icon)) return peer;
  if (!NotificationAreaPresent()) return nullptr;
  return std::make_unique<StatusIconPeer>(icon);
}

bool NewestTrayIconDockedForTest() {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return newest_status_icon != nullptr && gtk_status_icon_is_embedded(newest_status_icon->status());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

bool NewestTrayIconHasImageForTest() {
  if (newest_status_icon == nullptr) return false;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* status = newest_status_icon->status();
  switch (gtk_status_icon_get_storage_type(status)) {
    case GTK_IMAGE_PIXBUF:
      return gtk_status_icon_get_pixbuf(status) != nullptr;
    case GTK_IMAGE_ICON_NAME: {
      const gchar* name = gtk_status_icon_get_icon_name(status);
      return name != nullptr && gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name);
    }
    default:
      return false;
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
}

bool ClickNewestTrayIconOnScreenForTest(int button, bool twice) {
  if (newest_status_icon == nullptr) return false;
  GdkRectangle area{};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (!gtk_status_icon_get_geometry(newest_status_icon->status(), nullptr, &area, nullptr)) return false;
  G_GNUC_END_IGNORE_DEPRECATIONS
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  // The display server's own input, as from the mouse, at the docked icon.
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  XTestFakeMotionEvent(xdisplay, -1, area.x + area.width / 2, area.y + area.height / 2, CurrentTime);
  for (int i = 0; i < (twice ? 2 : 1); ++i) {
    XTestFakeButtonEvent(xdisplay, static_cast<unsigned>(button), True, CurrentTime);
    XTestFakeButtonEvent(xdisplay, static_cast<unsigned>(button), False, CurrentTime);
  }
  XFlush(xdisplay);
  return true;
}

void ClaimNotificationAreaForTest(bool claim) {
  static GtkWidget* owner = nullptr;
  if (owner == nullptr) {
    owner = gtk_invisible_new();
    gtk_widget_realize(owner);
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_selection_owner_set(claim ? gtk_widget_get_window(owner) : nullptr, TraySelection(), GDK_CURRENT_TIME, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace platform::ui::gtk
