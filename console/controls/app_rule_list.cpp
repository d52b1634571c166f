/*
 * Shows application rules as list rows and turns the user's add, edit and delete into edits of the
 * rule store. Fill sorts rules_ and inserts one row per record in that order, so a row index is
 * also an index into rules_, which SelectedRecords depends on. The add and edit operations run an
 * editor first and stop if it is missing or cancelled. Changes then go through ChangeStore, which
 * works on freshly read records and refills the rows. Fill does nothing until Init has run on a
 * bound list.
 */
#include "console/controls/app_rule_list.h"

#include <algorithm>

#include "console/controls/list_strings.h"
#include "core/config/app_rules_store.h"
#include "core/config/till_time.h"
#include "core/util/path_text.h"
#include "platform/base/clock.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/menu.h"

namespace {

namespace ui = platform::ui;

struct Column {
  std::uint32_t title;
  int width;
};
// The position in this table is the column index: Init inserts entry i as column i, and
// ColumnTexts fills texts[i] to match. A reordering here has to be made there too.
constexpr Column kColumns[CAppRuleList::kColumnCount] = {
    {kIdsColumnApplication, 85}, {kIdsColumnAddresses, 80}, {kIdsColumnServices, 65},
    {kIdsColumnProtocol, 70},    {kIdsColumnAction, 45},    {kIdsColumnConnectionRate, 85},
    {kIdsColumnPath, 70},        {kIdsColumnParentPath, 80}};
// Has to stay the index of the path in both kColumns and ColumnTexts, with the parent's path
// directly after it, because Init passes this index and the next one to FitAllColumns.
constexpr int kPathColumn = 6;  // then the parent's path

// Whole minutes, rounded down: 90,000 ms gives 90 s and then 1 minute.
std::int64_t NowMinutes() { return platform::UnixTimeMs() / 1000 / 60; }

std::string ResponseText(std::int32_t response) {
  switch (response) {
    case kResponseAllow:
      return platform::res::LoadString(kIdsResponseAllow);
    case kResponseDeny:
      return platform::res::LoadString(kIdsResponseDeny);
    case kResponsePrompt:
      return platform::res::LoadString(kIdsResponsePrompt);
    case kResponseNotify:
      return platform::res::LoadString(kIdsResponseNotify);
    default:
      // An unknown response leaves the cell blank.
      return "";
  }
}

// Removes the first record equal to `record`; false when there is none.
bool RemoveEqual(std::vector<CAppRule>& rules, const CAppRule& record) {
  const auto it = std::find(rules.begin(), rules.end(), record);
  if (it == rules.end()) return false;
  rules.erase(it);
  return true;
}

// Replaces the first record equal to `opened` by `edited`, or appends
// `edited` when another writer removed the opened record meanwhile.
void ReplaceEqual(std::vector<CAppRule>& rules, const CAppRule& opened, const CAppRule& edited) {
  const auto it = std::find(rules.begin(), rules.end(), opened);
  if (it != rules.end()) {
    *it = edited;
  } else {
    rules.push_back(edited);
  }
}

}  // namespace

CAppRuleList::CAppRuleList(AppRuleEditor rule_editor, AppSettingsEditor settings_editor,
                           CProgramImages::IconIndex icons, ConfigNotify notify)
    : rule_editor_(std::move(rule_editor)),
      settings_editor_(std::move(settings_editor)),
      notify_(std::move(notify)),
      images_(std::move(icons)) {}

