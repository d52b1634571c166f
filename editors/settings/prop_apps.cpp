/*
 * Keeps a working copy of the application rules in m_rules and draws it so that a row number is
 * also an index into that vector. ReadStore fills the copy, FillList sorts and shows it, and the
 * button handlers change the copy and mark the page modified; the store stays as it was until
 * WriteChanges. A handler that changes the copy has to refill the list or delete the same rows, or
 * the next selection would point at another record.
 */
#include "editors/settings/prop_apps.h"

#include <algorithm>
#include <string>

#include "core/config/app_rules_store.h"
#include "core/util/path_text.h"
#include "editors/rules/dlg_app_rule.h"
#include "editors/rules/dlg_app_settings.h"
#include "core/config/till_time.h"
#include "editors/settings/settings_lists.h"
#include "platform/base/clock.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"

namespace {

namespace ui = platform::ui;
using platform::res::LoadString;

ui::DialogTemplate AppsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CPropApps::IDD;
  t.title = "Applications";
  // Wide enough that a rule's name, address range, ports, protocol,
  // action and rate show whole beside the start of its two paths (the
  // sheet takes the widest page's size).
  t.cx = 480;
  t.cy = 192;
  t.controls = {
      {ControlKind::kListView, CPropApps::IDC_LIST, "", 7, 7, 466, 157, 0},
      {ControlKind::kButton, CPropApps::IDC_EDIT, "&Edit...", 7, 171, 60, 14, 0},
      {ControlKind::kButton, CPropApps::IDC_ADD_RULE, "&Add Rule...", 74, 171, 60, 14, 0},
      {ControlKind::kButton, CPropApps::IDC_ADD_SETTING, "Add Setting...", 141, 171, 60, 14, 0},
      {ControlKind::kButton, CPropApps::IDC_DELETE, "Delete", 208, 171, 60, 14, 0},
  };
  return t;
}

// An unknown response gives an empty text, so such a record still gets its row, with a blank
// action.
std::string ResponseText(std::int32_t response) {
  switch (response) {
    case kResponseAllow: return LoadString(57730);
    case kResponseDeny: return LoadString(57731);
    case kResponsePrompt: return LoadString(57732);
    case kResponseNotify: return LoadString(57733);
    default: return {};
  }
}

}  // namespace

CPropApps::CPropApps(CExternalDispatch& external, const ConfigNotify& notify)
    : CSettingsPage(AppsTemplate(), notify), external_(external) {}

bool CPropApps::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  m_list.SubclassDlgItem(IDC_LIST, this);
  SetColumns(m_list, {LoadString(57673), LoadString(57674), LoadString(57675), LoadString(57676),
                      LoadString(57677), LoadString(57678), LoadString(57679), LoadString(57813)},
             {6, 7});
  ReadStore();
  return true;
}

// Takes the records and the key count in one read, because WriteAppRules is given both and they
// must belong together. Edits not yet written are lost here, so it runs when the page opens and
// right after a write.
void CPropApps::ReadStore() {
  ReadAppRules(&m_rules, &m_nKeyCount);
  FillList();
}

void CPropApps::FillList() {
  // Sorting comes before the view check, so the copy is in order even without a list control. The
  // stable sort leaves records that compare equal in their previous order, so they do not swap
  // places from one refill to the next.
  std::stable_sort(m_rules.begin(), m_rules.end(),
                   [](const CAppRule& a, const CAppRule& b) { return CompareAppRules(a, b) < 0; });
  ui::ListView* view = m_list.list();
  if (view == nullptr) return;
  // Whole minutes, rounded down: 150000 ms gives 150 s and then 2. The time is taken once, so that
  // all rows count from the same moment.
  const std::int64_t now_minutes = platform::UnixTimeMs() / 1000 / 60;
  view->SetRedraw(false);
  view->DeleteAllItems();
  for (std::size_t i = 0; i < m_rules.size(); ++i) {
    const CAppRule& rule = m_rules[i];
    const int row = view->InsertItem(static_cast<int>(i), GetFileNameFromPath(rule.filename));
    std::string action;
    std::string rate;
    // Address, ports and protocol are set for kRuleList alone and stay blank for the other types.
    // The rate column changes its meaning with the type: a connection limit, a remaining time or a
    // count.
    switch (rule.type) {
      case kRuleList:
        view->SetItemText(row, 1, rule.address.GetText());
        view->SetItemText(row, 2, rule.ports.GetText());
        view->SetItemText(row, 3, rule.protocol.GetText());
        action = ResponseText(rule.response);
        rate = rule.limited ? std::to_string(rule.num_conn) : "unlimited";
        break;
      case kRuleTrusted: action = LoadString(57734); break;
      case kRuleRecord: action = LoadString(57735); break;
      case kRuleUntil:
        action = LoadString(57736);
        rate = RemainingTimeText(rule.till_time, now_minutes);
        break;
      case kRuleTimes:
        action = "num times";
        rate = std::to_string(rule.num_times);
        break;
      default: break;
    }
    view->SetItemText(row, 4, action);
    view->SetItemText(row, 5, rate);
    view->SetItemText(row, 6, rule.filename);
    view->SetItemText(row, 7, rule.parent_filename);
  }
  view->SetRedraw(true);
  UpdateButtons();
}

