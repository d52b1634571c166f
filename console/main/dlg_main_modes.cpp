// The main dialog's security level, operating mode, exit and commands.
//
// Operating (AppCtrl) is the application engine's mode, NetCtrl Mode the
// network engine's: normal 0 / 4, open 1 / 2, closed 2 / 1. The page's
// slider and the tray menu change both; the hidden mode buttons only
// Operating.
#include <cstdio>

#include "console/app/firewall_app.h"
#include "console/dialogs/dlg_reports.h"
#include "console/dialogs/dlg_sys_info.h"
#include "console/framework/product.h"
#include "console/main/dlg_main.h"
#include "console/main/main_ids.h"
#include "core/config/config_keys.h"
#include "core/config/firewall_settings.h"
#include "core/engine/engine_link.h"
#include "core/monitor/host_name_refresh.h"
#include "core/util/registry_values.h"
#include "core/stats/stat_report.h"
#include "platform/registry/reg_key.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"

namespace {

constexpr char kExitQuestion[] =
    "Norvane Vudizevi Zadozazo will not be protecting your PC. Are you sure you want to exit?";

// How long Exit waits for the engine to take "settings changed" with the
// open mode before the stored mode is put back.
constexpr std::uint32_t kOpenModeSendWaitMs = 3000;

}  // namespace

void CDlgMain::ChangeOperating(std::int32_t value, bool notify) {
  app_.Operating = value;
  RefreshStatus();
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyWrite, &key) !=
      platform::kSuccess) {
    return;
  }
  WriteRegDword(key, "Operating", static_cast<std::uint32_t>(value));
  key.Close();
  if (notify) NotifySettingsChanged(0);
}

void CDlgMain::OnActive() {
  if (app_.Operating != 0) ChangeOperating(0, true);
}

void CDlgMain::OnInactive() {
  if (app_.Operating != 1) ChangeOperating(1, true);
}

void CDlgMain::OnBlockAll() {
  if (app_.Operating != 2) ChangeOperating(2, true);
}

void CDlgMain::SetSliderMode(std::uint16_t net_mode, std::int32_t operating) {
  ConfigNotify notify;
  notify.net_config_changed = NotifyNetConfigChanged;
  CFirewallSettings settings(app_.m_prompt, notify);
  settings.WriteMode(net_mode, true);
  if (app_.Operating != operating) ChangeOperating(operating, true);
}

void CDlgMain::SetModeNormal() { SetSliderMode(kNetModeNormal, 0); }
void CDlgMain::SetModeOpen() { SetSliderMode(kNetModeOpen, 1); }
void CDlgMain::SetModeClosed() { SetSliderMode(kNetModeClosed, 2); }

void CDlgMain::fnSetFirewallStatus(const std::string& level) {
  if (level == "1") {
    SetModeClosed();
  } else if (level == "2") {
    SetModeNormal();
  } else if (level == "3") {
    SetModeOpen();
  }
}

void CDlgMain::LeaveEnginesOpen() {
  const std::int32_t saved = app_.Operating;
  OnInactive();
  if (app_.Operating != saved) {
    // The engine must have read the open mode before the stored one is put
    // back: wait until it has taken the queued "settings changed".
    WaitForSettingsSent(kOpenModeSendWaitMs);
    ChangeOperating(saved, false);
  }
  ConfigNotify notify;
  notify.net_config_changed = NotifyNetConfigChanged;
  CFirewallSettings settings(app_.m_prompt, notify);
  settings.ReadAll();
  const std::uint16_t stored_mode = settings.mode;
  // The network engine's reload reads the registry during the call.
  settings.WriteMode(kNetModeOpen, true);
  settings.WriteMode(stored_mode, false);
}

void CDlgMain::OnAppExit() {
  // Already ending (a stop signal came first): nothing to ask.
  if (exiting_) return;
  if (platform::ui::MessageBox(hwnd(), kExitQuestion, kProductCaption,
                               platform::ui::kMbYesNo | platform::ui::kMbIconQuestion) !=
      platform::ui::kIdYes) {
    return;
  }
  EndConsole();
}

void CDlgMain::OnEndSession() {
  // Leaving the engines open needs the link settled: a start that still
  // waits for the agent ends first, and its end runs the exit.
  if (!initialised_) {
    end_session_pending_ = true;
    // Not minutes of waiting for an agent that is not there.
    CancelAgentWait();
    return;
  }
  EndConsole();
}

void CDlgMain::EndConsole() {
  // A signal may come while Exit's question is open, and Exit may be chosen
  // while a signal's exit waits for the engine: the steps run once.
  if (exiting_) return;
  exiting_ = true;
  StopSessionsThread();
  LeaveEnginesOpen();
  tray_.SetIcon(0);
  platform::ui::PostQuitMessage(0);
}

