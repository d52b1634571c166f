#include "console/main/dlg_main.h"

#include <cstdio>

#include "console/app/firewall_app.h"
#include "console/app/splash_window.h"
#include "console/framework/product.h"
#include "console/main/main_ids.h"
#include "console/main/main_menus.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/config_keys.h"
#include "core/engine/engine_link.h"
#include "core/monitor/adapter_watch.h"
#include "core/monitor/host_name_refresh.h"
#include "core/util/logs_folder.h"
#include "core/util/registry_values.h"
#include "core/util/run_program.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "platform/fs/path_map.h"
#include "platform/process/module_path.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/desktop.h"
#include "platform/ui/key_state.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/timers.h"

namespace {

using platform::ui::ControlKind;

// Layout of the lists over the page, in pixels.
constexpr int kListLeft = 180;
constexpr int kListTop = 140;
constexpr int kListRightMargin = 20;
constexpr int kListBottomMargin = 110;
constexpr int kSessionsExtraHeight = 70;
constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;

// The start-up report's box in learning state 1 (restart required).
constexpr char kRestartText[] = "Please restart the computer before using Norvane Vudizevi Zadozazo.";

CInspectDevice* g_inspect_device = nullptr;

platform::ui::DialogTemplate MainTemplate() {
  platform::ui::DialogTemplate t;
  t.id = 118;
  t.title = kProductCaption;
  // 800 x 600 pixels; the initialisation sets the exact client size.
  t.cx = 533;
  t.cy = 369;
  t.resizable = true;
  t.controls = {{ControlKind::kWebView, IDC_MAIN_BROWSER, "", 0, 0, 533, 369, 0}};
  for (int id : {IDC_LIST_CONNECTIONS, IDC_LIST_APP_RULES, IDC_LIST_STATS, IDC_LIST_NET_RULES,
                 IDC_LIST_ALERTS, IDC_LIST_SESSIONS}) {
    const unsigned style = id == IDC_LIST_ALERTS ? platform::ui::kStyleSingleSel : 0u;
    t.controls.push_back({ControlKind::kListView, id, "", 0, 0, 10, 10, style | platform::ui::kStyleHidden});
  }
  t.controls.push_back(
      {ControlKind::kButton, IDC_BUTTON_ACTIVE, "&Active", 0, 0, 50, 14, platform::ui::kStyleHidden});
  t.controls.push_back(
      {ControlKind::kButton, IDC_BUTTON_INACTIVE, "&Inactive", 0, 0, 50, 14, platform::ui::kStyleHidden});
  t.controls.push_back(
      {ControlKind::kButton, IDC_BUTTON_BLOCK_ALL, "&Block All", 0, 0, 50, 14, platform::ui::kStyleHidden});
  t.controls.push_back({ControlKind::kStatic, IDC_STATUS_TEXT, "firewall operating normally", 0, 0, 100, 8,
                        platform::ui::kStyleHidden});
  t.menu_bar = MainMenuTemplate().items;
  return t;
}

void ErrorBox(platform::ui::Hwnd owner, const std::string& text) {
  platform::ui::MessageBox(owner, text, kProductCaption, platform::ui::kMbOk | platform::ui::kMbIconError);
}

int StartDetached(const std::string& path, const std::vector<std::string>& arguments) {
  return RunProgram(path, arguments, false);
}

// An edit of the Applications list tells the engine and wakes the
// application host-name refresh.
ConfigNotify AppRuleListNotify() {
  ConfigNotify notify = EngineSettingsNotify();
  notify.app_rules_changed = WakeAppAddressRefresh;
  return notify;
}

}  // namespace

const std::array<const char*, kMainPageFunctionCount> kMainPageFunctionNames = {
    "RLX_fnSetApplicationInfoCnts",
    "RLX_fnInitializeFirewallStatus",
    "RLX_fnSetAlertLargeDescr",
    "RLX_fnCfgMiscSetInitialValues",
    "RLX_fnDefAdptrDisp",
    "RLX_fnDrawSummTrafficNWGraph",
    "RLX_fnSummaryContentAlerts",
    "RLX_fnDrawSummTrafficAppGraph",
    "RLX_fnHWdataDisp",
    "RLX_CallHelpSection",
    "RLX_fnChangeHighlightNewsCont",
    "RLX_fnChangeHighlightAlertCont",
    "RLX_fnShowView"};

