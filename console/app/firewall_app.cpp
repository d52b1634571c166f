#include "console/app/firewall_app.h"

#include "console/app/crash_handler.h"
#include "console/app/single_user_lock.h"
#include "console/app/splash_window.h"
#include "console/framework/product.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/config_keys.h"
#include "core/engine/engine_link.h"
#include "core/monitor/host_name_refresh.h"
#include "core/stats/bandwidth_log.h"
#include "core/stats/daily_log.h"
#include "core/stats/logs_connections.h"
#include "core/stats/reports_log.h"
#include "core/stats/stats_sink.h"
#include "core/util/registry_values.h"
#include "platform/base/clock.h"
#include "platform/base/crt.h"
#include "platform/fs/path_map.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/web_view.h"
#include "resources/console_string_ids.h"

namespace {

CFirewallApp* g_app = nullptr;

// Holds no state; lives as long as the program, so a read thread that
// outlives the application object never meets a dead sink.
CStatsSink& TheStatsSink() {
  static CStatsSink sink;
  return sink;
}

void ErrorBox(const std::string& text) {
  platform::ui::MessageBox(platform::ui::kNoWindow, text, kProductCaption,
                           platform::ui::kMbOk | platform::ui::kMbIconError);
}

}  // namespace

// The main window while it exists, and whether a stop signal's
// WM_RLX_ENDSESSION has gone to it: the signal thread and InitInstance both
// try, and exactly one post reaches the window once it exists.
struct CFirewallApp::EndSessionTarget {
  std::atomic<platform::ui::Hwnd> hwnd{platform::ui::kNoWindow};
  std::atomic<bool> posted{false};

  void Post() {
    const platform::ui::Hwnd main = hwnd.load();
    if (main == platform::ui::kNoWindow || posted.exchange(true)) return;
    platform::ui::PostMessage(main, WM_RLX_ENDSESSION);
  }
};

CFirewallApp* TheApp() { return g_app; }

bool IsSysRestart(const std::string& command_line) { return platform::EqualsNoCase(command_line, "sysrestart"); }

CFirewallApp::CFirewallApp() : end_session_(std::make_shared<EndSessionTarget>()) {
  // The first object is the process's application object; the splash
  // shows its main window once it is hidden.
  if (g_app == nullptr) {
    g_app = this;
    SetSplashHiddenAction([this] { RevealMainWindow(); });
  }
}

void CFirewallApp::RevealMainWindow() {
  if (main_window() == nullptr) return;
  platform::ui::Window* main = platform::ui::FromHandle(main_window()->MainWindowHandle());
  if (main == nullptr) return;
  if (IsSysRestart(command_line()) && !m_prompt.show_window()) return;
  main->Show(true);
}

CFirewallApp::~CFirewallApp() {
  main_window_.reset();
  external_.reset();
  if (g_app == this) {
    SetSplashHiddenAction(nullptr);
    g_app = nullptr;
  }
}

BOOL CFirewallApp::ReadStartupSettings() {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyRead, &key) !=
      platform::kSuccess)
    return FALSE;
  // The values are signed: a stored 0xFFFFFFFF is -1 and becomes the
  // lower limit.
  auto signed_value = [&key](const char* name, std::uint32_t fallback) {
    return static_cast<std::int32_t>(ReadRegDword(key, name, fallback));
  };
  m_prompt.set_max_num(signed_value("MaxNum", 20));
  m_prompt.set_max_wait(signed_value("MaxWait", 60));
  m_prompt.set_max_app_wait(signed_value("MaxAppWait", 60));
  Beep = ReadRegBool(key, "Beep", 1);
  Flash = ReadRegBool(key, "Flash", 1);
  Focus = ReadRegBool(key, "Focus", 0);
  OnTop = ReadRegBool(key, "OnTop", 1);
  Operating = signed_value("Operating", 0);
  Mode = signed_value("Mode", 0);
  DefaultZone = ReadRegString(key, "DefaultZone", "");
  const BOOL log_file = ReadRegBool(key, "LogFile", 0);
  m_prompt.set_show_window(ReadRegBool(key, "ShowWindow", 0));
  return log_file;
}

