/*
 * Records the state of the console's start-up at the moment the application object asks for its
 * main window. The factory hands one StartupSeen by reference to the window object, which passes
 * it on to the hidden dialog, so the test's record must outlive both. CreateMainWindow fills the
 * record first, then creates the dialog, connects the engine with its handle and posts the test's
 * script to it. The script therefore runs only once messages are being dispatched.
 */
#include "tests/console/app/fake_main_window.h"

#include <filesystem>
#include <fstream>
#include <new>

#include "console/app/splash_window.h"
#include "core/engine/engine_link.h"
#include "core/monitor/host_name_refresh.h"
#include "core/stats/daily_log.h"
#include "core/stats/logs_connections.h"
#include "core/stats/stats_sink.h"
#include "platform/ui/message_queue.h"

namespace rlx_test {

class FakeMainWindow::Window : public platform::ui::Dialog {
 public:
  explicit Window(StartupSeen& seen) : Dialog(Template()), seen_(seen) {}
  platform::ui::LResult WindowProc(platform::ui::Message& message) override {
    if (message.id == WM_RLX_SHOWAPP) {
      ++seen_.show_requests;
      return 1;
    }
    if (message.id == WM_RLX_ENDSESSION) {
      ++seen_.end_session_requests;
      platform::ui::PostQuitMessage(0);
      return 1;
    }
    return Dialog::WindowProc(message);
  }

 private:
  static platform::ui::DialogTemplate Template() {
    platform::ui::DialogTemplate t;
    t.id = 118;
    t.title = "Fake main window";
    t.cx = 100;
    t.cy = 50;
    return t;
  }
  StartupSeen& seen_;
};

FakeMainWindow::FakeMainWindow(CFirewallApp& app, StartupSeen& seen, bool fail, std::function<void()> in_loop)
    : app_(app), seen_(seen), fail_(fail), in_loop_(std::move(in_loop)) {}

FakeMainWindow::~FakeMainWindow() = default;

bool FakeMainWindow::CreateMainWindow() {
  // Noted ahead of the failure exit, so a test that asks for a failed creation can still tell that
  // start-up got this far.
  seen_.created = true;
  seen_.splash_shown = CSplashBitmapWnd::instance() != nullptr;
  seen_.crash_handlers = std::get_new_handler() != nullptr;
  seen_.logs_table_set = LogsConnectionTable() == &app_.ConnectionTable;
  seen_.daily_log_open = DailyLogOpen();
  // The cast is made on a pointer, so a sink of another type gives null, and false here, instead
  // of throwing.
  seen_.stats_sink = dynamic_cast<CStatsSink*>(&CurrentMonitorSink()) != nullptr;
  seen_.max_num = app_.m_prompt.max_num();
  if (fail_) return false;
  window_ = std::make_unique<Window>(seen_);
  if (!window_->Create()) return false;
  EngineLinkSetup setup;
  setup.main_window = window_->hwnd();
  setup.connections = &app_.ConnectionTable;
  // The result is only recorded: a failed connection does not fail the creation, and the test
  // judges the value. It stays -1 when creation ended earlier.
  seen_.connect_result = ConnectEngine(setup);
  StartHostNameRefresh(ConfigNotify{});
  std::function<void()> script = in_loop_ ? in_loop_ : [] { platform::ui::PostQuitMessage(0); };
  platform::ui::PostTask(window_->hwnd(), script);
  return true;
}

platform::ui::Hwnd FakeMainWindow::MainWindowHandle() const {
  return window_ ? window_->hwnd() : platform::ui::kNoWindow;
}

void FakeMainWindow::DestroyMainWindow() {
  // There is no dialog when creation was told to fail, so this must accept an empty pointer.
  if (window_) window_->DestroyWindow();
}

MainWindowFactory FakeMainFactory(StartupSeen& seen, bool fail, std::function<void()> in_loop) {
  return [&seen, fail, in_loop](CFirewallApp& app, CExternalDispatch&) -> std::unique_ptr<CMainWindow> {
    return std::make_unique<FakeMainWindow>(app, seen, fail, in_loop);
  };
}

int ThreadsNamed(const std::string& name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // A thread may end between the listing and this read; the line then stays empty and matches no
    // real name. Linux keeps at most 15 characters of a thread's name, so a longer `name` would
    // never be counted.
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) ++count;
  }
  return count;
}

}  // namespace rlx_test