CInspectDevice* TheInspectDevice() { return g_inspect_device; }

void NotifyNetConfigChanged() {
  if (g_inspect_device != nullptr) g_inspect_device->ReloadConfig();
}

CDlgMain::CDlgMain(CFirewallApp& app, CExternalDispatch& external, CEditorSet editors)
    : CDialog(MainTemplate()),
      app_(app),
      external_(external),
      editors_(std::move(editors)),
      tray_(IDI_MAIN, platform::res::LoadString(57808), TrayMenuTemplate()),
      connections_(AppViewServices(app), &monitoring_),
      stats_(AppViewServices(app)),
      connections_window_(AppViewServices(app), &monitoring_),
      app_rules_(editors_.app_rule, editors_.app_settings, AppViewServices(app).icon_index, AppRuleListNotify()),
      net_rules_(editors_.net_rule, NotifyNetConfigChanged),
      start_program_(StartDetached) {
  const std::uintptr_t ids[] = {kTimerAlerts, kTimerUnused, kTimerGraphs, kTimerNews, kTimerTray};
  for (std::size_t i = 0; i < timers_.size(); ++i) timers_[i].id = ids[i];
  timers_[0].period = kAlertsPeriodHidden;
  timers_[4].period = kTrayRetryPeriod;
}

CDlgMain::~CDlgMain() { DestroyMainWindow(); }

CDlgMain::TimerRecord& CDlgMain::Timer(std::uintptr_t id) {
  for (TimerRecord& record : timers_) {
    if (record.id == id) return record;
  }
  return timers_[1];
}

bool CDlgMain::CreateMainWindow() {
  if (!Create(nullptr)) return false;
  external_.SetMainDialog(this);
  RegisterExternalMethods();
  SetPageHelpOpener([this](const std::string& topic) { OpenHelpTopic(topic); });
  return true;
}

void CDlgMain::DestroyMainWindow() {
  // The link's start may still wait for the agent: it ends on its own
  // (its pauses are bounded); its report then finds no window.
  connect_thread_.Join();
  if (sessions_) sessions_->Stop();
  StopAdapterWatch();
  SetPageHelpOpener(nullptr);
  external_.Unregister(this);
  external_.SetMainDialog(nullptr);
  help_.DestroyWindow();
  splash_.DestroyWindow();
  if (prompt_) prompt_->DestroyWindow();
  connections_window_.DestroyWindow();
  bandwidth_window_.DestroyWindow();
  DestroyWindow();
  g_inspect_device = nullptr;
  device_.reset();
}

void CDlgMain::OnDestroy() {
  if (MainDialogWindow() == hwnd()) SetMainDialogWindow(platform::ui::kNoWindow);
}

bool CDlgMain::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(kMainIconResource);
  browser_.Bind(*this, IDC_MAIN_BROWSER);
  connections_.SubclassDlgItem(IDC_LIST_CONNECTIONS, this);
  app_rules_.SubclassDlgItem(IDC_LIST_APP_RULES, this);
  stats_.SubclassDlgItem(IDC_LIST_STATS, this);
  net_rules_.SubclassDlgItem(IDC_LIST_NET_RULES, this);
  sessions_list_.SubclassDlgItem(IDC_LIST_SESSIONS, this);
  // The engine link may wait minutes for the agent: it starts on a worker
  // and the rest of the initialisation follows when it is done, in its
  // order, while the window (not shown yet) and the splash stay responsive.
  EngineLinkSetup setup;
  setup.main_window = hwnd();
  setup.connections = &app_.ConnectionTable;
  // The link's status texts come here first: the main dialog keeps the
  // last one for a splash dialog that opens later, and passes each on.
  setup.splash_window = hwnd();
  // A start that is slow to get the link opens the splash dialog.
  if (!IsSysRestart(app_.command_line())) platform::ui::SetTimer(hwnd(), kTimerSlowStart, kSlowStartDelay);
  const platform::ui::Hwnd self = hwnd();
  const bool started = connect_thread_.Start("ConnectEngine", [setup, self](std::stop_token) {
    const int result = ConnectEngine(setup);
    platform::ui::PostTask(self, [self, result] {
      if (auto* main = dynamic_cast<CDlgMain*>(platform::ui::FromHandle(self)))
        main->OnEngineConnected(result);
    });
  });
  if (!started) OnEngineConnected(ConnectEngine(setup));
  return true;
}

