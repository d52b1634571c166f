// The console's main window on GTK with its real page, for a ui test that
// runs a window of the main window's (About, the application prompt)
// against the engines the test started before (ScopedStandInEngines). It
// ends the window and the threads its start began (host names, engine
// link) when it goes; the toolkit stays for the test to end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/app/firewall_app.h"
#include "console/main/dlg_main.h"
#include "console/pagehost/external_dispatch.h"
#include "core/engine/engine_link.h"
#include "core/monitor/host_name_refresh.h"
#include "platform/ui/message_queue.h"

namespace rlx_test {

class MainWindowOnDisplay {
 public:
  MainWindowOnDisplay() {
    external_.Install();
    main_->SetProgramStarter([](const std::string&, const std::vector<std::string>&) { return 0; });
  }
  ~MainWindowOnDisplay() {
    main_.reset();
    StopHostNameRefresh();
    ShutdownEngineLink();
  }
  MainWindowOnDisplay(const MainWindowOnDisplay&) = delete;
  MainWindowOnDisplay& operator=(const MainWindowOnDisplay&) = delete;

  // Creates the window and runs the loop until its start is over (its page
  // bound and drawn, the window shown), at most `max_turns` dispatches:
  // a window opened afterwards is not covered by the main window revealing
  // itself. True when it got there.
  bool Start(int max_turns) {
    return main_->CreateMainWindow() && platform::ui::RunLoopForTest(
                                            [this] {
                                              platform::ui::WebView* view = main_->browser().view();
                                              return main_->page_bound() && main_->visible() &&
                                                     view != nullptr && view->document_painted();
                                            },
                                            max_turns);
  }

  CDlgMain& main() { return *main_; }
  CExternalDispatch& external() { return external_; }

 private:
  CFirewallApp app_;
  CExternalDispatch external_;
  std::unique_ptr<CDlgMain> main_ = std::make_unique<CDlgMain>(app_, external_);
};

}  // namespace rlx_test
