// A main window for the application object's tests: a hidden dialog that
// does what the main dialog's initialisation does for the engines (the
// engine link, the host-name refresh), notes what it finds of the start-up
// when it is created, counts WM_RLX_SHOWAPP, ends the loop on
// WM_RLX_ENDSESSION as Exit would, and runs the test's script inside the
// message loop (by default: end the loop).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/app/firewall_app.h"
#include "console/app/main_window.h"
#include "platform/ui/dialog.h"

namespace rlx_test {

struct StartupSeen {
  bool created = false;
  bool splash_shown = false;
  bool crash_handlers = false;
  bool logs_table_set = false;
  bool daily_log_open = false;
  bool stats_sink = false;
  int max_num = 0;
  int connect_result = -1;
  int show_requests = 0;
  int end_session_requests = 0;
};

class FakeMainWindow : public CMainWindow {
 public:
  // `fail`: CreateMainWindow fails. `in_loop`: runs once the loop runs;
  // default: PostQuitMessage.
  FakeMainWindow(CFirewallApp& app, StartupSeen& seen, bool fail, std::function<void()> in_loop);
  ~FakeMainWindow() override;

  bool CreateMainWindow() override;
  platform::ui::Hwnd MainWindowHandle() const override;
  void DestroyMainWindow() override;

 private:
  class Window;
  CFirewallApp& app_;
  StartupSeen& seen_;
  bool fail_;
  std::function<void()> in_loop_;
  std::unique_ptr<Window> window_;
};

// The factory of a FakeMainWindow for InitInstance.
MainWindowFactory FakeMainFactory(StartupSeen& seen, bool fail = false, std::function<void()> in_loop = {});

// The number of threads of this process named `name`.
int ThreadsNamed(const std::string& name);

}  // namespace rlx_test
