/*
 * Lets the user settle the waiting requests program by program. Activating the page moves the
 * queue into groups_, and current_ picks the program shown. Clicks in the HTML page arrive as
 * wizard commands and those on native controls as window messages; both end in the same handlers.
 * Loading, stepping, Allow and Skip go through ShowCurrentGroup, which pulls current_ back into
 * range and refreshes both the native controls and the HTML page. Calls into the page have an
 * effect only once OnPageBound has found all its functions.
 */
#include "editors/wizard/wiz_application.h"

#include <algorithm>

#include "core/config/protocol_mask.h"
#include "core/engine/engine_link.h"
#include "core/engine/engine_queues.h"
#include "core/util/ipv4_text.h"
#include "editors/wizard/dlg_wizard.h"
#include "editors/wizard/learned_rules.h"
#include "console/app/firewall_app.h"
#include "console/main/learn_host.h"
#include "platform/res/format_text.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_queue.h"

namespace ui = platform::ui;

namespace {

constexpr int kIdFnMoreinfoOk = 74;
constexpr char kCallTypeReviewPage[] = "3";

constexpr const char* kFunctionNames[] = {"RLX_ChangeWizAppMoreInfoBtnState", "RLX_ChangeWizAppAllowBtnState",
                                          "RLX_ChangeWizAppSkipBtnState", "RLX_fnEnaDisNaviBtns",
                                          "RLX_fnUpdateNoOfAppsInfo"};

ui::DialogTemplate ApplicationTemplate() {
  constexpr unsigned kHidden = ui::kStyleHidden;
  return WizPageTemplate(
      CWizApplication::IDD, CWizApplication::IDC_BROWSER,
      {
          {ui::ControlKind::kButton, CWizApplication::IDC_MORE_INFO, "More info...", 300, 8, 70, 14, kHidden},
          {ui::ControlKind::kButton, CWizApplication::IDC_ALLOW, "&Allow", 18, 200, 50, 14, kHidden},
          {ui::ControlKind::kButton, CWizApplication::IDC_SKIP, "&Skip (no rule)", 74, 200, 60, 14, kHidden},
          {ui::ControlKind::kStatic, 0, "Name:", 18, 18, 60, 10, 0},
          {ui::ControlKind::kStatic, 0, "Path:", 114, 18, 60, 10, 0},
          {ui::ControlKind::kEdit, CWizApplication::IDC_NAME, "", 18, 30, 78, 14, ui::kStyleReadOnly},
          {ui::ControlKind::kEdit, CWizApplication::IDC_PATH, "", 114, 30, 210, 14, ui::kStyleReadOnly},
          {ui::ControlKind::kListView, CWizApplication::IDC_LIST, "", 18, 54, 360, 126,
           ui::kStyleSingleSel},
          {ui::ControlKind::kSpin, CWizApplication::IDC_SPIN, "", 340, 200, 10, 14, kHidden},
      });
}

// Two requests of one program for the same protocol, port and remote
// address (when given): the same row and the same allow rule.
bool SameConnection(const CAppRequest& a, const CAppRequest& b) {
  const bool address_a = (a.request_flags & kRequestAddressGiven) != 0;
  const bool address_b = (b.request_flags & kRequestAddressGiven) != 0;
  // A request with a remote address never matches one without; when neither has one, protocol and
  // port decide alone.
  return a.protocol_bit == b.protocol_bit && a.port == b.port && address_a == address_b &&
         (!address_a || a.remote_address == b.remote_address);
}

}  // namespace

CWizApplication::CWizApplication(CDlgWizard& sheet)
    : CWizHtmlPage(sheet, ApplicationTemplate(), "WizApplication.html", IDC_BROWSER) {
  m_dlgMoreInfo.SetCallType(kCallTypeReviewPage);
  // The More Information page's OK comes back here as the close command.
  sheet.external().Register(&m_dlgMoreInfo, kIdFnMoreinfoOk, [this](const ExternalArgs& args) {
    // The first string is the call type the dialog was opened with, so an OK from a dialog of
    // another call type is ignored here.
    if (!args.strings.empty() && args.strings.front() == kCallTypeReviewPage) {
      this->sheet().BroadcastCommand(kWizAppCloseMoreInfo, nullptr);
    }
  });
}

// The callback holds this page's pointer, so it has to be gone before the page is; the dialog's
// address is the key it was registered under.
CWizApplication::~CWizApplication() { sheet().external().Unregister(&m_dlgMoreInfo); }

bool CWizApplication::OnInitDialog() {
  CWizHtmlPage::OnInitDialog();
  // A new window loads a new document, and function ids taken from the old one must not be used
  // with it. OnPageBound sets the flag again.
  functions_bound_ = false;
  return TRUE;
}

void CWizApplication::DoDataExchange(ui::DataExchange& dx) {
  ui::DdxText(dx, IDC_NAME, name_text_);
  ui::DdxText(dx, IDC_PATH, path_text_);
}