void CDlgMain::OnEngineConnected(int result) {
  connect_result_ = result;
  platform::ui::KillTimer(hwnd(), kTimerSlowStart);
  platform::ui::PostMessage(hwnd(), WM_SPLASH_STATUS, 0, 0,
                            std::make_unique<SplashStatusPayload>("Initializing components..."));
  ConfigNotify notify;
  notify.settings_changed = [](std::int32_t kind) { NotifySettingsChanged(kind); };
  notify.net_config_changed = NotifyNetConfigChanged;
  StartHostNameRefresh(notify);
  host_names_started_ = true;
  RefreshStatus();
  // The start-up report runs once this initialisation has finished.
  platform::ui::PostMessage(hwnd(), WM_STARTUP_STATUS);
  // The client area is 800 x 600, at the window's current place.
  if (rect().width() != kClientWidth || rect().height() != kClientHeight) {
    Move(platform::ui::Rect{rect().left, rect().top, rect().left + kClientWidth, rect().top + kClientHeight});
  }
  SetMinSize(platform::ui::Size{kClientWidth, kClientHeight});
  LayoutLists(kClientWidth, kClientHeight);
  for (int code = 1; code <= 6; ++code) ListForView(code)->Show(false);
  page_script_ = PageScript{};
  LoadPage(this, &browser_, "\\NorvanePersonalFirewall.html");
  // The window shows itself once its page is complete and drawn; should the
  // page never complete (its web process stuck or gone), it shows itself
  // anyway, at the same bound.
  if (!IsSysRestart(app_.command_line())) {
    reveal_due_ = true;
    platform::ui::SetTimer(hwnd(), kTimerRevealAnyway, kRevealAnywayDelay);
  }
  // The device comes before the alerts list, which polls through it.
  OpenInspectDevice();
  alerts_ = std::make_unique<CAlertListCtrl>(this, GetLogsFolder(), device_.get());
  alerts_->SubclassDlgItem(IDC_LIST_ALERTS, this);
  alerts_->Init();
  alerts_->list()->Show(false);
  alerts_->RegisterPageFunctions(external_, this);
  sessions_ = std::make_unique<CConnTableSessions>(device_.get());
  NotifySettingsChanged(0);
  platform::ui::SetTimer(hwnd(), kTimerAlerts, timers_[0].period);
  initialised_ = true;
  if (end_session_pending_) EndConsole();
}

void CDlgMain::OpenInspectDevice() {
  auto device = std::make_unique<CInspectDevice>("Rezudaz");
  if (!device->IsOpen()) return;
  device->ReloadConfig();
  device_ = std::move(device);
  g_inspect_device = device_.get();
}

platform::ui::ListView* CDlgMain::ListForView(int code) const {
  switch (code) {
    case 1:
      return connections_.list();
    case 2:
      return app_rules_.list();
    case 3:
      return stats_.list();
    case 4:
      return net_rules_.list();
    case 5:
      return alerts_ ? alerts_->list() : Item<platform::ui::ListView>(IDC_LIST_ALERTS);
    case 6:
      return sessions_list_.list();
    default:
      return nullptr;
  }
}

void CDlgMain::LayoutLists(int width, int height) {
  if (platform::ui::WebView* view = browser_.view()) view->Move(platform::ui::Rect{0, 0, width, height});
  for (int code = 1; code <= 6; ++code) {
    platform::ui::ListView* list = ListForView(code);
    if (list == nullptr) continue;
    const int bottom = height - kListBottomMargin + (code == 6 ? kSessionsExtraHeight : 0);
    list->Move(platform::ui::Rect{kListLeft, kListTop, width - kListRightMargin, bottom});
  }
}

