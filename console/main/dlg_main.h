// CDlgMain: the console's main window. Its client area is the main page
// ("NorvanePersonalFirewall.html") in a web view, with six lists laid over
// the page's list area and shown one at a time when the page asks; it owns
// the notification-area icon, the help window and the About dialog, serves
// the main page's window.external methods and the worker threads' messages,
// and keeps the four timers (alerts, traffic graphs, news program,
// notification-area icon).
//
// Start-up: OnInitDialog starts the engine link on a worker thread (the
// agent may be awaited for minutes) and returns; the window stays
// responsive and the splash window shows the link's progress. When the
// link is up the rest of the initialisation runs in its order and the page
// loads; its first DocumentComplete binds the page functions, fills the
// page, starts the watchers and shows the window.
//
// The files: dlg_main.cpp (creation, initialisation, timers, start-up
// report, status, showing and hiding, keys, worker messages),
// dlg_main_page.cpp (page functions, window.external methods, view
// switching, list notifications, help), dlg_main_modes.cpp (security level,
// operating mode, exit, commands). UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "console/app/main_window.h"
#include "console/controls/alert_list_ctrl.h"
#include "console/controls/app_rule_list.h"
#include "console/controls/conn_table_list.h"
#include "console/controls/connection_list.h"
#include "console/controls/connection_monitoring.h"
#include "console/controls/net_rule_list.h"
#include "console/controls/stats_list.h"
#include "console/controls/styled_list_ctrl.h"
#include "console/dialogs/dlg_about.h"
#include "console/dialogs/dlg_bandwidth.h"
#include "console/dialogs/dlg_connections.h"
#include "console/framework/dialog.h"
#include "console/main/dlg_splash.h"
#include "console/main/editor_set.h"
#include "console/main/help_window.h"
#include "console/main/tray_notifier.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/page_calls.h"
#include "console/prompt/dlg_app_prompt.h"
#include "core/monitor/conn_table_sessions.h"
#include "core/wire/network_engine_device.h"
#include "platform/sync/thread.h"

class CFirewallApp;
class CExternalDispatch;

// The main page's functions, in the order they are bound.
enum MainPageFunction {
  kFnSetApplicationInfoCnts,
  kFnInitializeFirewallStatus,
  kFnSetAlertLargeDescr,
  kFnCfgMiscSetInitialValues,
  kFnDefAdptrDisp,
  kFnDrawSummTrafficNWGraph,
  kFnSummaryContentAlerts,
  kFnDrawSummTrafficAppGraph,
  kFnHWdataDisp,
  kFnCallHelpSection,
  kFnChangeHighlightNewsCont,
  kFnChangeHighlightAlertCont,
  kFnShowView,
  kMainPageFunctionCount
};
// Their names.
extern const std::array<const char*, kMainPageFunctionCount> kMainPageFunctionNames;

// The network engine's device while the main dialog has it open, else
// null.
CInspectDevice* TheInspectDevice();
// Asks the network engine to reload its configuration when its device is
// open; otherwise nothing.
void NotifyNetConfigChanged();

class CDlgMain : public CDialog, public CMainWindow, public CAlertListOwner, public CLearnHost {
 public:
  CDlgMain(CFirewallApp& app, CExternalDispatch& external, CEditorSet editors = {});
  ~CDlgMain() override;

  // ---- CMainWindow
  bool CreateMainWindow() override;
  platform::ui::Hwnd MainWindowHandle() const override { return hwnd(); }
  void DestroyMainWindow() override;

  // ---- what other parts of the console call
  // Status text, the page's slider and the mode buttons after Operating,
  // LearnMode and the connect result.
  void RefreshStatus() override;
  // The page's security-level slider: "0" High, "1" Custom, "2" Low.
  void SetPageFirewallStatus(const std::string& slider_value);
  // The Advanced panel's values from the stored settings; shown again
  // whenever another editor (the Settings sheet) may have changed them.
  void ShowMiscSettings();
  // Opens help topic `topic` ("Alerts.html"; "" the default topic) in the
  // help window.
  void OpenHelpTopic(const std::string& topic);

  // ---- CLearnHost (the learning runs)
  CFirewallApp& LearnApp() override { return app_; }
  CExternalDispatch& LearnExternal() override { return external_; }
  platform::ui::Window* LearnOwner() override { return this; }
  void SetLearningPortRange(std::uint16_t first, std::uint16_t last) override {
    learning_first_port_ = first;
    learning_last_port_ = last;
  }
  std::uint16_t LearningFirstPort() const override { return learning_first_port_; }
  std::uint16_t LearningLastPort() const override { return learning_last_port_; }
  // Starts a learning run through the editors' flows (nothing without them).
  void RunLearnFlow(LearnFlow flow, const std::string& category = {});

  // ---- CAlertListOwner (the alerts list)
  void SetAlertDescription(const std::string& text) override;
  void SetAlertCount(int count) override;
  void HighlightAlertContent(const std::string& text) override;