void CPropApps::UpdateButtons() {
  const std::size_t selected = SelectedRows(m_list).size();
  if (auto* remove = GetDlgItem(IDC_DELETE)) remove->Enable(selected >= 1);
  if (auto* edit = GetDlgItem(IDC_EDIT)) edit->Enable(selected == 1);
}

// When adding, the dialog does not receive the passed record; its type alone matters, to choose
// the editor. Unless the dialog ends with OK the record is left untouched, so a caller can simply
// return.
bool CPropApps::EditRecord(CAppRule& rule, bool adding) {
  if (rule.type == kRuleList) {
    CDlgAppRule editor(external_);
    editor.Reset();
    editor.new_rule = adding ? 1 : 0;
    if (!adding) editor.m_rule = rule;
    if (editor.DoModal(this) != ui::kIdOk) return false;
    rule = editor.m_rule;
    return true;
  }
  CDlgAppSettings settings;
  if (!adding) settings.m_rule = rule;
  if (settings.DoModal(this) != ui::kIdOk) return false;
  rule = settings.m_rule;
  return true;
}

void CPropApps::OnAddRule() {
  CAppRule rule;
  if (!EditRecord(rule, true)) return;
  // Has to follow EditRecord, which overwrites the whole record with the editor's result.
  rule.QueryHashes();
  m_rules.push_back(rule);
  FillList();
  MarkModified();
}

void CPropApps::OnAddSetting() {
  CAppRule rule;
  // Steers EditRecord to the settings dialog. The type is not final, as the dialog's result
  // replaces it too.
  rule.type = kRuleTrusted;
  if (!EditRecord(rule, true)) return;
  rule.QueryHashes();
  m_rules.push_back(rule);
  FillList();
  MarkModified();
}

void CPropApps::OnEdit() {
  const std::vector<int> rows = SelectedRows(m_list);
  // A double click comes here whatever the state of the Edit button, so the selection may be
  // empty. With several rows selected the first one is edited.
  if (rows.empty() || static_cast<std::size_t>(rows.front()) >= m_rules.size()) return;
  CAppRule rule = m_rules[static_cast<std::size_t>(rows.front())];
  if (!EditRecord(rule, false)) return;
  // Stored under the old index before FillList sorts, since the record may move to another row
  // then.
  m_rules[static_cast<std::size_t>(rows.front())] = rule;
  MarkModified();
  FillList();
}

void CPropApps::OnDelete() {
  const std::vector<int> rows = SelectedRows(m_list);
  EraseRows(m_rules, rows);
  // Rows are deleted from the last to the first, as each deletion moves up the rows below it: with
  // rows 1 and 3 selected, deleting 1 first would turn 3 into 2. What remains is still sorted, so
  // no refill is needed.
  if (ui::ListView* view = m_list.list())
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) view->DeleteItem(*it);
  MarkModified();
  UpdateButtons();
}

bool CPropApps::OnCommand(int id, int code, ui::Hwnd control) {
  if (code != ui::kBnClicked) return CSettingsPage::OnCommand(id, code, control);
  switch (id) {
    case IDC_EDIT: OnEdit(); return true;
    case IDC_ADD_RULE: OnAddRule(); return true;
    case IDC_ADD_SETTING: OnAddSetting(); return true;
    case IDC_DELETE: OnDelete(); return true;
    default: return CSettingsPage::OnCommand(id, code, control);
  }
}

ui::LResult CPropApps::OnNotify(const ui::NotifyHeader& header) {
  if (header.id == IDC_LIST) {
    if (header.code == ui::kNmClick || header.code == ui::kLvnItemChanged) UpdateButtons();
    if (header.code == ui::kNmDblClk) OnEdit();
  }
  return CSettingsPage::OnNotify(header);
}

bool CPropApps::WriteChanges() {
  // The store is written before the notification, so that a listener reading it finds the new
  // rules.
  WriteAppRules(m_rules, m_nKeyCount);
  NotifySettings(1);
  WakeAppAddressRefresh();
  // The write marks superseded records dropped in the working list and
  // changes the number of entry keys: go on from what was stored, so a
  // later Apply writes what the list shows.
  ReadStore();
  return true;
}