void CWizApplication::OnPageBound() {
  for (int i = 0; i < kFunctionCount; ++i) {
    // One missing function leaves functions_bound_ false, so none of them is called.
    if (!GetPageFunctionId(m_script, kFunctionNames[i], &functions_[i])) return;
  }
  functions_bound_ = true;
}

void CWizApplication::FillPage() {
  // A page shown before its document arrived, or loaded anew while shown,
  // shows the current program and its arrows now; a hidden page is filled
  // when it is shown.
  if (!visible()) return;
  // This comes first because it may correct current_, which the arrows are then worked out from.
  ShowCurrentGroup();
  ShowArrows(current_);
}

void CWizApplication::CallFunction(Function function, const CStringArray& arguments) {
  // Before the page has loaded a call does nothing; the page keeps its
  // loaded defaults.
  if (!functions_bound_) return;
  CallPageFunction(m_script, arguments, functions_[function]);
}

void CWizApplication::OnSetActive() {
  LoadPending();
}

void CWizApplication::OnKillActive() { SetLearningPortRange(0, 0); }

BOOL CWizApplication::OnWizardNext() {
  // Allow stores its rules without a notify, so the change is announced here, once for the whole
  // review step.
  NotifySettingsChanged(1);
  return TRUE;
}

void CWizApplication::LoadPending() {
  // Null at the start of each call, so the programs taken now go behind those still waiting from
  // an earlier visit.
  WizAppGroup* group = nullptr;
  for (auto& request : PendingRequests.TakeAllSorted()) {
    // Only the group opened last is compared, so one group per program depends on the sorted order
    // of the queue.
    if (group == nullptr || request->program_path != group->program_path) {
      auto made = std::make_unique<WizAppGroup>();
      made->program_path = request->program_path;
      made->program_folder = request->program_folder;
      made->program_file_name = request->program_file_name;
      group = made.get();
      groups_.push_back(std::move(made));
    }
    // The same connection asked twice (the program connected again, or
    // its request outlived a cancelled run) is one row and one rule.
    const bool repeated = std::any_of(group->requests.begin(), group->requests.end(),
                                      [&](const auto& taken) { return SameConnection(*taken, *request); });
    if (!repeated) group->requests.push_back(std::move(request));
  }

  if (!columns_made_) {
    if (auto* list = Item<ui::ListView>(IDC_LIST)) {
      columns_made_ = true;
      list->InsertColumn(0, platform::res::LoadString(57676), 200);
      list->InsertColumn(1, platform::res::LoadString(57675), 150);
      list->InsertColumn(2, platform::res::LoadString(57674), 150);
    }
  }
  ShowCurrentGroup();
}

void CWizApplication::ShowCurrentGroup() {
  if (exists()) UpdateData(true);
  const int count = static_cast<int>(groups_.size());
  // The lower bound is applied first, so an empty list ends at -1, which valid_index() rejects.
  // With three programs a current_ of 5 becomes 2.
  current_ = std::min(std::max(current_, 0), count - 1);
  auto* list = Item<ui::ListView>(IDC_LIST);
  if (list != nullptr) list->DeleteAllItems();
  if (!valid_index()) {
    path_text_.clear();
    name_text_.clear();
    counter_text_ = platform::res::LoadString(57746);
  } else {
    const WizAppGroup& group = *groups_[static_cast<std::size_t>(current_)];
    counter_text_ = platform::res::FormatText(platform::res::LoadString(57747),
                                              {std::to_string(current_ + 1), std::to_string(count)});
    name_text_ = group.program_file_name;
    path_text_ = group.program_folder;
    if (list != nullptr) {
      for (const auto& request : group.requests) {
        const int row = list->InsertItem(list->item_count(), ProtocolMaskText(request->protocol_bit));
        list->SetItemText(row, 1, std::to_string(request->port));
        // Without a given address the third column stays blank.
        if (request->request_flags & kRequestAddressGiven) {
          list->SetItemText(row, 2, FormatIpAddress(request->remote_address));
        }
      }
    }
  }
  // Sends name_text_ and path_text_ to the edits; the counter has no native control and goes to
  // the HTML page instead.
  if (exists()) UpdateData(false);
  CallFunction(kAppsInfo, {counter_text_});
  UpdateControls();
}

void CWizApplication::UpdateControls() {
  const int count = static_cast<int>(groups_.size());
  if (auto* spin = Item<ui::Spin>(IDC_SPIN)) {
    // An empty list would give an upper end of -1, so it is held at 0.
    spin->SetRange(0, std::max(count - 1, 0));
    spin->Enable(count > 1);
  }
  // Arrows are only switched off here, as when Allow leaves one program of two. For more programs
  // ShowArrows sets them.
  if (count <= 1) CallFunction(kNaviBtns, {"0", "3"});
  const bool any = count >= 1;
  for (const int id : {IDC_MORE_INFO, IDC_ALLOW, IDC_SKIP, IDC_LIST}) {
    if (auto* control = GetDlgItem(id)) control->Enable(any);
  }
  const std::string state = any ? "1" : "0";
  CallFunction(kMoreInfoBtn, {state});
  CallFunction(kAllowBtn, {state});
  CallFunction(kSkipBtn, {state});
}

