// CFirewallApp: the console's one application object. It holds the
// process-wide settings that the prompt, the main window, the settings
// pages and the learning wizard read and write, the live connection table
// and a few shared services, and InitInstance runs the console's whole
// life: the single-user lock, the single-instance socket, the start-up
// settings, the crash handlers, the splash window, the stored statistics,
// the main window and the message loop, then the orderly shutdown.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/app/app_info.h"
#include "console/app/main_window.h"
#include "console/framework/bool.h"
#include "core/config/prompt_queue_settings.h"
#include "core/monitor/connection_table.h"
#include "platform/fs/file.h"
#include "platform/io/single_instance.h"
#include "platform/sync/critical_section.h"
#include "platform/sync/stop_signals.h"

class CExternalDispatch;

class CFirewallApp {
 public:
  CFirewallApp();
  ~CFirewallApp();
  CFirewallApp(const CFirewallApp&) = delete;
  CFirewallApp& operator=(const CFirewallApp&) = delete;

  // The console's life, as described above; always FALSE (the process then
  // ends). `command_line` is the whole text after the program name;
  // `make_main` makes the main window. `stop_signals` (optional) gives the
  // StopSignals the console answers from the loading of its stored
  // statistics on (a signal before that ends it at once, which leaves
  // nothing unsaved and no box in the way): its signals post
  // WM_RLX_ENDSESSION to the main window once it exists, so that a kill,
  // Ctrl+C or the end of the session runs the same orderly exit as Exit.
  // The object must outlive this call. User-interface thread, once.
  BOOL InitInstance(const std::string& command_line, const MainWindowFactory& make_main,
                    const std::function<platform::StopSignals*()>& stop_signals = {});

  // Reads the start-up settings from AppCtrl into the members, each held
  // to its limits (signed comparisons); a missing key leaves the
  // constructor's values. The value of LogFile (0 without the key).
  BOOL ReadStartupSettings();

  // GetApplicationInfo under AppInfoLock; GetAppIconIndex under
  // IconCacheLock with SvchostPath for "system" (app_info.h).
  void GetApplicationInfo(std::string* status, std::string* info, const std::string& path);
  BOOL GetAppIconIndex(const std::string& path, IconCacheEntry* entry, int* index,
                       std::vector<IconCacheEntry>* cache);

  // The main window while it exists (null before and after).
  CMainWindow* main_window() const { return main_window_.get(); }
  const std::string& command_line() const { return command_line_; }

  // ---- the settings and state that other parts read and write directly
  std::string m_strProductName;
  std::string SvchostPath;
  CPromptQueueSettings m_prompt;  // MaxNum, MaxWait, MaxAppWait, ShowWindow
  BOOL Beep = 1;
  BOOL Flash = 1;
  BOOL Focus = 0;
  BOOL OnTop = 1;
  std::int32_t Operating = 0;  // OperatingMode: 0 normal, 1 open, 2 closed
  std::int32_t Mode = 0;       // LearningState
  std::string DefaultZone;
  CConnectionTable ConnectionTable;

 private:
  // What hiding the splash does: shows the main window unless the console
  // was started with "sysrestart" and ShowWindow is off.
  void RevealMainWindow();

  // The end of the console's life, in order: monitoring switched off once, host
  // names, engine link, daily log, the two statistics files, the window.
  void Shutdown();

  std::string command_line_;
  platform::File lock_file_;
  platform::SingleInstance instance_;
  platform::CriticalSection app_info_lock_;
  platform::CriticalSection icon_cache_lock_;
  std::unique_ptr<CExternalDispatch> external_;
  std::unique_ptr<CMainWindow> main_window_;
  std::atomic<platform::ui::Hwnd> main_hwnd_{platform::ui::kNoWindow};  // for the single-instance listener
  // Where a stop signal's WM_RLX_ENDSESSION goes; shared with the signal
  // thread, which may outlive this object.
  struct EndSessionTarget;
  std::shared_ptr<EndSessionTarget> end_session_;
};

// The application object of this process while one exists, else null.
CFirewallApp* TheApp();

// Whether `command_line` (the whole text after the program name) is
// "sysrestart", compared without regard to case.
bool IsSysRestart(const std::string& command_line);