void CDlgMain::OnSize(int width, int height) { LayoutLists(width, height); }

void CDlgMain::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // A second DocumentComplete is the page loaded anew (its web process
  // ended): the new document shows nothing of the program's state and no
  // list, so it is filled again; nothing is bound or started again.
  if (page_bound_) {
    ChangeCtrlType("0");
    if (adapters_text_) CallPage(kFnDefAdptrDisp, {*adapters_text_});
    for (auto it = recent_alerts_.rbegin(); it != recent_alerts_.rend(); ++it) {
      CallPage(kFnChangeHighlightAlertCont, {*it});
    }
    FillPage();
    return;
  }
  if (page_script_) return;
  if (!GetPageScript(&page_script_, browser_)) return;
  // A missing function has shown its box; the script stays bound, so the
  // page is never bound again.
  for (int i = 0; i < kMainPageFunctionCount; ++i) {
    if (!GetPageFunctionId(page_script_, kMainPageFunctionNames[i], &page_functions_[i])) return;
  }
  page_bound_ = true;
  FillPage();
  Timer(kTimerGraphs).period = kGraphsPeriod;
  platform::ui::SetTimer(hwnd(), kTimerGraphs, kGraphsPeriod);
  adapter_watch_started_ = StartAdapterWatch();
  if (sessions_) sessions_started_ = sessions_->Start();
  Timer(kTimerNews).period = kNewsFirstDelay;
  platform::ui::SetTimer(hwnd(), kTimerNews, kNewsFirstDelay);
  if (!IsSysRestart(app_.command_line())) {
    // Already shown when the page took longer than the bound to complete.
    if (reveal_due_) RevealWhenPainted();
  } else {
    platform::ui::PostMessage(hwnd(), WM_SHOW_MAIN_WINDOW);
  }
  platform::ui::SetTimer(hwnd(), kTimerTray, kTrayRetryPeriod);
}

void CDlgMain::RevealWhenPainted() {
  platform::ui::WebView* view = browser_.view();
  if (view == nullptr || view->document_painted()) {
    Reveal();
    return;
  }
  awaiting_paint_ = true;
  // The page draws only in a shown window: until it has, the window is
  // shown transparent, or where the screen cannot do that, out of sight.
  transparent_until_painted_ = platform::ui::SetWindowOpacity(*this, 0);
  if (!transparent_until_painted_) off_screen_until_painted_ = platform::ui::SetWindowOffScreen(*this, true);
  Show(true);
}

void CDlgMain::FillPage() {
  OnNewsChanged();
  ShowMiscSettings();
  fnShowProtocoldrawAppGraph();
  fnShowProtocolGraph();
  fnShowHardwareInfo();
  if (alerts_) alerts_->PollAlerts();
  RefreshStatus();
}

void CDlgMain::OnDocumentPainted(int /*browser_id*/, const std::string& /*url*/) {
  if (awaiting_paint_) Reveal();
}

void CDlgMain::Reveal() {
  reveal_due_ = false;
  awaiting_paint_ = false;
  platform::ui::KillTimer(hwnd(), kTimerRevealAnyway);
  if (transparent_until_painted_) platform::ui::SetWindowOpacity(*this, 255);
  if (off_screen_until_painted_) platform::ui::SetWindowOffScreen(*this, false);
  transparent_until_painted_ = false;
  off_screen_until_painted_ = false;
  CSplashBitmapWnd::HideSplashScreen();
  Show(true);
  Activate();
  // The splash dialog's last status, and its close, at once: its request
  // to show this window then comes before anything the user does next.
  if (splash_.exists()) {
    splash_.OnSplashStatus("Done Initializing components...");
    platform::ui::SendMessage(splash_.hwnd(), platform::ui::kWmClose);
  }
}

