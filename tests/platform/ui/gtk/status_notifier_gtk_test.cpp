// The notification-area icon over the StatusNotifierItem protocol, against
// a fake watcher on a private session bus (GTestDBus starts a dbus-daemon
// of its own), under Xvfb, which has no XEmbed tray. The watcher runs on a
// thread of its own, because the item answers on the UI thread while the
// toolkit waits for the watcher's answers; the test plays the panel (the
// host) through a connection of its own with asynchronous calls.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/drawing.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/tray_icon.h"
#include "tests/support/fake_session_manager.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

// Plays the desktop's side of the notification area around one TrayIcon. FakeWatcher serves the
// watcher's bus name on its own thread and main context; its callbacks record what they hear under
// a mutex, and the test thread reads copies. The fixture starts the private bus, then the UI, then
// the host's connection, through which HostCall questions and activates the item while this
// thread's loop runs to answer. What the host does to the icon comes back as messages to the owner
// window, which records them for the test to compare.
constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
// GDBus checks incoming calls against this description, so OnMethod can unpack one string without
// looking at the method's name or the argument's type.
constexpr char kWatcherXml[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "</interface></node>";

// A watcher with a registered host: records the items that register, the
// signals they send and the names that leave the bus.
class FakeWatcher {
 public:
  FakeWatcher() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    // On return the object is registered and the signals are subscribed to, but the name may not
    // be owned yet; owns_name() tells when it is.
    ready_.wait(lock, [this] { return started_; });
  }
  ~FakeWatcher() {
    // The quit is queued on the watcher's context instead of being called here. The thread reports
    // itself started before it enters its loop, and a direct quit that came in between would be
    // lost.
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    // Run uses the loop and the context up to its last line, so both are released after the join.
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  bool owns_name() {
    std::lock_guard lock(mutex_);
    return owns_name_;
  }
  std::vector<std::string> items() {
    std::lock_guard lock(mutex_);
    return items_;
  }
  std::vector<std::string> signals() {
    std::lock_guard lock(mutex_);
    return signals_;
  }
  // Names that lost their owner. The bus reports the unique names of closed connections too, so
  // look for a name in the list instead of comparing the whole list.
  std::vector<std::string> gone() {
    std::lock_guard lock(mutex_);
    return gone_;
  }

 private:
  void Run() {
    // GDBus delivers callbacks in the context that is the thread's default when they are set up.
    // Without this line, before the registrations below, they would go to the default context and
    // not to this thread's loop.
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = rlx_test::ConnectPrivateBus();
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable kVTable = {OnMethod, OnGetProperty, nullptr, {}};
    const guint object = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0],
                                                           &kVTable, this, nullptr, nullptr);
    // Owning the name is asynchronous: the callback runs once the loop below turns, thus after
    // started_ is set.
    const guint ownership = g_bus_own_name_on_connection(
        bus, kWatcher, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          auto* watcher = static_cast<FakeWatcher*>(self);
          std::lock_guard lock(watcher->mutex_);
          watcher->owns_name_ = true;
        },
        nullptr, this, nullptr);
    // No sender and no signal name are given, so whatever signal an item sends from this path is
    // recorded, in order of arrival.
    const guint item_signals = g_dbus_connection_signal_subscribe(
        bus, nullptr, "org.kde.StatusNotifierItem", nullptr, "/StatusNotifierItem", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant*, gpointer self) {
          auto* watcher = static_cast<FakeWatcher*>(self);
          std::lock_guard lock(watcher->mutex_);
          watcher->signals_.emplace_back(signal);
        },
        this, nullptr);
    const guint owners = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* args, gpointer self) {
          const gchar* name = nullptr;
          const gchar* old_owner = nullptr;
          const gchar* new_owner = nullptr;
          g_variant_get(args, "(&s&s&s)", &name, &old_owner, &new_owner);
          // An empty new owner means that the name left the bus; a name newly taken or handed over
          // is skipped.
          if (*new_owner != '\0') return;
          auto* watcher = static_cast<FakeWatcher*>(self);
          std::lock_guard lock(watcher->mutex_);
          watcher->gone_.emplace_back(name);
        },
        this, nullptr);
    {
      // Set under the mutex, so the constructor cannot miss the notification between testing the
      // flag and going to sleep.
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    ready_.notify_all();
    g_main_loop_run(loop_);
    // Reached after the destructor's quit: the registrations are undone in reverse order while the
    // connection is still open.
    g_dbus_connection_signal_unsubscribe(bus, owners);
    g_dbus_connection_signal_unsubscribe(bus, item_signals);
    g_bus_unown_name(ownership);
    g_dbus_connection_unregister_object(bus, object);
    g_dbus_node_info_unref(node);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context_);
  }

  static void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* args,
                       GDBusMethodInvocation* invocation, gpointer self) {
    auto* watcher = static_cast<FakeWatcher*>(self);
    const gchar* service = nullptr;
    g_variant_get(args, "(&s)", &service);
    {
      std::lock_guard lock(watcher->mutex_);
      // Recorded before the reply is sent, so an item whose registration has been answered is
      // already in items().
      watcher->items_.emplace_back(service);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                                 gpointer) {
    return g_variant_new_boolean(TRUE);
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  // Guards the flags and the lists below, which the watcher's thread writes and the test's thread
  // reads.
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  bool owns_name_ = false;
  std::vector<std::string> items_;
  std::vector<std::string> signals_;
  std::vector<std::string> gone_;
};

constexpr MessageId kTrayNotify = kWmUser + 1;

class Owner : public Dialog {
 public:
  Owner() : Dialog(DialogTemplate{}) {}
  struct Seen {
    LParam mouse;
    Point pointer;
  };
  std::vector<Seen> seen;
  LResult WindowProc(Message& message) override {
    // The pointer is read while the message is being handled, since the position that came with
    // the request is what the test compares.
    if (message.id == kTrayNotify) seen.push_back({message.lparam, GetCursorPos()});
    return Dialog::WindowProc(message);
  }
};

class StatusNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The toolkit's accessibility bridge stays off the private bus.
    setenv("NO_AT_BRIDGE", "1", 1);
    // GTestDBus takes DISPLAY away (against autolaunched buses); the
    // toolkit needs it back.
    const char* display = std::getenv("DISPLAY");
    // Copied into a string because the environment changes below may invalidate what getenv
    // returned.
    const std::string saved = display != nullptr ? display : "";
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    // Comes after the bus is up, so the toolkit finds the private one. A skip here leaves host_
    // null, and TearDown still runs, hence its check.
    if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
    host_ = rlx_test::ConnectPrivateBus();
    ASSERT_NE(host_, nullptr);
    ASSERT_TRUE(owner_.Create());
  }
  void TearDown() override {
    // The icon goes while its window and the UI still exist, and the bus goes down after the
    // connections to it.
    icon_.Remove();
    owner_.DestroyWindow();
    ShutdownUi();
    if (host_ != nullptr) {
      g_dbus_connection_close_sync(host_, nullptr, nullptr);
      g_object_unref(host_);
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  // What the host does: a call to the item (or a property read), answered
  // while the toolkit's loop runs.
  GVariant* HostCall(const std::string& item, const char* interface, const char* method, GVariant* args) {
    struct Pending {
      bool done = false;
      GVariant* reply = nullptr;
    } pending;
    // A synchronous call would block this thread, on which the item has to answer, until the 5000
    // ms ran out.
    g_dbus_connection_call(
        host_, item.c_str(), "/StatusNotifierItem", interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          // A failed call yields a null reply but still counts as done, so callers test for null;
          // a reply that is not null is theirs to unref.
          p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          p->done = true;
        },
        &pending);
    EXPECT_TRUE(RunLoopForTest([&] { return pending.done; }, 1000)) << method;
    return pending.reply;
  }
  std::string StringProperty(const std::string& item, const char* property) {
    GVariant* reply = HostCall(item, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
    // Keeps a failed call apart from a property that is really empty, as IconName is once an image
    // file is shown.
    if (reply == nullptr) return "<no reply>";
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      text = g_variant_get_string(value, nullptr);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
      const gchar* title = nullptr;
      // Index 2 is the title, after the icon name and the pixmaps. The pointer borrows from value,
      // so the text is copied before value is released.
      g_variant_get_child(value, 2, "&s", &title);
      text = title;
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
  }

  GTestDBus* bus_ = nullptr;
  GDBusConnection* host_ = nullptr;
  Owner owner_;
  TrayIcon icon_;
};

TEST_F(StatusNotifierTest, RegistersWithTheWatcherAndReportsActivationAndContextMenu) {
  // Neither a watcher nor an XEmbed tray: adding fails, so the owner retries.
  EXPECT_FALSE(icon_.Add(owner_.hwnd(), 100, kTrayNotify, "security-high", "running..."));

  FakeWatcher watcher;
  ASSERT_TRUE(RunLoopForTest([&] { return watcher.owns_name(); }, 1000));
  ASSERT_TRUE(icon_.Add(owner_.hwnd(), 100, kTrayNotify, "security-high", "running..."));
  ASSERT_EQ(watcher.items().size(), 1u);
  const std::string item = watcher.items()[0];
  // rfind from position 0 is a test for a prefix: for process 4711 the name has to begin with
  // "org.kde.StatusNotifierItem-4711-"; what follows is left open.
  EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u) << item;
  EXPECT_EQ(StringProperty(item, "Category"), "ApplicationStatus");
  EXPECT_EQ(StringProperty(item, "Status"), "Active");
  EXPECT_EQ(StringProperty(item, "IconName"), "security-high");
  EXPECT_EQ(StringProperty(item, "ToolTip"), "running...");

  ASSERT_TRUE(icon_.Modify("security-low", "3 connections blocked"));
  ASSERT_TRUE(RunLoopForTest(
      [&] {
        // One copy serves both counts. Each has to be exactly 1, so a signal sent twice fails the
        // wait as a missing one does.
        const auto signals = watcher.signals();
        return std::count(signals.begin(), signals.end(), "NewToolTip") == 1 &&
               std::count(signals.begin(), signals.end(), "NewIcon") == 1;
      },
      1000));
  EXPECT_EQ(StringProperty(item, "ToolTip"), "3 connections blocked");
  EXPECT_EQ(StringProperty(item, "IconName"), "security-low");

  // An image file goes as a pixmap: ARGB in network byte order.
  Bitmap red(32, 32);
  DrawingContext(red).FillRect(Rect{0, 0, 32, 32}, Rgb(255, 0, 0));
  const std::string png = ::testing::TempDir() + "/tray_red.png";
  ASSERT_TRUE(red.SavePng(png));
  ASSERT_TRUE(icon_.Modify(png, "3 connections blocked"));
  EXPECT_EQ(StringProperty(item, "IconName"), "");
  GVariant* pixmaps = HostCall(item, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", "IconPixmap"));
  ASSERT_NE(pixmaps, nullptr);
  GVariant* value = nullptr;
  g_variant_get(pixmaps, "(v)", &value);
  ASSERT_EQ(g_variant_n_children(value), 1u);
  gint32 width = 0;
  gint32 height = 0;
  GVariant* bytes = nullptr;
  // "@ay" gives a reference of its own to the byte array, released below; argb points into that
  // array and must not be used afterwards.
  g_variant_get_child(value, 0, "(ii@ay)", &width, &height, &bytes);
  gsize size = 0;
  const auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &size, 1));
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  ASSERT_EQ(size, 32u * 32u * 4u);
  // Opaque red is alpha 255, red 255, green 0, blue 0. In little-endian order the same pixel would
  // read 0, 0, 255, 255.
  EXPECT_EQ((std::vector<int>{argb[0], argb[1], argb[2], argb[3]}), (std::vector<int>{255, 255, 0, 0}));
  g_variant_unref(bytes);
  g_variant_unref(value);
  g_variant_unref(pixmaps);

  // The host's activation is the double click; its context-menu request the
  // right button release, with the host's position as the pointer's.
  GVariant* reply = HostCall(item, "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 10));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // The position differs from the 10, 10 of the activation, so a stale pointer would show.
  reply = HostCall(item, "org.kde.StatusNotifierItem", "ContextMenu", g_variant_new("(ii)", 1210, 1000));
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  ASSERT_TRUE(RunLoopForTest([&] { return owner_.seen.size() == 2; }, 1000));
  EXPECT_EQ(owner_.seen[0].mouse, kWmLButtonDblClk);
  EXPECT_EQ(owner_.seen[1].mouse, kWmRButtonUp);
  EXPECT_EQ(owner_.seen[1].pointer, (Point{1210, 1000}));

  // Removing takes the item's name off the bus.
  ASSERT_TRUE(icon_.Remove());
  ASSERT_TRUE(RunLoopForTest(
      [&] {
        // begin() and end() have to come from the same copy; two calls of gone() would give
        // iterators of two different vectors.
        const auto gone = watcher.gone();
        return std::find(gone.begin(), gone.end(), item) != gone.end();
      },
      1000));
}

}  // namespace
}  // namespace platform::ui