void CDlgMain::OnSettings() {
  if (!editors_.settings) return;
  // The application host-name refresh drops a pass that overlaps the
  // sheet: its pages write the lists that pass would write.
  SettingsEditCount += 1;
  SettingsSheetOpen = true;
  const bool prompt_shown = prompt_ != nullptr && prompt_->exists();
  if (prompt_shown) prompt_->Enable(false);
  editors_.settings(this, external_);
  if (prompt_shown && prompt_->exists()) prompt_->Enable(true);
  SettingsEditCount += 1;
  SettingsSheetOpen = false;
  RefreshStatus();
  // The sheet's Prompts page writes values the Advanced panel shows.
  ShowMiscSettings();
}

void CDlgMain::OnStatisticsReport(int command) {
  int mode = -1;
  switch (command) {
    case ID_REPORT_APP_BYTES:
      mode = kStatModeAppBytes;
      break;
    case ID_REPORT_APP_CONNECTIONS:
      mode = kStatModeAppConnections;
      break;
    case ID_REPORT_APP_REFUSALS:
      mode = kStatModeAppRefusals;
      break;
    case ID_REPORT_REMOTE_BYTES:
      mode = kStatModeRemoteBytes;
      break;
    case ID_REPORT_REMOTE_CONNECTIONS:
      mode = kStatModeRemoteConnections;
      break;
    case ID_REPORT_REMOTE_REFUSALS:
      mode = kStatModeRemoteRefusals;
      break;
    default:
      return;
  }
  // The tables are built under the statistics lock, which is released
  // before the dialog runs; the dialog owns them.
  StatReportTables tables;
  if (!BuildStatReport(mode, &tables)) return;
  CDlgReports reports(mode, std::move(tables), AppViewServices(app_).more_info_lookup);
  reports.DoModal(this);
}

void CDlgMain::OnSystemInformation() {
  // Tray clicks wait while the dialog is open.
  modal_open_ = true;
  CDlgSysInfo info;
  info.DoModal(this);
  modal_open_ = false;
}

void CDlgMain::OnInitMenuPopup(platform::ui::Menu& menu) {
  if (menu.FindItem(ID_CONTINUE_LEARNING) != nullptr) {
    menu.EnableMenuItem(ID_CONTINUE_LEARNING, app_.Mode == 2 || app_.Mode == 3);
  }
}

bool CDlgMain::OnCommand(int id, int code, platform::ui::Hwnd control) {
  switch (id) {
    case ID_TRAY_OPEN:
      ShowAndActivate();
      return true;
    case ID_HELP_TOPICS:
      OpenHelpTopic(kDefaultHelpTopic);
      return true;
    case ID_SECURITY_HIGH:
      fnSetFirewallStatus("1");
      SetPageFirewallStatus("0");
      return true;
    case ID_SECURITY_CUSTOM:
      fnSetFirewallStatus("2");
      SetPageFirewallStatus("1");
      return true;
    case ID_SECURITY_LOW:
      fnSetFirewallStatus("3");
      SetPageFirewallStatus("2");
      return true;
    case ID_APP_EXIT:
      OnAppExit();
      return true;
    case ID_ADD_APP_SETTING:
      OnAddAppSetting();
      return true;
    case IDC_BUTTON_ACTIVE:
    case ID_ACTIVE:
      OnActive();
      return true;
    case IDC_BUTTON_INACTIVE:
    case ID_INACTIVE:
      OnInactive();
      return true;
    case IDC_BUTTON_BLOCK_ALL:
    case ID_BLOCK_ALL:
      OnBlockAll();
      return true;
    case ID_SETTINGS:
      OnSettings();
      return true;
    case ID_MINIMIZE:
      return true;
    case ID_SHOW_PROMPT:
      ShowAppPrompt();
      return true;
    case ID_CONNECTIONS:
      connections_window_.Open();
      return true;
    case ID_BANDWIDTH:
      bandwidth_window_.Open();
      return true;
    case ID_REPORT_APP_BYTES:
    case ID_REPORT_APP_CONNECTIONS:
    case ID_REPORT_APP_REFUSALS:
    case ID_REPORT_REMOTE_BYTES:
    case ID_REPORT_REMOTE_CONNECTIONS:
    case ID_REPORT_REMOTE_REFUSALS:
      OnStatisticsReport(id);
      return true;
    case ID_LEARN_APPLICATION:
      RunLearnFlow(LearnFlow::kLearnApplication);
      return true;
    case ID_LEARN_BOOT:
      RunLearnFlow(LearnFlow::kLearnBootMode);
      return true;
    case ID_LEARN_PRESET:
      fnRunWizard("8");
      return true;
    case ID_FIRST_RUN:
      RunLearnFlow(LearnFlow::kFirstRunWizard);
      return true;
    case ID_CONTINUE_LEARNING:
      if (app_.Mode == 2) RunLearnFlow(LearnFlow::kContinueBootLearning);
      if (app_.Mode == 3) RunLearnFlow(LearnFlow::kContinueLearning);
      return true;
    case ID_APP_ABOUT:
      OnSystemInformation();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}