void CDlgMain::OnTimer(std::uintptr_t id) {
  TimerRecord& record = Timer(id);
  if (id == kTimerAlerts) {
    if (record.busy) return;
    record.busy = true;
    if (record.period == kAlertsPeriodAtOnce) platform::ui::KillTimer(hwnd(), id);
    if (alerts_) alerts_->PollAlerts();
    const bool shown = alerts_ && alerts_->list()->visible();
    record.period = shown ? kAlertsPeriodVisible : kAlertsPeriodHidden;
    platform::ui::SetTimer(hwnd(), id, record.period);
    record.busy = false;
  } else if (id == kTimerGraphs) {
    if (record.busy) return;
    record.busy = true;
    fnShowProtocoldrawAppGraph();
    fnShowProtocolGraph();
    record.busy = false;
  } else if (id == kTimerNews) {
    if (record.busy) return;
    record.busy = true;
    StartNewsProgram();
    platform::ui::KillTimer(hwnd(), id);
    record.period = kNewsPeriod;
    platform::ui::SetTimer(hwnd(), id, kNewsPeriod);
    record.busy = false;
  } else if (id == kTimerRevealAnyway) {
    if (reveal_due_ || awaiting_paint_) Reveal();
    platform::ui::KillTimer(hwnd(), id);
  } else if (id == kTimerSlowStart) {
    platform::ui::KillTimer(hwnd(), id);
    if (!initialised_) ShowSplashDialog();
  } else if (id == kTimerTray) {
    platform::ui::KillTimer(hwnd(), id);
    // The desktop's notification area may not exist yet at log-on.
    if (!tray_.SetNotificationWnd(this, WM_TRAY_NOTIFY) || !tray_.SetIcon(IDI_MAIN)) {
      platform::ui::SetTimer(hwnd(), id, kTrayRetryPeriod);
    }
  }
}

std::string CDlgMain::NewsProgramPath() {
  // The installed rlxnews.exe, wherever the console itself was started from.
  return platform::HostPathOf(platform::ProgramFolder() + "rlxnews.exe").string();
}

void CDlgMain::StartNewsProgram() {
  // rlxnews decides itself whether its daily fetch is due. A program that
  // cannot be started is a line in the console's log, never a box.
  const std::string path = NewsProgramPath();
  if (path.empty() || start_program_(path, {}) < 0) {
    std::fprintf(stderr, "%s: the news program %s could not be started\n", kProductCaption,
                 path.empty() ? "rlxnews" : path.c_str());
  }
}

void CDlgMain::StopSessionsThread() {
  if (sessions_ && sessions_started_) sessions_->Stop();
  sessions_started_ = false;
}

void CDlgMain::OnStartupStatus() {
  // No start-up box or learning run once the console is ending.
  if (exiting_) return;
  const platform::ui::Hwnd self = hwnd();
  if (connect_result_ == kEngineAgentMissing) {
    ErrorBox(self, platform::res::LoadString(57687));
    return;
  }
  if (connect_result_ == kEngineAgentVersion) {
    ErrorBox(self, platform::res::LoadString(57780));
    return;
  }
  if (app_.Mode == 1) {
    ErrorBox(self, kRestartText);
    // Only a thread that was started is stopped: its events exist only then.
    StopSessionsThread();
    platform::ui::PostQuitMessage(0);
    return;
  }
  if (connect_result_ == kEngineDeviceMissing) ErrorBox(self, platform::res::LoadString(57686));
  if (connect_result_ == kEngineThreadFailed) ErrorBox(self, platform::res::LoadString(57688));
  // A learning run that was under way continues, once the engines are up.
  if (connect_result_ == kEngineConnected && app_.Mode == 2) RunLearnFlow(LearnFlow::kContinueBootLearning);
  if (connect_result_ == kEngineConnected && app_.Mode == 3) RunLearnFlow(LearnFlow::kContinueLearning);
}

