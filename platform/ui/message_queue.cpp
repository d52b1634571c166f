/*
 * Delivers window messages through a custom GLib source on the default main context, so one loop
 * serves them together with the context's other sources. PostMessage appends to a locked deque and
 * wakes the context; the source then pops one message per dispatch, looks up its window and calls
 * WindowProc with the lock released. SendMessage skips the queue and calls the procedure directly.
 * InitUi attaches the source, so posted messages are delivered only after it has run. The loops
 * share one atomic quit flag, which nested loops leave set so that the outer ones end too.
 */
#include "platform/ui/message_queue.h"

#include <glib.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/ui/backend.h"
#include "platform/ui/timers_internal.h"
#include "platform/ui/window.h"
#include "platform/ui/window_registry.h"

namespace platform::ui {
namespace {

struct TaskPayload : Payload {
  explicit TaskPayload(std::function<void()> t) : task(std::move(t)) {}
  std::function<void()> task;
};

// `lock` guards the message queue, the window table and the handle counter, which posting threads
// and the UI thread share.
struct QueueState {
  std::mutex lock;
  std::deque<Message> messages;
  std::map<Hwnd, Window*> windows;
  Hwnd next_handle = 0x10000;
  std::thread::id ui_thread;
  bool started = false;
  bool start_result = false;
  GSource* source = nullptr;
};

QueueState& State() {
  static QueueState* state = new QueueState;  // lives to process end: posts may race exit
  return *state;
}

std::atomic<bool> g_quit{false};
std::atomic<int> g_exit_code{0};

// Moves the front message out, so the caller owns its payload and can run a handler without
// holding the lock.
bool PopMessage(Message* out) {
  QueueState& s = State();
  std::lock_guard guard(s.lock);
  if (s.messages.empty()) return false;
  *out = std::move(s.messages.front());
  s.messages.pop_front();
  return true;
}

bool QueueNotEmpty() {
  QueueState& s = State();
  std::lock_guard guard(s.lock);
  return !s.messages.empty();
}

// A timeout of -1 sets no deadline for the poll; a post ends the wait through
// g_main_context_wakeup.
gboolean QueuePrepare(GSource*, gint* timeout) {
  *timeout = -1;
  return QueueNotEmpty();
}
gboolean QueueCheck(GSource*) { return QueueNotEmpty(); }

// One message per dispatch, so that a handler running a nested loop lets
// the following messages through in order.
gboolean QueueDispatch(GSource*, GSourceFunc, gpointer) {
  Message message;
  // Another handler's nested loop may have taken the message since the check; the source must stay
  // attached all the same.
  if (!PopMessage(&message)) return G_SOURCE_CONTINUE;
  Window* window = internal::LookupWindow(message.hwnd);
  if (window != nullptr) window->WindowProc(message);
  return G_SOURCE_CONTINUE;  // a dropped message frees its payload here
}

GSourceFuncs g_queue_funcs = {QueuePrepare, QueueCheck, QueueDispatch, nullptr, nullptr, nullptr};

}  // namespace

namespace internal {

Hwnd RegisterWindow(Window* window) {
  QueueState& s = State();
  std::lock_guard guard(s.lock);
  Hwnd hwnd = s.next_handle;
  // Handles only count up (0x10000, 0x10004, ...) and are not reused after UnregisterWindow, so a
  // late message cannot reach a newer window under an old handle.
  s.next_handle += 4;
  s.windows[hwnd] = window;
  return hwnd;
}

void UnregisterWindow(Hwnd hwnd) {
  QueueState& s = State();
  std::lock_guard guard(s.lock);
  s.windows.erase(hwnd);
}

Window* LookupWindow(Hwnd hwnd) {
  QueueState& s = State();
  std::lock_guard guard(s.lock);
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? nullptr : it->second;
}

std::vector<Hwnd> TopLevelWindows() {
  QueueState& s = State();
  std::lock_guard guard(s.lock);
  std::vector<Hwnd> top_level;
  for (const auto& [hwnd, window] : s.windows) {
    if (window->parent() == nullptr) top_level.push_back(hwnd);
  }
  return top_level;
}

}  // namespace internal

bool InitUi() {
  QueueState& s = State();
  // A failed start is remembered too: later calls answer false without another try until
  // ShutdownUi resets `started`.
  if (s.started) return s.start_result;
  s.ui_thread = std::this_thread::get_id();
  s.started = true;
  s.source = g_source_new(&g_queue_funcs, sizeof(GSource));
  // Handlers run modal loops and message boxes from inside a dispatch.
  g_source_set_can_recurse(s.source, TRUE);
  g_source_attach(s.source, nullptr);
  internal::StartTimers();
  s.start_result = CurrentBackend().Start();
  return s.start_result;
}

void ShutdownUi() {
  QueueState& s = State();
  if (!s.started) return;
  CurrentBackend().Stop();
  internal::StopTimers();
  // The messages are swapped out under the lock but destroyed after its release, since a payload's
  // destructor may run code that posts, and the mutex is not recursive.
  std::deque<Message> dropped;
  {
    std::lock_guard guard(s.lock);
    dropped.swap(s.messages);
  }
  dropped.clear();
  g_source_destroy(s.source);
  // Destroying detaches the source from the context; the reference from g_source_new is still held
  // and is given up here.
  g_source_unref(s.source);
  s.source = nullptr;
  s.started = false;
  // A quit request left set would end the first loop after the next InitUi at once.
  g_quit = false;
}

bool IsUiThread() {
  QueueState& s = State();
  return s.started && s.ui_thread == std::this_thread::get_id();
}

bool IsUiStarted() {
  QueueState& s = State();
  std::lock_guard guard(s.lock);
  return s.started && s.start_result;
}

bool PostMessage(Hwnd hwnd, MessageId id, WParam wparam, LParam lparam, std::unique_ptr<Payload> payload) {
  QueueState& s = State();
  {
    std::lock_guard guard(s.lock);
    // The window test and the push share one hold of the lock, so the window cannot be
    // unregistered between them.
    if (s.windows.find(hwnd) == s.windows.end()) return false;
    s.messages.push_back(Message{hwnd, id, wparam, lparam, std::move(payload)});
  }
  g_main_context_wakeup(nullptr);
  return true;
}

bool PostTask(Hwnd hwnd, std::function<void()> task) {
  return PostMessage(hwnd, kWmRunTask, 0, 0, std::make_unique<TaskPayload>(std::move(task)));
}

namespace internal {
// Runs the closure of a kWmRunTask message (Window::WindowProc's default).
void RunTaskPayload(Message& message) {
  if (auto* task = dynamic_cast<TaskPayload*>(message.payload.get()); task != nullptr && task->task) {
    // The closure runs from a local, so it does not depend on the payload staying alive during the
    // call.
    auto run = std::move(task->task);
    run();
  }
}
}  // namespace internal

LResult SendMessage(Hwnd hwnd, MessageId id, WParam wparam, LParam lparam) {
  Window* window = internal::LookupWindow(hwnd);
  if (window == nullptr) return 0;
  // Handled inside the caller's own call, this message overtakes those already posted to the same
  // window.
  Message message{hwnd, id, wparam, lparam, nullptr};
  return window->WindowProc(message);
}

void PostQuitMessage(int exit_code) {
  // The code is stored before the flag, so a loop that sees the flag reads the matching exit code.
  g_exit_code = exit_code;
  g_quit = true;
  g_main_context_wakeup(nullptr);
}

bool QuitRequested() { return g_quit.load(); }

int RunMessageLoop() {
  while (!g_quit) g_main_context_iteration(nullptr, TRUE);
  g_quit = false;
  return g_exit_code.load();
}

bool RunLoopUntil(const std::function<bool()>& done) {
  while (!g_quit) {
    // Asked before each iteration, so a condition that already holds does not block. A pending
    // quit is tested first and gives false without asking.
    if (done()) return true;
    g_main_context_iteration(nullptr, TRUE);
  }
  return false;
}

bool PumpPendingMessages() {
  // A non-blocking iteration answers whether it dispatched something, so the loop ends once
  // nothing is ready; handlers that keep posting keep it running.
  while (!g_quit && g_main_context_iteration(nullptr, FALSE)) {
  }
  return !g_quit;
}

bool RunLoopForTest(const std::function<bool()>& done, int max_iterations) {
  // A periodic wake-up keeps a blocking iteration from waiting forever when
  // nothing arrives; the bound is the number of iterations, not a time.
  guint wake = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool result = false;
  for (int i = 0; i < max_iterations && !g_quit; ++i) {
    if (done()) {
      result = true;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  // The last allowed iteration, or the one that brought a quit, may have fulfilled the condition,
  // so it is asked once more.
  if (!result) result = done();
  g_source_remove(wake);
  return result;
}

}  // namespace platform::ui
