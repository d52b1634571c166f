// The main dialog's side of the main page: the page-function wrappers, the
// window.external methods it serves, view switching, the lists'
// notifications, the traffic graphs, the settings panel, the learning runs
// and the help.
#include <mutex>

#include "console/app/firewall_app.h"
#include "console/framework/product.h"
#include "console/main/dlg_main.h"
#include "console/main/main_ids.h"
#include "console/main/misc_settings_check.h"
#include "console/main/traffic_texts.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/config_keys.h"
#include "core/config/firewall_settings.h"
#include "core/engine/engine_link.h"
#include "core/monitor/conn_record.h"
#include "core/util/registry_values.h"
#include "core/util/system_info.h"
#include "core/wire/network_engine_records.h"
#include "platform/registry/reg_key.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_box.h"
#include "platform/ui/timers.h"

namespace {

// How many high-priority alerts the page's summary lists.
constexpr std::size_t kRecentAlertsShown = 3;

// The window.external identifiers that the main dialog serves.
enum ExternalId {
  // Each value is the key RegisterExternalMethods registers a handler under, so the numbers are
  // spelled out and must not shift when an entry is added or removed; the gaps are numbers this
  // dialog does not serve.
  kIdChangeCtrlType = 1,
  kIdChangeRptStatsDataType = 2,
  kIdChangeRptStatsPeriod = 3,
  kIdDisplayGraph = 4,
  kIdCfgAppAddRule = 15,
  kIdCfgAppEditRule = 16,
  kIdCfgAppRemoveRule = 17,
  kIdCfgNWAddRule = 18,
  kIdCfgNWEditRule = 19,
  kIdCfgNWRemoveRule = 20,
  kIdCfgNWMoveUpRule = 21,
  kIdCfgNWMoveDownRule = 22,
  kIdCfgMiscPassValues = 48,
  kIdSetFirewallStatus = 49,
  kIdPromptPortIPOptions = 55,
  kIdRunWizard = 56,
  kIdCfgAddNew = 57,
  kIdShowProtocolGraph = 60,
  kIdShowHardwareInfo = 61,
  kIdShowProtocoldrawAppGraph = 62,
  kIdF1Pressed = 72,
  kIdMoreinfoOK = 74,
  kIdAbout = 84,
  kIdCallFromAboutDlg = 85,
};

// Builds the callbacks for a settings object that stores values: one tells the application engine
// which kind of setting changed, the other has the network engine reload. fnCfgMiscPassValues uses
// it, while ShowMiscSettings passes none because it only reads.
ConfigNotify EngineNotify() {
  ConfigNotify notify;
  notify.settings_changed = [](std::int32_t kind) { NotifySettingsChanged(kind); };
  notify.net_config_changed = NotifyNetConfigChanged;
  return notify;
}

}  // namespace

