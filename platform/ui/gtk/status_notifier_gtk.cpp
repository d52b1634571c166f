// The notification-area icon over the StatusNotifierItem D-Bus protocol, for
// desktops whose panel hosts items on the session bus (and Wayland sessions,
// which have no XEmbed tray). Each icon has a connection of its own to the
// session bus, owns the name org.kde.StatusNotifierItem-<pid>-<n> there,
// exports the item at /StatusNotifierItem and registers that name with the
// org.kde.StatusNotifierWatcher; closing the connection takes the icon away
// (the watcher sees the name go). The protocol has no double click: the
// host's activation (a single left click on most panels) is reported as the
// left double click, its context-menu request as the right button release at
// the position the host gives.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <string>

#include "platform/ui/gtk/gtk_internal.h"
#include "platform/ui/tray_icon.h"

namespace platform::ui::gtk {

// A session bus is used only where one is set up (its address in the
// environment or the per-user socket), never started on demand.
bool SessionBusConfigured() {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  gchar* socket = g_build_filename(g_get_user_runtime_dir(), "bus", nullptr);
  const bool present = g_file_test(socket, G_FILE_TEST_EXISTS);
  g_free(socket);
  return present;
}

// A new connection to the session bus, or null.
GDBusConnection* ConnectSessionBus() {
  if (!SessionBusConfigured()) return nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
  return bus;
}

namespace {

constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kItemInterface[] = "org.kde.StatusNotifierItem";
// Calls to the bus and the watcher answer at once when they answer at all.
constexpr int kCallTimeoutMs = 2000;
// The size of the pixmap sent for an image that is not a theme icon.
constexpr int kPixmapSize = 32;

constexpr char kItemXml[] =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconPixmap' type='a(iiay)' access='read'/>"
    "<property name='ToolTip' type='(sa(iiay)ss)' access='read'/>"
    "<property name='ItemIsMenu' type='b' access='read'/>"
    "<method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg name='x' type='i' direction='in'/>"
    "<arg name='y' type='i' direction='in'/></method>"
    "<method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>"
    "<method name='Scroll'><arg name='delta' type='i' direction='in'/>"
    "<arg name='orientation' type='s' direction='in'/></method>"
    "<signal name='NewTitle'/><signal name='NewIcon'/><signal name='NewToolTip'/>"
    "<signal name='NewStatus'><arg name='status' type='s'/></signal>"
    "</interface></node>";

GDBusInterfaceInfo* ItemInterfaceInfo() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node->interfaces[0];
}

// A synchronous call; its reply (to unref), or null on any failure.
GVariant* Call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* args, const char* reply_type) {
  return g_dbus_connection_call_sync(bus, name, path, interface, method, args, G_VARIANT_TYPE(reply_type),
                                     G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
}

// A watcher runs and a host (a panel) has told it that it shows items.
bool HostRegistered(GDBusConnection* bus) {
  GVariant* reply = Call(bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), "(v)");
  if (reply == nullptr) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return registered;
}

bool OwnName(GDBusConnection* bus, const std::string& name) {
  constexpr guint32 kDoNotQueue = 4;
  constexpr guint32 kPrimaryOwner = 1;
  GVariant* reply = Call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), "(u)");
  if (reply == nullptr) return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == kPrimaryOwner;
}

// An image as the protocol's pixmaps: ARGB32 in network byte order.
GVariant* PixmapOf(const std::string& source) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  GdkPixbuf* loaded = LoadImageSource(source, kPixmapSize);
  GdkPixbuf* pixbuf = loaded != nullptr && !gdk_pixbuf_get_has_alpha(loaded)
                          ? gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0)
                          : (loaded != nullptr ? GDK_PIXBUF(g_object_ref(loaded)) : nullptr);
  if (pixbuf != nullptr && gdk_pixbuf_get_n_channels(pixbuf) == 4) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* rgba = gdk_pixbuf_read_pixels(pixbuf);
    std::string argb;
    argb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const guchar* p = rgba + y * stride + x * 4;
        argb += {static_cast<char>(p[3]), static_cast<char>(p[0]), static_cast<char>(p[1]), static_cast<char>(p[2])};
      }
    }
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", width, height, bytes);
  }
  if (pixbuf != nullptr) g_object_unref(pixbuf);
  if (loaded != nullptr) g_object_unref(loaded);
  return g_variant_builder_end(&pixmaps);
}

bool IsThemeIcon(const std::string& source) { return source.rfind("res:", 0) != 0 && source.rfind('/', 0) != 0; }

class StatusNotifierPeer : public TrayIconPeer {
 public:
  StatusNotifierPeer(TrayIcon& icon, GDBusConnection* bus) : icon_(icon), bus_(bus) {}

  ~StatusNotifierPeer() override {
    if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
    // Closing drops the name: the watcher and the hosts take the item away.
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  // Exports the item, owns its name and registers it with the watcher.
  bool Start() {
    static const GDBusInterfaceVTable kVTable = {OnMethod, OnGetProperty, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, kItemPath, ItemInterfaceInfo(), &kVTable, this, nullptr,
                                                      nullptr);
    if (registration_ == 0) return false;
    static int count = 0;
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    if (!OwnName(bus_, name)) return false;
    GVariant* reply = Call(bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", name.c_str()), "()");
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
  }

  void Update() override {
    for (const char* signal : {"NewIcon", "NewToolTip", "NewTitle"}) {
      g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
    }
  }

 private:
  static void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierPeer*>(data);
    const std::string name = method;
    gint32 x = 0;
    gint32 y = 0;
    if (name != "Scroll") g_variant_get(args, "(ii)", &x, &y);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Reported after the reply: the owner may take the icon away at once.
    if (name == "Activate") {
      self->icon_.UserDoubleClick();
    } else if (name == "ContextMenu") {
      self->icon_.UserRightButtonUp(Point{x, y});
    }
  }

  static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                 GError** error, gpointer data) {
    auto* self = static_cast<StatusNotifierPeer*>(data);
    const std::string name = property;
    const std::string& source = self->icon_.icon();
    const std::string& tip = self->icon_.tip();
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(g_get_prgname() != nullptr ? g_get_prgname() : "program");
    if (name == "Title") return g_variant_new_string(tip.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "IconName") return g_variant_new_string(IsThemeIcon(source) ? source.c_str() : "");
    if (name == "IconPixmap") {
      if (IsThemeIcon(source)) return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
      return PixmapOf(source);
    }
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           tip.c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  TrayIcon& icon_;
  GDBusConnection* bus_;
  guint registration_ = 0;
};

}  // namespace

std::unique_ptr<TrayIconPeer> MakeStatusNotifierPeer(TrayIcon& icon) {
  GDBusConnection* bus = ConnectSessionBus();
  if (bus == nullptr) return nullptr;
  if (!HostRegistered(bus)) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return nullptr;
  }
  auto peer = std::make_unique<StatusNotifierPeer>(icon, bus);
  if (!peer->Start()) return nullptr;
  return peer;
}

}  // namespace platform::ui::gtk