void CDlgMain::RefreshStatus() {
  std::string slider;
  switch (app_.Operating) {
    case 0: {
      status_text_ = platform::res::LoadString(57738);
      platform::RegKey key;
      if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyRead, &key) ==
              platform::kSuccess &&
          ReadRegDword(key, "LearnMode", 0) != 0) {
        status_text_ = platform::res::LoadString(57749);
      }
      slider = "1";
      break;
    }
    case 1:
      status_text_ = platform::res::LoadString(57739);
      slider = "2";
      break;
    case 2:
      status_text_ = platform::res::LoadString(57740);
      slider = "0";
      break;
    default:
      break;
  }
  SetPageFirewallStatus(slider);
  if (connect_result_ == kEngineDeviceMissing) status_text_ = platform::res::LoadString(57686);
  if (connect_result_ == kEngineAgentMissing) status_text_ = platform::res::LoadString(57687);
  if (connect_result_ == kEngineThreadFailed) status_text_ = platform::res::LoadString(57688);
  if (platform::ui::Control* status = GetDlgItem(IDC_STATUS_TEXT)) status->SetText(status_text_);
  // The hidden mode buttons: the one of the current mode is held down.
  const std::pair<int, std::int32_t> buttons[] = {
      {IDC_BUTTON_ACTIVE, 0}, {IDC_BUTTON_INACTIVE, 1}, {IDC_BUTTON_BLOCK_ALL, 2}};
  for (const auto& [id, mode] : buttons) {
    if (auto* button = Item<platform::ui::Button>(id)) button->SetCheck(app_.Operating == mode ? 1 : 0);
  }
}

void CDlgMain::ShowAndActivate() {
  // Asked for while the page is still loading or being drawn: shown as it
  // is.
  if (reveal_due_ || awaiting_paint_) {
    Reveal();
    return;
  }
  Show(true);
  Activate();
}

void CDlgMain::OnCancel() {
  // Closed while the page is still being drawn: the picture goes, and the
  // window is opaque for the next time it shows.
  if (reveal_due_ || awaiting_paint_) Reveal();
  if (tray_.shown()) {
    Show(false);
    return;
  }
  // Without a notification area a hidden window could not be brought back:
  // it goes to its task-bar entry instead, and the log says why, once.
  if (!no_tray_reported_) {
    no_tray_reported_ = true;
    std::fprintf(stderr, "%s: no notification area; closing the window minimises it\n", kProductCaption);
  }
  Minimize();
}

void CDlgMain::ShowSplashDialog() {
  if (IsSysRestart(app_.command_line()) || splash_.exists()) return;
  splash_.Open(startup_status_, hwnd());
}

void CDlgMain::OnStartupStatusText(const std::string& text) {
  startup_status_ = text;
  if (CSplashBitmapWnd* splash = CSplashBitmapWnd::instance()) {
    platform::ui::PostMessage(splash->hwnd(), WM_SPLASH_STATUS, 0, 0, std::make_unique<SplashStatusPayload>(text));
  }
  if (splash_.exists()) splash_.OnSplashStatus(text);
}

void CDlgMain::OnShowMainWindow() {
  if (IsSysRestart(app_.command_line()) && !app_.m_prompt.show_window()) {
    Show(false);
  } else {
    Show(true);
  }
}

bool CDlgMain::PreTranslateKey(int /*vk*/) {
  // Esc never reaches the window; F1 asks the page for its section's help.
  // Asked of the keyboard's state, not of the key pressed.
  if (platform::ui::IsKeyDown(platform::ui::kVkEscape)) return true;
  if (platform::ui::IsKeyDown(platform::ui::kVkF1)) {
    CallPage(kFnCallHelpSection, {});
  }
  return false;
}

void CDlgMain::OnNewRequest() {
  switch (app_.Mode) {
    case 0:
      ShowAppPrompt();
      break;
    case 3:
      // Learning without prompts: the queue becomes allow rules at once.
      RunLearnFlow(LearnFlow::kApproveAllPending);
      break;
    default:
      // Restart required, boot learning or an open wizard: the requests
      // stay in PendingRequests.
      break;
  }
}

void CDlgMain::ShowAppPrompt() {
  // The switches are read at each request, so a change in the Settings
  // sheet holds for the next prompt.
  prompt_switches_.beep = app_.Beep != 0;
  prompt_switches_.flash = app_.Flash != 0;
  prompt_switches_.focus = app_.Focus != 0;
  prompt_switches_.on_top = app_.OnTop != 0;
  if (!prompt_) {
    prompt_ = std::make_unique<CDlgAppPrompt>(external_, app_.m_prompt, prompt_switches_);
    prompt_->more_info().SetInfoLookup([this](const std::string& path) {
      std::string status;
      std::string info;
      app_.GetApplicationInfo(&status, &info, path);
      return info;
    });
  }
  prompt_->RequestArrived();
}