// Ties each identifier to a small handler that unpacks the call's arguments and forwards them to a
// method here or straight to a list. The handlers capture this dialog, so they may run only while
// it exists.
void CDlgMain::RegisterExternalMethods() {
  auto on = [this](int id, std::function<void(const ExternalArgs&)> handler) {
    external_.Register(this, id, std::move(handler));
  };
  // Strings are taken by position, and at() throws when a call brought fewer than its handler
  // reads. The result refers into the call's own arguments, so a method that wants to keep a text
  // must copy it.
  auto text = [](const ExternalArgs& args, std::size_t i) -> const std::string& {
    return args.strings.at(i);
  };
  on(kIdChangeCtrlType, [this, text](const ExternalArgs& a) { ChangeCtrlType(text(a, 0)); });
  on(kIdChangeRptStatsDataType, [this](const ExternalArgs& a) { ChangeRptStatsDataType(a.number); });
  on(kIdChangeRptStatsPeriod, [this](const ExternalArgs& a) { ChangeRptStatsPeriod(a.number); });
  on(kIdDisplayGraph, [this](const ExternalArgs&) { DisplayGraph(); });
  on(kIdCfgAppAddRule, [this](const ExternalArgs&) { app_rules_.AddRule(); });
  on(kIdCfgAppEditRule, [this](const ExternalArgs&) { app_rules_.EditSelected(); });
  on(kIdCfgAppRemoveRule, [this](const ExternalArgs&) { app_rules_.DeleteSelected(); });
  on(kIdCfgNWAddRule, [this](const ExternalArgs&) { net_rules_.AddRule(); });
  on(kIdCfgNWEditRule, [this](const ExternalArgs&) { net_rules_.EditSelected(); });
  on(kIdCfgNWRemoveRule, [this](const ExternalArgs&) { net_rules_.DeleteSelected(); });
  on(kIdCfgNWMoveUpRule, [this](const ExternalArgs&) { net_rules_.MoveUp(); });
  on(kIdCfgNWMoveDownRule, [this](const ExternalArgs&) { net_rules_.MoveDown(); });
  on(kIdCfgMiscPassValues,
     [this, text](const ExternalArgs& a) { fnCfgMiscPassValues(text(a, 0), text(a, 1)); });
  on(kIdSetFirewallStatus, [this, text](const ExternalArgs& a) { fnSetFirewallStatus(text(a, 0)); });
  // The prompt page's call goes to the prompt, which registers its own
  // handler on its dialog.
  on(kIdPromptPortIPOptions, [](const ExternalArgs&) {});
  on(kIdRunWizard, [this, text](const ExternalArgs& a) { fnRunWizard(text(a, 0)); });
  on(kIdCfgAddNew, [this, text](const ExternalArgs& a) { fnCfgAddNew(text(a, 0)); });
  on(kIdShowProtocolGraph, [this](const ExternalArgs&) { fnShowProtocolGraph(); });
  on(kIdShowHardwareInfo, [this](const ExternalArgs&) { fnShowHardwareInfo(); });
  on(kIdShowProtocoldrawAppGraph, [this](const ExternalArgs&) { fnShowProtocoldrawAppGraph(); });
  on(kIdF1Pressed, [this, text](const ExternalArgs& a) { fnF1Pressed(text(a, 0), text(a, 1)); });
  on(kIdMoreinfoOK, [this, text](const ExternalArgs& a) { fnMoreinfoOK(text(a, 0)); });
  // The handler returns nothing, so the dialog result of fnAbout is dropped here.
  on(kIdAbout, [this](const ExternalArgs&) { fnAbout(); });
  on(kIdCallFromAboutDlg, [this, text](const ExternalArgs& a) { fnCallFromAboutDlg(text(a, 0)); });
}

// ---- page-function wrappers

void CDlgMain::SetPageFirewallStatus(const std::string& slider_value) {
  // Moves the slider only and changes no mode. The slider counts one below the level codes of
  // fnSetFirewallStatus: the High command sets level "1" and then shows slider value "0".
  CallPage(kFnInitializeFirewallStatus, {slider_value});
}

void CDlgMain::SetAlertDescription(const std::string& text) { CallPage(kFnSetAlertLargeDescr, {text}); }

void CDlgMain::SetAlertCount(int count) { CallPage(kFnSummaryContentAlerts, {std::to_string(count)}); }

void CDlgMain::HighlightAlertContent(const std::string& text) {
  // The page lists the three latest; an empty text clears its list.
  if (text.empty()) {
    recent_alerts_.clear();
  } else {
    // Newest first: with C, B, A kept, a new D gives D, C, B, A, and the cut below drops A. The
    // list is updated before the page is called, so it is right even when the call fails.
    recent_alerts_.insert(recent_alerts_.begin(), text);
    if (recent_alerts_.size() > kRecentAlertsShown) recent_alerts_.resize(kRecentAlertsShown);
  }
  // The page gets just the new text, not the kept list.
  CallPage(kFnChangeHighlightAlertCont, {text});
}

void CDlgMain::ShowMiscSettings() {
  CFirewallSettings settings(app_.m_prompt);
  settings.ReadAll();
  std::string text = settings.ToPageText();
  // The text becomes the baseline for the next Apply only if the page took it. Storing it after a
  // failed call would make fnCfgMiscPassValues compare the user's fields with values the panel
  // never showed.
  if (CallPage(kFnCfgMiscSetInitialValues, {text})) misc_shown_ = std::move(text);
}

// ---- view switching