std::vector<std::string> CAppRuleList::ColumnTexts(const CAppRule& rule, std::int64_t now_minutes) {
  // All eight texts start empty, so a column that the record's type does not fill stays blank. A
  // record of an unlisted type still shows its file name and both paths.
  std::vector<std::string> texts(kColumnCount);
  texts[0] = GetFileNameFromPath(rule.filename);
  switch (rule.type) {
    case kRuleList:
      texts[1] = rule.address.GetText();
      texts[2] = rule.ports.GetText();
      texts[3] = rule.protocol.GetText();
      texts[4] = ResponseText(rule.response);
      // The number of connections counts only while limited is nonzero.
      texts[5] = rule.limited != 0 ? std::to_string(rule.num_conn) : "unlimited";
      break;
    case kRuleTrusted:
      texts[4] = platform::res::LoadString(kIdsKindTrusted);
      break;
    case kRuleRecord:
      texts[4] = platform::res::LoadString(kIdsKindRecord);
      break;
    case kRuleUntil:
      texts[4] = platform::res::LoadString(kIdsKindTillTime);
      // Till-time and count entries reuse the connection rate column for what is left of them,
      // either time or number of uses.
      texts[5] = RemainingTimeText(rule.till_time, now_minutes);
      break;
    case kRuleTimes:
      texts[4] = "num times";
      texts[5] = std::to_string(rule.num_times);
      break;
    default:
      break;
  }
  texts[6] = rule.filename;
  texts[7] = rule.parent_filename;
  return texts;
}

BOOL CAppRuleList::Init() {
  ui::ListView* bound = list();
  if (bound == nullptr) return FALSE;
  // Columns go in only once, while a repeated Init still rereads the store and refills the rows.
  if (!initialised_) {
    for (int i = 0; i < kColumnCount; ++i)
      bound->InsertColumn(i, platform::res::LoadString(kColumns[i].title), kColumns[i].width);
    // The two paths, which repeat the program's name, give way first.
    bound->FitAllColumns({kPathColumn, kPathColumn + 1});
  }
  // Set before the call to Fill, which returns at once while this is false.
  initialised_ = true;
  Fill(true);
  return TRUE;
}

void CAppRuleList::Fill(bool reread) {
  if (!initialised_) return;
  if (reread) {
    int key_count = 0;
    ReadAppRules(&rules_, &key_count);
  }
  // Sorting happens on every fill, reread or not. The stable sort keeps records that compare equal
  // in the order they already had, so they don't swap places between refills.
  std::stable_sort(rules_.begin(), rules_.end(),
                   [](const CAppRule& a, const CAppRule& b) { return CompareAppRules(a, b) < 0; });
  ui::ListView* bound = list();
  if (bound == nullptr) return;
  // Redrawing stays off while the rows are replaced, so the user does not see the list empty and
  // fill up again.
  bound->SetRedraw(false);
  bound->DeleteAllItems();
  images_.Reset(*bound);
  // Read once, so that all till-time rows count from the same minute.
  const std::int64_t now = NowMinutes();
  for (int i = 0; i < static_cast<int>(rules_.size()); ++i) {
    const CAppRule& rule = rules_[static_cast<std::size_t>(i)];
    const std::vector<std::string> texts = ColumnTexts(rule, now);
    const int row = bound->InsertItem(i, texts[0], images_.ImageOf(rule.filename));
    for (int column = 1; column < kColumnCount; ++column)
      bound->SetItemText(row, column, texts[static_cast<std::size_t>(column)]);
  }
  bound->SetRedraw(true);
}

// Returns copies, which stay valid when a later Fill replaces rules_.
std::vector<CAppRule> CAppRuleList::SelectedRecords() const {
  std::vector<CAppRule> selected;
  const ui::ListView* bound = list();
  if (bound == nullptr) return selected;
  for (int row = bound->GetNextSelected(); row >= 0; row = bound->GetNextSelected(row)) {
    // A row index with no record behind it is skipped rather than read past the end of rules_.
    if (row < static_cast<int>(rules_.size())) selected.push_back(rules_[static_cast<std::size_t>(row)]);
  }
  return selected;
}

bool CAppRuleList::ChangeStore(const std::function<void(std::vector<CAppRule>&)>& change) {
  // The store as it is now, not the rows: whatever the prompt, the engine
  // read thread or another process stored since the rows were filled
  // stays, and a list never shown never writes over the store.
  const bool written = ModifyAppRules(
      [&change](std::vector<CAppRule>& stored) {
        change(stored);
        return true;
      },
      notify_);
  // Runs after a failed write as well, so the rows show what is stored and not what the user tried
  // to store.
  Fill(true);
  return written;
}

