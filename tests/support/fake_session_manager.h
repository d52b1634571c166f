// A fake desktop session manager (org.gnome.SessionManager) on the
// private session bus of a test (GTestDBus): it hands out one client
// object, records what its client says, and sends the client's signals on
// request. It runs on a thread of its own, so the program's side can answer
// in the loop of the test's thread.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rlx_test {

// A new connection of its own to the session bus that DBUS_SESSION_BUS_ADDRESS
// names (a test's private bus), not GIO's shared one, which GTestDBus would
// wait on at the end. Owned by the caller; null when the bus cannot be
// reached.
GDBusConnection* ConnectPrivateBus();

// The object path of the one client.
inline constexpr char kSessionClientPath[] = "/org/gnome/SessionManager/Client1";

class FakeSessionManager {
 public:
  // Owns the manager's name on the bus of DBUS_SESSION_BUS_ADDRESS before
  // it returns.
  FakeSessionManager();
  ~FakeSessionManager();
  FakeSessionManager(const FakeSessionManager&) = delete;
  FakeSessionManager& operator=(const FakeSessionManager&) = delete;

  // Sends the client object's signal `name` (QueryEndSession, EndSession
  // with flags 0; CancelEndSession, Stop). Any thread.
  void Emit(const std::string& name);

  // {app id, start-up id} of the last RegisterClient; empty before.
  std::vector<std::string> registered();
  // The EndSessionResponse calls: "ok" or "not ok", then the reason.
  std::vector<std::string> responses();
  // The client paths given to UnregisterClient.
  std::vector<std::string> unregistered();

 private:
  void Run();
  static void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* args, GDBusMethodInvocation* invocation, gpointer self);

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool owns_name_ = false;
  std::vector<std::string> registered_;
  std::vector<std::string> responses_;
  std::vector<std::string> unregistered_;
};

}  // namespace rlx_test