BOOL CFirewallApp::InitInstance(const std::string& command_line, const MainWindowFactory& make_main,
                                const std::function<platform::StopSignals*()>& stop_signals) {
  command_line_ = command_line;
  // 1. The single-user lock.
  if (!AcquireSingleUserLock(&lock_file_)) return FALSE;
  // 2. One console per user: a second one asks the first to show itself.
  // The listener runs on its own thread: it reads the window's handle, a
  // number that names nothing once the window is gone.
  const platform::Status claimed = instance_.Claim(kConsoleInstanceName, [this] {
    platform::ui::PostMessage(main_hwnd_.load(), WM_RLX_SHOWAPP);
  });
  if (claimed == platform::kErrorAlreadyExists) {
    platform::SingleInstance::AskToShow(kConsoleInstanceName);
    return FALSE;
  }
  // Any other failure (no run folder) leaves only the single-user lock to
  // keep a second console out, as it does for every other user.
  // The main page loads once the engine link is up; the web process that
  // shows it starts now, beside the splash and the link's start, so the page
  // does not wait for it.
  platform::ui::StartWebProcess();
  // 3. The product name titles the console's boxes (kProductCaption).
  m_strProductName = kProductCaption;
  // 5. The window.external object of every page.
  external_ = std::make_unique<CExternalDispatch>();
  external_->Install();
  // 6. The icon fallback and the pseudo program "system".
  SvchostPath = platform::SystemFolder() + "\\svchost.exe";
  // 8. Start-up settings.
  const BOOL log_file = ReadStartupSettings();
  // 9. Crash handlers.
  InstallCrashHandlers();
  // 10. The splash window, except at the start at log-on.
  if (!IsSysRestart(command_line_)) {
    EnableSplashScreen(TRUE);
    ShowSplashScreen(nullptr);
  }
  // 11. The stored statistics, the main window and the loop. A C++
  // exception that reaches this level is a bug: it is reported and the
  // console ends without the remaining steps. Processor faults never get
  // here: the crash handler reports them and ends the process.
  try {
    // From here on a stop signal runs the orderly exit, once the main
    // window is there to run it.
    platform::StopSignals* stop = stop_signals ? stop_signals() : nullptr;
    if (stop != nullptr) stop->CallOnStop([target = end_session_] { target->Post(); });
    SetLogsConnectionTable(&ConnectionTable);
    LoadReports();
    LoadBandwidthLog();
    if (log_file) EnableDailyLog();
    // The engine read thread feeds the statistics, the bandwidth history
    // and the daily log through this sink; the link starts with the main
    // window.
    SetMonitorSink(&TheStatsSink());
    main_window_ = make_main(*this, *external_);
    if (!main_window_ || !main_window_->CreateMainWindow()) {
      // Without a main window nothing could ever end the loop: say so and
      // end, keeping the stored statistics as they were.
      if (CSplashBitmapWnd* splash = CSplashBitmapWnd::instance()) splash->DestroyWindow();
      ErrorBox(platform::res::LoadString(kIdsMainWindowFailed));
      main_window_.reset();
      StopHostNameRefresh();
      ShutdownEngineLink();
      SetMonitorSink(nullptr);
      CloseDailyLog();
      SetLogsConnectionTable(nullptr);
      RestoreSeTranslator();
      return FALSE;
    }
    main_hwnd_.store(main_window_->MainWindowHandle());
    // A signal that came during the start-up is answered now that the
    // window is there.
    end_session_->hwnd.store(main_hwnd_.load());
    if (stop != nullptr && stop->event().Wait(0) == platform::kSuccess) end_session_->Post();
    platform::ui::RunMessageLoop();
    Shutdown();
  } catch (...) {
    RestoreSeTranslator();
    ErrorBox(platform::res::LoadString(kIdsUnexpectedError));
    return FALSE;
  }
  RestoreSeTranslator();
  return FALSE;
}

void CFirewallApp::Shutdown() {
  // Monitoring is sent only when its value changes: on, then off, so that
  // exactly one command switching it off reaches the engine.
  SetConnectionMonitoring(1);
  platform::SleepMs(2500);
  SetConnectionMonitoring(0);
  platform::SleepMs(250);
  StopHostNameRefresh();
  ShutdownEngineLink();
  SetMonitorSink(nullptr);
  CloseDailyLog();
  SaveBandwidthLog();
  SaveReports();
  if (CSplashBitmapWnd* splash = CSplashBitmapWnd::instance()) splash->DestroyWindow();
  main_hwnd_.store(platform::ui::kNoWindow);
  end_session_->hwnd.store(platform::ui::kNoWindow);
  if (main_window_) main_window_->DestroyMainWindow();
  main_window_.reset();
  SetLogsConnectionTable(nullptr);
}

void CFirewallApp::GetApplicationInfo(std::string* status, std::string* info, const std::string& path) {
  ::GetApplicationInfo(app_info_lock_, status, info, path);
}

BOOL CFirewallApp::GetAppIconIndex(const std::string& path, IconCacheEntry* entry, int* index,
                                   std::vector<IconCacheEntry>* cache) {
  return ::GetAppIconIndex(icon_cache_lock_, SvchostPath, path, entry, index, cache) ? TRUE : FALSE;
}