  // ---- window.external methods of the main page (registered on this
  // dialog with the page host's table)
  void ChangeCtrlType(const std::string& code);
  void ChangeRptStatsDataType(std::uint16_t index);
  void ChangeRptStatsPeriod(std::uint16_t index);
  void DisplayGraph();
  void fnCfgMiscPassValues(const std::string& command, const std::string& fields);
  void fnSetFirewallStatus(const std::string& level);
  void fnRunWizard(const std::string& category);
  void fnCfgAddNew(const std::string& code);
  void fnShowProtocolGraph();
  void fnShowHardwareInfo();
  void fnShowProtocoldrawAppGraph();
  void fnF1Pressed(const std::string& section, const std::string& subsection);
  void fnMoreinfoOK(const std::string& caller);
  int fnAbout();
  void fnCallFromAboutDlg(const std::string& code);

  // ---- security level, operating mode and exit
  void SetModeNormal();
  void SetModeOpen();
  void SetModeClosed();
  void OnActive();
  void OnInactive();
  void OnBlockAll();
  // At exit: both engines are set open and told so, while the stored modes
  // stay as they were.
  void LeaveEnginesOpen();
  // Exit: asks, stops the sessions thread, leaves the engines open, removes
  // the icon and ends the message loop.
  void OnAppExit();
  // The console is asked to end from outside (WM_RLX_ENDSESSION: a stop
  // signal): Exit's steps without the question. While the engine link is
  // still starting they follow as soon as its start has finished.
  void OnEndSession();
  void OnSettings();
  // Menu 101's "Add Application Setting...": the Applications section
  // shown, then a record added through the application settings dialog.
  void OnAddAppSetting();

  // ---- the application prompt
  // The prompt, made on the first request and kept; null before.
  CDlgAppPrompt* prompt() const { return prompt_.get(); }

  // ---- seams for tests
  // Starts a program from its absolute host path and arguments, without a
  // shell and without waiting; -1 when it could not be started.
  using ProgramStarter =
      std::function<int(const std::string& path, const std::vector<std::string>& arguments)>;
  void SetProgramStarter(ProgramStarter starter) { start_program_ = std::move(starter); }

  // ---- state for the tests and the other parts
  int connect_result() const { return connect_result_; }
  // True once the engine link's start has finished and the rest of the
  // initialisation has run.
  bool initialised() const { return initialised_; }
  // True once the first DocumentComplete bound every page function.
  bool page_bound() const { return page_bound_; }
  const std::string& status_text() const { return status_text_; }
  std::uint32_t alerts_period() const { return timers_[0].period; }
  // The list of view code "1".."6" (connections, application rules,
  // statistics, network rules, alerts, sessions).
  platform::ui::ListView* ListForView(int code) const;
  CAlertListCtrl* alerts() { return alerts_.get(); }
  CConnectionList& connection_list() { return connections_; }
  CStatsList& stats_list() { return stats_; }
  CNetRuleList& net_rule_list() { return net_rules_; }
  CAppRuleList& app_rule_list() { return app_rules_; }
  CDlgConnections& connections_window() { return connections_window_; }
  CDlgBandwidth& bandwidth_window() { return bandwidth_window_; }
  CDlgSplash& splash_dialog() { return splash_; }
  // The last start-up status text the engine link or the initialisation
  // posted.
  const std::string& startup_status() const { return startup_status_; }
  // True once the splash dialog said it is up.
  bool splash_ready() const { return splash_ready_; }
  // Opens the splash dialog over the splash window's picture with the last
  // start-up status. Not on a "sysrestart" start, which has no picture.
  void ShowSplashDialog();
  CTrayNotifier& tray() { return tray_; }
  CDlgHelp& help() { return help_; }
  CDlgAbout& about() { return about_; }
  CExplorer1& browser() { return browser_; }
  // The host path `rlxnews` is started from: rlxnews.exe in the program
  // folder (platform::ProgramFolder) through the drive map.
  static std::string NewsProgramPath();

  platform::ui::LResult WindowProc(platform::ui::Message& message) override;

 protected:
  bool OnInitDialog() override;
  // Enter never closes the window; the close box, Esc and WM_CLOSE hide it,
  // or minimise it while the desktop has no notification area to bring it
  // back from.
  void OnOK() override {}
  void OnCancel() override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override;
  void OnTimer(std::uintptr_t id) override;
  void OnSize(int width, int height) override;
  bool PreTranslateKey(int vk) override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  void OnDocumentPainted(int browser_id, const std::string& url) override;
  void OnDestroy() override;

 private:
  struct TimerRecord {
    std::uint32_t period = 0;
    std::uintptr_t id = 0;
    bool busy = false;
  };