void CDlgMain::ChangeCtrlType(const std::string& code) {
  // Connections: the list is live, and monitoring on, only while shown.
  if (code == "1") {
    connections_.ShowView();
  } else {
    connections_.HideView();
    // Empties the Activity box, which described a selected connection. This also runs on a switch
    // between two other views, because the previous view is not looked at.
    CallPage(kFnSetApplicationInfoCnts, {"1", "1", ""});
  }
  // Every list's visibility follows from the code alone, so one list shows at a time and an
  // unknown code hides all six. The lists must exist before the page can call this.
  ListForView(3)->Show(code == "3");
  // Statistics are set up again at every showing, unlike the application rules, network rules and
  // sessions below, which are initialised once, just before they are first shown.
  if (code == "3") stats_.Init();
  if (code == "2" && !app_rules_.initialised()) app_rules_.Init();
  ListForView(2)->Show(code == "2");
  if (code == "6" && !sessions_list_.initialised()) sessions_list_.Init();
  ListForView(6)->Show(code == "6");
  if (code == "4" && !net_rules_.initialised()) net_rules_.Init();
  ListForView(4)->Show(code == "4");
  // Alerts: shown, the next poll follows at once; hidden, every second.
  TimerRecord& alerts_timer = Timer(kTimerAlerts);
  if (code == "5") {
    ListForView(5)->Show(true);
    // A busy timer is not re-armed here, and its recorded period stays as it was too.
    if (!alerts_timer.busy) {
      alerts_timer.period = kAlertsPeriodAtOnce;
      platform::ui::SetTimer(hwnd(), kTimerAlerts, alerts_timer.period);
    }
  } else {
    ListForView(5)->Show(false);
    // The slower period is recorded even while the timer is busy; only arming it is skipped then.
    alerts_timer.period = kAlertsPeriodHidden;
    if (!alerts_timer.busy) platform::ui::SetTimer(hwnd(), kTimerAlerts, alerts_timer.period);
  }
  // The sessions object may not have been created yet. Once it is, it runs only while its list is
  // the one shown.
  if (sessions_) sessions_->SetRunning(code == "6");
}

void CDlgMain::ChangeRptStatsDataType(std::uint16_t index) {
  // A reloaded list has no selection: the information box is cleared.
  if (stats_.SetMode(index)) CallPage(kFnSetApplicationInfoCnts, {"0", "1", ""});
}

void CDlgMain::ChangeRptStatsPeriod(std::uint16_t index) {
  // Clears the Statistics box on a reload, as a change of data type does.
  if (stats_.SetPeriod(index)) CallPage(kFnSetApplicationInfoCnts, {"0", "1", ""});
}

void CDlgMain::DisplayGraph() { bandwidth_window_.Open(); }

// ---- list notifications

void CDlgMain::SendInfoText(const char* area, const PageInfoText& info) {
  // The page function takes the area first, then the status, then the text; the calls that clear a
  // box pass an empty text in the same order.
  CallPage(kFnSetApplicationInfoCnts, {area, info.status, info.text});
}