void CWizApplication::ShowArrows(int index) {
  // In the calls below the first argument turns arrows on or off and the second says which: 1 is
  // back, 2 is forward, 3 is both. With three programs, index 0 has only forward, index 1 both and
  // index 2 only back.
  const int last = static_cast<int>(groups_.size()) - 1;
  if (index == last && index == 0) {
    CallFunction(kNaviBtns, {"0", "3"});
  } else if (index == last) {
    CallFunction(kNaviBtns, {"0", "2"});
    CallFunction(kNaviBtns, {"1", "1"});
  } else if (index == 0) {
    CallFunction(kNaviBtns, {"1", "2"});
    CallFunction(kNaviBtns, {"0", "1"});
  } else {
    CallFunction(kNaviBtns, {"1", "3"});
  }
}

void CWizApplication::MoveBy(int delta) {
  const int last = static_cast<int>(groups_.size()) - 1;
  int n = current_ + delta;
  ShowArrows(n);
  // Stepping past an end stays put: with three programs, 2 + 1 gives 3, comes back to 2 and
  // nothing is redrawn. With none, n becomes 0 and ShowCurrentGroup sets current_ to -1 again.
  n = std::max(std::min(n, last), 0);
  if (n != current_) {
    current_ = n;
    ShowCurrentGroup();
  }
}

void CWizApplication::OnAllow() {
  if (!valid_index()) {
    ShowCurrentGroup();
    return;
  }
  const std::size_t index = static_cast<std::size_t>(current_);
  std::string zone_name;
  if (CLearnHost* host = sheet().learn_host()) zone_name = host->LearnApp().DefaultZone;
  const CAddrSpec zone = LookUpLocalZone(zone_name);
  // This reference dies with the erase below, so all the rules are built before it.
  WizAppGroup& group = *groups_[index];
  std::vector<CAppRule> rules;
  for (const auto& request : group.requests) {
    CAppRule rule = MakeLearnedRule(*request, zone, first_port_, last_port_);
    rule.filename = group.program_path;
    // Replaces the parent path that MakeLearnedRule copied from the request.
    rule.parent_filename = "-";
    rules.push_back(std::move(rule));
  }
  groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(index));
  // The next program slides into the freed place, so the index moves only when the last one went:
  // of three programs with current_ 2, two remain and current_ becomes 1. Removing the only
  // program gives -1.
  if (current_ > static_cast<int>(groups_.size()) - 1) --current_;
  StoreLearnedRules(rules);
  ShowCurrentGroup();
}

void CWizApplication::OnSkip() {
  if (valid_index()) {
    groups_.erase(groups_.begin() + current_);
    if (current_ > static_cast<int>(groups_.size()) - 1) --current_;
  }
  ShowCurrentGroup();
}

void CWizApplication::OnMoreInfo() {
  if (!valid_index()) return;
  const WizAppGroup& group = *groups_[static_cast<std::size_t>(current_)];
  // The dialog looks a program up by its path, so a group without one opens nothing.
  if (group.program_path.empty()) return;
  m_dlgMoreInfo.SetCallType(kCallTypeReviewPage);
  m_dlgMoreInfo.m_strProgramPath = group.program_path;
  m_dlgMoreInfo.DoModal(&sheet());
}

void CWizApplication::OnWizardCommand(std::int32_t code, const CStringArray* /*arguments*/) {
  switch (code) {
    case kWizAppCloseMoreInfo:
      // Posted and not sent, so the dialog closes from its message loop after the script call that
      // brought the command has returned.
      if (m_dlgMoreInfo.exists()) ui::PostMessage(m_dlgMoreInfo.hwnd(), ui::kWmClose);
      break;
    case kWizAppMoreInfo:
      OnMoreInfo();
      break;
    case kWizAppAllow:
      OnAllow();
      break;
    case kWizAppSkip:
      OnSkip();
      break;
    case kWizAppSpinFwd:
      MoveBy(1);
      break;
    case kWizAppSpinBkw:
      MoveBy(-1);
      break;
    default:
      break;
  }
}

bool CWizApplication::OnCommand(int id, int code, ui::Hwnd control) {
  // Code 0 is a button click; other notifications of these controls go to the base class.
  if (code != 0) return CWizHtmlPage::OnCommand(id, code, control);
  switch (id) {
    case IDC_MORE_INFO:
      OnMoreInfo();
      return true;
    case IDC_ALLOW:
      OnAllow();
      return true;
    case IDC_SKIP:
      OnSkip();
      return true;
    default:
      return CWizHtmlPage::OnCommand(id, code, control);
  }
}

ui::LResult CWizApplication::OnNotify(const ui::NotifyHeader& header) {
  if (header.id == IDC_SPIN && header.code == ui::kUdnDeltaPos) {
    // The cast holds only for this notification, so the id and the code are both checked first.
    // The delta is the step in programs, negative for backwards.
    MoveBy(reinterpret_cast<const ui::SpinNotify&>(header).delta);
    return 0;
  }
  return CWizHtmlPage::OnNotify(header);
}
