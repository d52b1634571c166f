// The notification-area icon on GTK: a StatusNotifierItem on the session
// bus where a panel hosts those (status_notifier_gtk.cpp), else
// GtkStatusIcon, which docks into a notification area over the XEmbed
// system-tray protocol. Whether there is
// one is asked of the X server (an owner of the _NET_SYSTEM_TRAY_S<n>
// selection), so adding fails at once without one. GtkStatusIcon is
// deprecated in GTK 3 but is its only tray facility without further
// libraries.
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

bool NotificationAreaPresent() {
  return gdk_screen_get_default() != nullptr && gdk_selection_owner_get(TraySelection()) != nullptr;
}

class StatusIconPeer : public TrayIconPeer {
 public:
  explicit StatusIconPeer(TrayIcon& icon) : icon_(icon) {
    status_ = gtk_status_icon_new();
    Update();
    g_signal_connect(status_, "button-press-event", G_CALLBACK(OnPress), this);
    g_signal_connect(status_, "button-release-event", G_CALLBACK(OnRelease), this);
    gtk_status_icon_set_visible(status_, TRUE);
  }
  ~StatusIconPeer() override {
    g_signal_handlers_disconnect_by_data(status_, this);
    gtk_status_icon_set_visible(status_, FALSE);
    g_object_unref(status_);
  }

  void Update() override {
    const std::string& source = icon_.icon();
    if (!source.empty() && source[0] == '/') {
      gtk_status_icon_set_from_file(status_, source.c_str());
    } else {
      gtk_status_icon_set_from_icon_name(status_, source.c_str());
    }
    gtk_status_icon_set_tooltip_text(status_, icon_.tip().c_str());
  }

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