void CDlgMain::OnNewsChanged() {
  CallPage(kFnChangeHighlightNewsCont, {ReadHklmString("News", kAppCtrlStatusKey)});
}

platform::ui::LResult CDlgMain::WindowProc(platform::ui::Message& message) {
  using platform::ui::LResult;
  const platform::ui::MessageId id = message.id;
  if (id == WM_RLX_SHOWAPP) {
    ShowAndActivate();
    return 1;
  }
  if (id == WM_RLX_ENDSESSION) {
    OnEndSession();
    return 1;
  }
  if (id == WM_TRAY_NOTIFY) {
    // While a modal dialog of the main window is open, clicks are ignored.
    if (modal_open_) return 0;
    return tray_.OnTrayNotification(message.wparam, message.lparam, app_.Operating);
  }
  if (id == WM_ENGINE_REQUEST) {
    OnNewRequest();
    return 0;
  }
  if (id == WM_STARTUP_STATUS) {
    OnStartupStatus();
    return 0;
  }
  if (id == WM_ENGINE_NOMEMORY) {
    ErrorBox(hwnd(), platform::res::LoadString(57763));
    return 0;
  }
  if (id == WM_CONNECTION_EVENT) {
    // The engine link posts to the main window only; the Connections
    // window gets its own copy while it exists.
    if (connections_window_.exists())
      platform::ui::PostMessage(connections_window_.hwnd(), WM_CONNECTION_EVENT, message.wparam, message.lparam);
    return connections_.OnConnectionEvent(message.wparam, static_cast<std::uint32_t>(message.lparam));
  }
  if (id == WM_ENGINE_VERSION) {
    ErrorBox(hwnd(), platform::res::LoadString(57781));
    return 0;
  }
  if (id == WM_ENGINE_NOTICE) {
    // The notice's own copy goes with the message.
    message.payload.reset();
    return 0;
  }
  if (id == WM_ADAPTERS_CHANGED) {
    std::string text;
    if (auto* adapters = dynamic_cast<AdapterTextPayload*>(message.payload.get()))
      text = std::move(adapters->value);
    adapters_text_ = text;
    CallPage(kFnDefAdptrDisp, {text});
    return 1;
  }
  if (id == WM_NEWS_CHANGED) {
    OnNewsChanged();
    return 1;
  }
  if (id == WM_SESSIONS_READY) {
    if (sessions_) sessions_list_.Fill(*sessions_);
    return 1;
  }
  if (id == WM_NETRULES_RESOLVED) {
    // The host-name refresh stored resolved addresses.
    net_rules_.Reload();
    return 1;
  }
  if (id == WM_RULES_CHANGED) {
    app_rules_.Fill(true);
    return 1;
  }
  if (id == WM_STATS_NEWDAY) return 0;
  if (id == WM_SPLASH_STATUS) {
    if (auto* text = dynamic_cast<SplashStatusPayload*>(message.payload.get())) OnStartupStatusText(text->value);
    return 0;
  }
  if (id == WM_SPLASH_READY) {
    splash_ready_ = true;
    return 1;
  }
  if (id == WM_SHOW_MAIN_WINDOW) {
    OnShowMainWindow();
    return 1;
  }
  if (id == platform::ui::kWmInitMenuPopup) {
    if (auto* menu = reinterpret_cast<platform::ui::Menu*>(message.lparam)) OnInitMenuPopup(*menu);
    return 0;
  }
  return CDialog::WindowProc(message);
}

bool CDlgMain::CallPage(MainPageFunction function, const std::vector<std::string>& arguments) {
  // Before the page is in (alerts, the status and the adapters are reported
  // while it loads), the browser keeps the call for it.
  if (!page_script_) return KeepPageCall(browser_, kMainPageFunctionNames[function], arguments) != FALSE;
  if (!page_bound_) return false;
  return CallPageFunction(page_script_, arguments, page_functions_[function]) != FALSE;
}
