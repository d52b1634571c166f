// The end of the desktop session over the session manager's D-Bus
// interface: RegisterClient on org.gnome.SessionManager gives a client
// object, whose ClientPrivate signals announce the end (QueryEndSession,
// EndSession, CancelEndSession, Stop) and which takes the answers
// (EndSessionResponse). The connection is a connection of its own, so
// closing it (the program's end) also tells the manager that the client
// has gone.
#include <gio/gio.h>

#include <string>

#include "platform/ui/gtk/gtk_internal.h"
#include "platform/ui/session_end.h"

namespace platform::ui {
namespace {

constexpr char kManagerName[] = "org.gnome.SessionManager";
constexpr char kManagerPath[] = "/org/gnome/SessionManager";
constexpr char kClientInterface[] = "org.gnome.SessionManager.ClientPrivate";
// The manager answers at once when it runs at all.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

struct SessionEndWatch::State {
  GDBusConnection* bus = nullptr;
  std::string client_path;
  guint subscription = 0;
  std::function<void()> on_end;
  bool ended = false;

  // Ready to end: the manager goes on without waiting for this program.
  void Respond() {
    g_dbus_connection_call(bus, kManagerName, client_path.c_str(), kClientInterface, "EndSessionResponse",
                           g_variant_new("(bs)", TRUE, ""), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           nullptr, nullptr, nullptr);
  }

  static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                       GVariant*, gpointer data) {
    auto* state = static_cast<State*>(data);
    const std::string name = signal;
    if (name == "QueryEndSession") {
      state->Respond();
    } else if (name == "EndSession" || name == "Stop") {
      if (name == "EndSession") state->Respond();
      if (state->ended) return;
      state->ended = true;
      // The program's exit may outlast this call; it runs from the loop.
      state->on_end();
    }
  }
};

SessionEndWatch::SessionEndWatch() = default;

SessionEndWatch::~SessionEndWatch() {
  if (!state_) return;
  g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
  g_dbus_connection_call(state_->bus, kManagerName, kManagerPath, kManagerName, "UnregisterClient",
                         g_variant_new("(o)", state_->client_path.c_str()), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  g_dbus_connection_flush_sync(state_->bus, nullptr, nullptr);
  g_dbus_connection_close_sync(state_->bus, nullptr, nullptr);
  g_object_unref(state_->bus);
}

bool SessionEndWatch::Start(const std::string& app_id, std::function<void()> on_end) {
  if (state_ || !on_end) return false;
  GDBusConnection* bus = gtk::ConnectSessionBus();
  if (bus == nullptr) return false;
  // The desktop's id for a program it started at log-on; the programs this
  // one starts must not present it again.
  const char* startup = g_getenv("DESKTOP_AUTOSTART_ID");
  const std::string startup_id = startup != nullptr ? startup : "";
  g_unsetenv("DESKTOP_AUTOSTART_ID");
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kManagerName, kManagerPath, kManagerName, "RegisterClient",
      g_variant_new("(ss)", app_id.c_str(), startup_id.c_str()), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return false;
  }
  auto state = std::make_unique<State>();
  state->bus = bus;
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  state->client_path = path;
  g_variant_unref(reply);
  state->on_end = std::move(on_end);
  state->subscription = g_dbus_connection_signal_subscribe(
      bus, kManagerName, kClientInterface, nullptr, state->client_path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, State::OnSignal, state.get(), nullptr);
  // The bus handles one connection's messages in order: once this call is
  // answered, the subscription's match rule is in place, and no signal the
  // manager sends from now on is missed.
  GVariant* synced = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                 G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (synced != nullptr) g_variant_unref(synced);
  state_ = std::move(state);
  return true;
}

}  // namespace platform::ui