platform::ui::LResult CDlgMain::OnNotify(const platform::ui::NotifyHeader& header) {
  using platform::ui::kLvnColumnClick;
  // Notifications can arrive before the alerts list is made, hence the pointer test. This branch
  // does not return, so the base class sees the alerts list's notifications as well.
  if (alerts_ && header.id == IDC_LIST_ALERTS) {
    std::string text;
    if (header.code == platform::ui::kNmClick) {
      text = alerts_->GetSelectedAlertText();
    } else if (header.code == platform::ui::kLvnKeyDown) {
      // The cast is valid only because the code was checked first: a key-down notification is a
      // larger record that begins with this header. The same holds for the column and key casts
      // below.
      text = alerts_->GetAdjacentAlertText(reinterpret_cast<const platform::ui::KeyDownNotify&>(header).vk);
    }
    // The text stays empty for other notifications, and the description already on the page is
    // then left alone.
    if (!text.empty()) SetAlertDescription(text);
  } else if (header.id == IDC_LIST_CONNECTIONS) {
    switch (header.code) {
      case kLvnColumnClick:
        connections_.OnColumnClick(reinterpret_cast<const platform::ui::ColumnNotify&>(header).column);
        return 0;
      case platform::ui::kNmRClick:
        connections_.OnContextMenu();
        return 0;
      case platform::ui::kNmClick:
        // A click sends its result even when the text is empty, so the box can be cleared; a key
        // press below sends only a text that is not empty.
        SendInfoText("1", connections_.GetSelectedInfoText());
        return 0;
      case platform::ui::kLvnKeyDown: {
        const PageInfoText info =
            connections_.OnKeyDown(reinterpret_cast<const platform::ui::KeyDownNotify&>(header).vk);
        if (!info.text.empty()) SendInfoText("1", info);
        return 0;
      }
      default:
        break;
    }
  } else if (header.id == IDC_LIST_APP_RULES) {
    switch (header.code) {
      case platform::ui::kNmDblClk:
        app_rules_.EditSelected();
        return 0;
      case platform::ui::kNmRClick:
        app_rules_.OnContextMenu(hwnd());
        return 0;
      case platform::ui::kLvnKeyDown:
        app_rules_.OnKeyDown(reinterpret_cast<const platform::ui::KeyDownNotify&>(header).vk);
        return 0;
      default:
        break;
    }
  } else if (header.id == IDC_LIST_NET_RULES) {
    switch (header.code) {
      case platform::ui::kNmDblClk:
        net_rules_.EditSelected();
        return 0;
      case platform::ui::kLvnKeyDown:
        net_rules_.OnKeyDown(reinterpret_cast<const platform::ui::KeyDownNotify&>(header).vk);
        return 0;
      case platform::ui::kNmRClick:
        net_rules_.OnContextMenu(hwnd());
        return 0;
      default:
        break;
    }
  } else if (header.id == IDC_LIST_STATS) {
    if (header.code == kLvnColumnClick) {
      stats_.OnColumnClick(reinterpret_cast<const platform::ui::ColumnNotify&>(header).column);
      return 0;
    }
    if (header.code == platform::ui::kNmClick) {
      SendInfoText("0", stats_.GetInfoText());
      return 0;
    }
  }
  return CDialog::OnNotify(header);
}

// ---- traffic graphs and hardware

void CDlgMain::fnShowProtocolGraph() {
  CInspectDevice* device = TheInspectDevice();
  // Without an open device or an adapter list the page is not called, so the graph keeps its last
  // drawing.
  if (device == nullptr || !device->GetAdapters()) return;
  ProtocolTotals totals{};
  for (const AdapterEntry& adapter : device->Adapters()) {
    // The buffer starts zeroed for each adapter. One whose counters cannot be read or decoded is
    // left out, and the totals cover the rest.
    std::array<std::uint8_t, kAdapterStatsSize> record{};
    AdapterCounters counters;
    if (device->GetAdapterStats(adapter.id, record) && DecodeAdapterCounters(record, &counters)) {
      AddAdapterCounters(counters.first, counters.second, &totals);
    }
  }
  const std::string shares = ProtocolSharesText(totals);
  if (!shares.empty()) CallPage(kFnDrawSummTrafficNWGraph, {shares});
}

void CDlgMain::fnShowProtocoldrawAppGraph() {
  // The text is built under the table's lock; the page is called after it
  // is released, so a page call never holds up the engine's read thread.
  std::string text;
  {
    // Declared before the guard, so it is destroyed after the guard: the lock is released first
    // and the copied records are freed outside it.
    std::vector<CConnRecord> records;
    std::lock_guard guard(app_.ConnectionTable.Lock());
    app_.ConnectionTable.ForEach([&records](const CConnRecord& record) { records.push_back(record); });
    text = AppTrafficText(records);
  }
  // Called even when no connection was recorded, unlike the protocol graph, which skips an empty
  // text.
  CallPage(kFnDrawSummTrafficAppGraph, {text});
}

void CDlgMain::fnShowHardwareInfo() { CallPage(kFnHWdataDisp, {CSystemInfo().ToPageText()}); }

// ---- settings panel