bool CAppRuleList::StoreSetting(CAppRule& record,
                                const std::function<void(std::vector<CAppRule>&, const CAppRule&)>& change) {
  // Done before ChangeStore so that the digests are not worked out while the store is held for the
  // edit.
  record.QueryHashes();
  return ChangeStore([&](std::vector<CAppRule>& stored) { change(stored, record); });
}

bool CAppRuleList::AddRule() {
  CAppRule rule = new_rule_template_;
  if (!rule_editor_ || !rule_editor_(rule, true)) return false;
  // The next add starts with this rule's other settings, but without its program, digests or
  // parent. The template is kept even if the write below fails; a cancelled editor leaves it as it
  // was.
  new_rule_template_ = rule;
  new_rule_template_.filename.clear();
  new_rule_template_.sha1 = {};
  new_rule_template_.parent_filename = "-";
  new_rule_template_.sha1_parent = {};
  // The editor asked for the digests when its OK took the rule.
  return ChangeStore([&](std::vector<CAppRule>& stored) { stored.push_back(rule); });
}

bool CAppRuleList::AddSetting() {
  CAppRule record;
  // Gives the settings dialog a non-rule kind to start from; a record of type kRuleList belongs to
  // the rule editor.
  record.type = kRuleTrusted;
  if (!settings_editor_ || !settings_editor_(record)) return false;
  return StoreSetting(record, [](std::vector<CAppRule>& stored, const CAppRule& added) { stored.push_back(added); });
}

// Edits only the first selected record, however many are selected.
bool CAppRuleList::EditSelected() {
  const std::vector<CAppRule> selected = SelectedRecords();
  if (selected.empty()) return false;
  // A copy: a refill while the dialog runs replaces the rows' records.
  const CAppRule opened = selected.front();
  // The editor changes this copy, while opened stays untouched because ReplaceEqual needs the old
  // contents to find the stored record.
  CAppRule edited = opened;
  if (opened.type == kRuleList) {
    if (!rule_editor_ || !rule_editor_(edited, false)) return false;
    return ChangeStore([&](std::vector<CAppRule>& stored) { ReplaceEqual(stored, opened, edited); });
  }
  // Till-time, count, record and trusted entries keep their kind only in
  // the settings dialog; the rule editor would make them rules.
  if (!settings_editor_ || !settings_editor_(edited)) return false;
  return StoreSetting(edited, [&opened](std::vector<CAppRule>& stored, const CAppRule& record) {
    ReplaceEqual(stored, opened, record);
  });
}

bool CAppRuleList::DeleteSelected() {
  const std::vector<CAppRule> selected = SelectedRecords();
  return ChangeStore([&selected](std::vector<CAppRule>& stored) {
    // Each selected record takes out one equal stored record. With two identical records stored,
    // selecting one row leaves the other, and selecting both rows removes both. A record that is
    // already gone is passed over.
    for (const CAppRule& record : selected) RemoveEqual(stored, record);
  });
}

void CAppRuleList::OnKeyDown(int vk) {
  if (vk == ui::kVkDelete) DeleteSelected();
}

void CAppRuleList::OnContextMenu(ui::Hwnd owner, std::optional<ui::Point> at) {
  ui::Menu menu(std::vector<ui::MenuItemTemplate>{{ID_EDIT, "Edit...", {}}, {ID_ADD, "Add...", {}},
                                                  {ID_DELETE, "Delete", {}}});
  // Edit and Delete need a selection; Add stays available without one, even in an empty list.
  const bool selected = list() != nullptr && list()->GetNextSelected() >= 0;
  menu.EnableMenuItem(ID_EDIT, selected);
  menu.EnableMenuItem(ID_DELETE, selected);
  switch (menu.TrackPopupMenu(owner, at ? at : std::optional<ui::Point>(ui::GetCursorPos()))) {
    case ID_EDIT:
      EditSelected();
      break;
    case ID_ADD:
      AddRule();
      break;
    case ID_DELETE:
      DeleteSelected();
      break;
    default:
      break;
  }
}