  // The steps of the initialisation after the engine link's start.
  void OnEngineConnected(int result);
  void LayoutLists(int width, int height);
  void OpenInspectDevice();
  void RegisterExternalMethods();
  void OnStartupStatus();
  void OnNewRequest();
  // Hands the pending requests to the application prompt (made on the
  // first request), with the application object's current switches.
  void ShowAppPrompt();
  void OnNewsChanged();
  void OnShowMainWindow();
  // A start-up status text: kept, and passed on to the splash window and
  // the splash dialog while they exist.
  void OnStartupStatusText(const std::string& text);
  void StartNewsProgram();
  void StopSessionsThread();
  // Exit's steps after the question; they run once, whether Exit or a stop
  // signal comes first.
  void EndConsole();
  bool CallPage(MainPageFunction function, const std::vector<std::string>& arguments);
  void ShowAndActivate();
  // At start-up the window shows itself, and the start-up picture and the
  // splash dialog go, only once its page has been drawn: a page draws only
  // in a shown window, so until then the window is shown fully transparent
  // where the desktop can blend windows (else as it is, under the picture).
  void RevealWhenPainted();
  void Reveal();
  // Shows the program's state in the page: the news, the Advanced panel,
  // the graphs, the hardware, the alerts and the status; at the first
  // DocumentComplete and again for a page loaded anew.
  void FillPage();
  // Sets Operating, refreshes the display and writes AppCtrl Operating,
  // telling the application engine when `notify`.
  void ChangeOperating(std::int32_t value, bool notify);
  // The slider's change: NetCtrl Mode written with a reload, then Operating.
  void SetSliderMode(std::uint16_t net_mode, std::int32_t operating);
  // Runs the Reports dialog of report command `command` (32779..32784).
  void OnStatisticsReport(int command);
  void OnSystemInformation();
  void OnInitMenuPopup(platform::ui::Menu& menu);
  // RLX_fnSetApplicationInfoCnts for information box `area` ("1" Activity,
  // "0" Statistics).
  void SendInfoText(const char* area, const PageInfoText& info);
  TimerRecord& Timer(std::uintptr_t id);

  CFirewallApp& app_;
  CExternalDispatch& external_;
  // The dialogs of the layers above (rule editors, Settings, wizards).
  CEditorSet editors_;
  CDlgAbout about_;
  // The start-up dialog of a slow start.
  CDlgSplash splash_;
  std::string startup_status_;
  bool splash_ready_ = false;
  CDlgHelp help_;
  std::array<DISPID, kMainPageFunctionCount> page_functions_{};
  PageScript page_script_;
  bool page_bound_ = false;
  // What the page was last told that the program does not keep otherwise,
  // for a page loaded anew: the adapters' text (once the watcher has sent
  // one) and the latest high-priority alerts, newest first, as many as the
  // page shows.
  std::optional<std::string> adapters_text_;
  std::vector<std::string> recent_alerts_;
  // The text the Advanced panel was last filled with: its Apply stores
  // only the fields the user changed from it.
  std::string misc_shown_;
  // Alerts, unused, graphs, news; then the icon's retry.
  std::array<TimerRecord, 5> timers_;
  std::string status_text_;
  CTrayNotifier tray_;
  bool modal_open_ = false;
  // The log said that closing minimises for want of a notification area.
  bool no_tray_reported_ = false;
  int connect_result_ = 0;
  bool initialised_ = false;
  // From the main page's load at start-up until the window is revealed:
  // timer 106 reveals it should the page never complete or never draw.
  bool reveal_due_ = false;
  // Between the page's DocumentComplete and its first drawing at start-up.
  bool awaiting_paint_ = false;
  bool transparent_until_painted_ = false;
  bool off_screen_until_painted_ = false;
  // EndConsole has run: the loop is ending.
  bool exiting_ = false;
  // A stop signal came before the engine link's start had finished.
  bool end_session_pending_ = false;
  std::uint16_t learning_first_port_ = 0;
  std::uint16_t learning_last_port_ = 0;
  CExplorer1 browser_;
  // Counts the views showing live connections (the connections list and
  // the Connections window); declared before both.
  CConnectionMonitoring monitoring_;
  CConnectionList connections_;
  CStatsList stats_;
  CDlgConnections connections_window_;
  CDlgBandwidth bandwidth_window_;
  // The application rules (view "2"), read when first shown.
  CAppRuleList app_rules_;
  // The Network section's rules; its editor comes from editors_.
  CNetRuleList net_rules_;
  CConnTableList sessions_list_;
  std::unique_ptr<CAlertListCtrl> alerts_;
  std::unique_ptr<CInspectDevice> device_;
  std::unique_ptr<CConnTableSessions> sessions_;
  bool sessions_started_ = false;
  bool adapter_watch_started_ = false;
  bool host_names_started_ = false;
  // Runs ConnectEngine; joined before the window goes.
  platform::Thread connect_thread_;
  CAppPromptSwitches prompt_switches_;
  std::unique_ptr<CDlgAppPrompt> prompt_;
  ProgramStarter start_program_;
};