void CDlgMain::fnCfgMiscPassValues(const std::string& command, const std::string& fields) {
  const std::string problem = CheckMiscSettingsText(command, fields);
  if (!problem.empty()) {
    platform::ui::MessageBox(hwnd(), problem, kProductCaption,
                             platform::ui::kMbOk | platform::ui::kMbIconWarning);
    // Nothing has been stored at this point; the panel goes back to the stored values and the
    // rejected entries are replaced.
    ShowMiscSettings();
    return;
  }
  // Read first, so that the values the panel does not show (the engine's
  // mode among them) are written back as they are.
  CFirewallSettings settings(app_.m_prompt, EngineNotify());
  settings.ReadAll();
  // The text last shown is the baseline: a field still equal to it counts as unchanged and is not
  // stored, so an untouched field does not overwrite a value another editor has written since.
  settings.FromPageText(command, fields, misc_shown_);
  // Must come after the store: it reads the settings back and replaces the baseline, so the next
  // Apply is compared with the new values.
  ShowMiscSettings();
}

// ---- learning runs

void CDlgMain::fnRunWizard(const std::string& category) {
  // Two categories have flows of their own, which are started without the category; any other
  // text, even an empty one, goes to the category wizard as it is.
  if (category == "2") {
    RunLearnFlow(LearnFlow::kLearnBootMode);
  } else if (category == "8") {
    RunLearnFlow(LearnFlow::kPresetWizard);
  } else {
    RunLearnFlow(LearnFlow::kCategoryWizard, category);
  }
}

void CDlgMain::RunLearnFlow(LearnFlow flow, const std::string& category) {
  // The editor is empty when the dialog was built without an editor set; no run starts then, but
  // the panel is still refreshed.
  if (editors_.learn) editors_.learn(*this, flow, category);
  // The learning wizard stores prompt values the Advanced panel shows.
  ShowMiscSettings();
}

void CDlgMain::fnCfgAddNew(const std::string& code) {
  if (code == "1") {
    app_rules_.AddRule();
  } else if (code == "2") {
    net_rules_.AddRule();
  } else if (code == "3" || code == "4") {
    // One editor serves both codes and is told which by its first argument: true for "3", false
    // for "4". A code outside "1" to "5" does nothing.
    if (editors_.add_program) editors_.add_program(code == "3", this);
  } else if (code == "5") {
    if (editors_.add_zone) editors_.add_zone(this);
  }
}

void CDlgMain::OnAddAppSetting() {
  // The page switches its section (its own ChangeCtrlType calls follow and
  // change nothing); the list is shown at once, so the new record appears
  // where the user looks.
  CallPage(kFnShowView, {"apprules"});
  // Also reads the rules if this list was never shown, so the record is added to an initialised
  // list even when the page call failed.
  ChangeCtrlType("2");
  app_rules_.AddSetting();
}

// ---- help, More Information and About

void CDlgMain::fnF1Pressed(const std::string& section, const std::string& subsection) {
  bool wrong_section = false;
  const std::string topic = HelpTopicFor(section, subsection, &wrong_section);
  if (wrong_section) {
    platform::ui::MessageBox(hwnd(), "Wrong values passed to help function!", kProductCaption,
                             platform::ui::kMbOk);
  }
  // Reached after the warning too: a wrong section still opens the topic HelpTopicFor returned.
  OpenHelpTopic(topic);
}

void CDlgMain::OpenHelpTopic(const std::string& topic) { help_.OpenTopic(hwnd(), topic); }

void CDlgMain::fnMoreinfoOK(const std::string& caller) {
  // "1" is the prompt's More Information window, "2" the connections
  // list's; the wizards' calls ("3", "4") have no window in this console.
  if (caller == "1" && prompt_ && prompt_->exists()) {
    // Sent to the prompt, not to the More Information window itself. Posting lets this call return
    // to the page's script before anything is closed.
    platform::ui::PostMessage(prompt_->hwnd(), WM_CLOSE_MORE_INFO);
  } else if (caller == "2" && connections_.more_info().exists()) {
    // Here the window itself gets the close message, posted for the same reason.
    platform::ui::PostMessage(connections_.more_info().hwnd(), platform::ui::kWmClose);
  }
}

// Does not return until the dialog has closed; its own page asks for that through
// fnCallFromAboutDlg while this call is still waiting.
int CDlgMain::fnAbout() { return about_.DoModal(this); }

void CDlgMain::fnCallFromAboutDlg(const std::string& code) {
  // Posted, so the dialog closes from its own message loop after the script's call has returned. A
  // late call, with the dialog already gone, does nothing.
  if (code == "1" && about_.exists()) platform::ui::PostMessage(about_.hwnd(), platform::ui::kWmClose);
}
