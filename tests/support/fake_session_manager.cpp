/*
 * Answers the session manager's D-Bus calls from a private main context that a dedicated thread
 * iterates. The constructor starts the thread and waits for the bus name; the thread connects,
 * exports the manager and client objects and runs the loop until the destructor quits it. Method
 * calls arrive on that thread and leave their arguments under mutex_, from where the getters
 * return copies. Signals go the other way: Emit queues them for the loop's thread, so bus_ is used
 * on that thread alone.
 */
#include "tests/support/fake_session_manager.h"

#include <cstdlib>
#include <utility>

namespace rlx_test {
namespace {

constexpr char kManager[] = "org.gnome.SessionManager";
constexpr char kManagerXml[] =
    "<node><interface name='org.gnome.SessionManager'>"
    "<method name='RegisterClient'><arg name='app_id' type='s' direction='in'/>"
    "<arg name='startup_id' type='s' direction='in'/><arg name='client_id' type='o' "
    "direction='out'/></method>"
    "<method name='UnregisterClient'><arg name='client_id' type='o' direction='in'/></method>"
    "</interface></node>";
constexpr char kClientXml[] =
    "<node><interface name='org.gnome.SessionManager.ClientPrivate'>"
    "<method name='EndSessionResponse'><arg name='is_ok' type='b' direction='in'/>"
    "<arg name='reason' type='s' direction='in'/></method>"
    "<signal name='QueryEndSession'><arg name='flags' type='u'/></signal>"
    "<signal name='EndSession'><arg name='flags' type='u'/></signal>"
    "<signal name='CancelEndSession'/><signal name='Stop'/>"
    "</interface></node>";

}  // namespace

// A connection of its own to the private bus (not GIO's shared one, which
// GTestDBus would wait on at the end).
GDBusConnection* ConnectPrivateBus() {
  // The message-bus flag makes GIO say Hello to the daemon, which gives the connection the unique
  // name it needs before it can own a name or be called.
  return g_dbus_connection_new_for_address_sync(
      std::getenv("DBUS_SESSION_BUS_ADDRESS"),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

FakeSessionManager::FakeSessionManager() {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  thread_ = std::thread([this] { Run(); });
  std::unique_lock lock(mutex_);
  // The flag keeps the wait right even if the name is acquired before it starts. The loop's own
  // dispatch sets it, so the loop is surely running when the constructor returns; a quit sent
  // before g_main_loop_run would be lost.
  changed_.wait(lock, [this] { return owns_name_; });
}

FakeSessionManager::~FakeSessionManager() {
  // The running loop owns context_, so the lambda is queued and runs on the loop's thread, after
  // signals that Emit queued earlier.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  // Run still pops context_ after the loop ends, so the thread must be gone before the references
  // are dropped.
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void FakeSessionManager::Emit(const std::string& name) {
  // The caller's string may be gone when the loop gets to the request, so the request holds a
  // copy, which the lambda deletes after use.
  auto* request = new std::pair<FakeSessionManager*, std::string>(this, name);
  g_main_context_invoke(
      context_,
      [](gpointer data) -> gboolean {
        auto* emit = static_cast<std::pair<FakeSessionManager*, std::string>*>(data);
        // These two signals are declared with a "u" argument in kClientXml and get flags 0; the
        // others go out with no body.
        const bool with_flags = emit->second == "QueryEndSession" || emit->second == "EndSession";
        g_dbus_connection_emit_signal(emit->first->bus_, nullptr, kSessionClientPath,
                                      "org.gnome.SessionManager.ClientPrivate", emit->second.c_str(),
                                      with_flags ? g_variant_new("(u)", 0u) : nullptr, nullptr);
        delete emit;
        return G_SOURCE_REMOVE;
      },
      request);
}

std::vector<std::string> FakeSessionManager::registered() {
  std::lock_guard lock(mutex_);
  return registered_;
}

std::vector<std::string> FakeSessionManager::responses() {
  std::lock_guard lock(mutex_);
  return responses_;
}

std::vector<std::string> FakeSessionManager::unregistered() {
  std::lock_guard lock(mutex_);
  return unregistered_;
}

void FakeSessionManager::Run() {
  // GIO delivers method calls and name callbacks to the context that is the thread default at
  // registration, so this must come before the registrations below.
  g_main_context_push_thread_default(context_);
  bus_ = ConnectPrivateBus();
  GDBusNodeInfo* manager = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
  GDBusNodeInfo* client = g_dbus_node_info_new_for_xml(kClientXml, nullptr);
  static const GDBusInterfaceVTable kVTable = {OnMethod, nullptr, nullptr, {}};
  const guint manager_object = g_dbus_connection_register_object(
      bus_, "/org/gnome/SessionManager", manager->interfaces[0], &kVTable, this, nullptr, nullptr);
  const guint client_object = g_dbus_connection_register_object(
      bus_, kSessionClientPath, client->interfaces[0], &kVTable, this, nullptr, nullptr);
  const guint ownership = g_bus_own_name_on_connection(
      bus_, kManager, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) {
        auto* fake = static_cast<FakeSessionManager*>(self);
        {
          std::lock_guard lock(fake->mutex_);
          fake->owns_name_ = true;
        }
        fake->changed_.notify_all();
      },
      nullptr, this, nullptr);
  g_main_loop_run(loop_);
  // The setup is undone in reverse, the connection last, because the name and both objects live on
  // it.
  g_bus_unown_name(ownership);
  g_dbus_connection_unregister_object(bus_, client_object);
  g_dbus_connection_unregister_object(bus_, manager_object);
  g_dbus_node_info_unref(client);
  g_dbus_node_info_unref(manager);
  g_dbus_connection_close_sync(bus_, nullptr, nullptr);
  g_object_unref(bus_);
  g_main_context_pop_thread_default(context_);
}

// Serves both objects on the loop's thread. GIO has already checked the arguments against the
// interface XML, so the format strings below match. What is neither RegisterClient nor
// UnregisterClient can only be EndSessionResponse, the one other method declared.
void FakeSessionManager::OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar* method, GVariant* args, GDBusMethodInvocation* invocation,
                                  gpointer self) {
  auto* fake = static_cast<FakeSessionManager*>(self);
  const std::string name = method;
  std::lock_guard lock(fake->mutex_);
  if (name == "RegisterClient") {
    const gchar* app_id = nullptr;
    const gchar* startup_id = nullptr;
    g_variant_get(args, "(&s&s)", &app_id, &startup_id);
    // Assigned, not appended, so a second registration replaces the first. The pointers borrow
    // from args; the vector takes copies.
    fake->registered_ = {app_id, startup_id};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionClientPath));
    return;
  }
  if (name == "UnregisterClient") {
    const gchar* path = nullptr;
    g_variant_get(args, "(&o)", &path);
    fake->unregistered_.emplace_back(path);
  } else {
    gboolean ok = FALSE;
    const gchar* reason = nullptr;
    g_variant_get(args, "(b&s)", &ok, &reason);
    // No separator goes in between: FALSE with "busy" is recorded as "not okbusy".
    fake->responses_.push_back(std::string(ok ? "ok" : "not ok") + reason);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace rlx_test
