/*
 * Lets the user add, edit, delete and reorder network rules while keeping three things in step by
 * index: rules_, the stored rules and the list rows. A successful change follows one path: the
 * address refresh is cancelled, rules_ is changed, the store is written, the rows are redrawn, the
 * engine reloads and the refresh is woken. Init adds the columns and has to come before Reload can
 * do anything. The rule code draws through this object, which passes row and cell calls on to the
 * bound list.
 */
#include "console/controls/net_rule_list.h"

#include <span>
#include <string>

#include "core/config/net_rules_store.h"
#include "core/monitor/host_name_refresh.h"
#include "platform/ui/menu.h"

namespace {

namespace ui = platform::ui;

struct Column {
  const char* title;
  int width;
};
// Each at least as wide as its title in the styled header, together within
// the main page's list.
constexpr Column kColumns[] = {{"S.No.", 40},        {"Action", 60},       {"Direction", 70},       {"Protocol", 80},
                               {"Address(es)", 122}, {"Service(s)", 122}, {"Generate Alert", 100}};
constexpr int kAddressColumn = 4;  // then the services

}  // namespace

NetRuleRefreshSignals NetRuleRefreshSignals::Refresh() {
  return {CancelNetRuleAddressRefresh, WakeNetRuleAddressRefresh};
}

CNetRuleList::CNetRuleList(NetRuleEditor editor, std::function<void()> reload_engine, NetRuleRefreshSignals signals)
    : editor_(std::move(editor)), reload_engine_(std::move(reload_engine)), signals_(std::move(signals)) {}

BOOL CNetRuleList::Init() {
  ui::ListView* bound = list();
  if (bound == nullptr) return FALSE;
  // The columns go in once; a further Init only reads the rules again.
  if (!initialised_) {
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
      bound->InsertColumn(i, kColumns[i].title, kColumns[i].width);
    // The long source-and-destination texts of addresses and services give
    // way first.
    bound->FitAllColumns({kAddressColumn, kAddressColumn + 1});
  }
  initialised_ = true;
  Reload();
  return TRUE;
}

void CNetRuleList::Reload() {
  if (!initialised_) return;
  ReadNetRules(&rules_);
  read_ = true;
  ui::ListView* bound = list();
  // Painting is held back while the rows are rebuilt. The rules are read even when no list is
  // bound.
  if (bound != nullptr) bound->SetRedraw(false);
  ShowNetRulesInList(bound != nullptr ? this : nullptr, rules_);
  if (bound != nullptr) bound->SetRedraw(true);
}

void CNetRuleList::DeleteAllRows() {
  if (ui::ListView* bound = list()) bound->DeleteAllItems();
}

void CNetRuleList::InsertRow(int row) {
  if (ui::ListView* bound = list()) bound->InsertItem(row, "");
}

void CNetRuleList::SetCellText(int row, int column, std::string_view text) {
  if (ui::ListView* bound = list()) bound->SetItemText(row, column, std::string(text));
}

int CNetRuleList::FirstSelected() const {
  const ui::ListView* bound = list();
  return bound != nullptr ? bound->GetNextSelected() : -1;
}

// Without an editor the answer is false, the same as a refused edit, so callers leave the rules
// unchanged.
bool CNetRuleList::RunEditor(CNetRule& rule, bool adding) {
  if (!editor_) return false;
  ui::ListView* bound = list();
  return editor_(rule, adding, bound != nullptr ? bound->parent() : nullptr);
}

void CNetRuleList::ReloadEngine() {
  if (reload_engine_) reload_engine_();
}

bool CNetRuleList::AddRule() {
  signals_.cancel();
  // A list never shown has not read the store: the new rule goes behind
  // the stored ones, not over the first of them.
  if (!read_) {
    ReadNetRules(&rules_);
    read_ = true;
  }
  CNetRule rule;
  // The editor opens with the values of the last rule added. That template is replaced only after
  // the editor succeeds, so a cancelled one does not alter it.
  rule.CopyFrom(LastAddedNetRule);
  if (!RunEditor(rule, true)) return false;
  LastAddedNetRule.CopyFrom(rule);
  // Taken before the push, the old size is the new rule's index: with 3 rules stored, the new one
  // gets position and row 3.
  const int n = static_cast<int>(rules_.size());
  rules_.push_back(rule);
  WriteNetRule(rules_.back(), true, n);
  // Before Init there are no columns to fill; the rule appears when Init reloads from the store.
  if (initialised_ && list() != nullptr) rules_.back().ShowInList(true, *this, n);
  ReloadEngine();
  signals_.wake();
  return true;
}

bool CNetRuleList::EditSelected() {
  signals_.cancel();
  const int i = FirstSelected();
  if (i < 0 || i >= static_cast<int>(rules_.size())) return false;
  // The editor works on a copy, so cancelling leaves the rule in rules_ as it was.
  CNetRule rule;
  rule.CopyFrom(rules_[static_cast<std::size_t>(i)]);
  if (!RunEditor(rule, false)) return false;
  CNetRule& stored = rules_[static_cast<std::size_t>(i)];
  stored.CopyFrom(rule);
  WriteNetRule(stored, false, i);
  if (list() != nullptr) stored.ShowInList(false, *this, i);
  ReloadEngine();
  signals_.wake();
  return true;
}

bool CNetRuleList::DeleteSelected() {
  signals_.cancel();
  ui::ListView* bound = list();
  if (bound == nullptr) return false;
  const int old_count = static_cast<int>(rules_.size());
  // The search starts afresh after each deletion because later rows move up: with rows 1 and 3
  // selected, deleting 1 turns 3 into 2. The rule is erased in the same step, so the next index
  // fits both the list and rules_.
  for (int row = bound->GetNextSelected(); row >= 0; row = bound->GetNextSelected()) {
    bound->DeleteItem(row);
    if (row < static_cast<int>(rules_.size())) rules_.erase(rules_.begin() + row);
  }
  if (static_cast<int>(rules_.size()) == old_count) return false;
  // RewriteNetRules gets the count from before the deletions together with the shortened list, so
  // old_count must be taken before the loop.
  RewriteNetRules(rules_, old_count);
  Reload();  // renumbers the S.No. column
  ReloadEngine();
  signals_.wake();
  return true;
}

bool CNetRuleList::MoveUp() { return Move(-1); }
bool CNetRuleList::MoveDown() { return Move(+1); }

bool CNetRuleList::Move(int delta) {
  const int i = FirstSelected();
  const int count = static_cast<int>(rules_.size());
  const int j = i + delta;
  // Moving row 0 up gives j = -1 and is refused. FirstSelected is negative without a bound list,
  // so passing this check also means the list pointer used below is not null.
  if (i < 0 || count < 2 || i >= count || j < 0 || j >= count) return false;
  // Like every other change: a refresh pass under way must not write the
  // old order back over the new one.
  signals_.cancel();
  ui::ListView* bound = list();
  // The selection moves along with the rule, so repeated moves carry the same rule further.
  bound->SetItemState(i, 0, ui::kStateSelected | ui::kStateFocused);
  bound->SetItemState(j, ui::kStateSelected | ui::kStateFocused, ui::kStateSelected | ui::kStateFocused);
  std::swap(rules_[static_cast<std::size_t>(i)], rules_[static_cast<std::size_t>(j)]);
  // The swapped rules are neighbours, so one write of two entries from the lower index covers
  // both: moving row 3 up writes positions 2 and 3.
  const int low = std::min(i, j);
  WriteNetRulesAt(std::span<CNetRule>(rules_.data() + low, 2), low);
  rules_[static_cast<std::size_t>(low)].ShowInList(false, *this, low);
  rules_[static_cast<std::size_t>(low) + 1].ShowInList(false, *this, low + 1);
  bound->EnsureVisible(j);
  ReloadEngine();
  signals_.wake();
  return true;
}

void CNetRuleList::OnKeyDown(int vk) {
  if (vk == ui::kVkDelete) DeleteSelected();
}

void CNetRuleList::OnContextMenu(ui::Hwnd owner, std::optional<ui::Point> at) {
  ui::Menu menu(std::vector<ui::MenuItemTemplate>{
      {ID_EDIT, "Edit...", {}},
      {ID_ADD, "Add...", {}},
      {ID_DELETE, "Delete", {}},
      {ID_MOVE_UP, "Move Up", {}},
      {ID_MOVE_DOWN, "Move Down", {}}});
  const bool selected = FirstSelected() >= 0;
  // Add stays enabled without a selection, as it needs none. The move commands are not disabled at
  // the ends of the list; Move refuses them there.
  for (int id : {ID_EDIT, ID_DELETE, ID_MOVE_UP, ID_MOVE_DOWN}) menu.EnableMenuItem(id, selected);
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
    case ID_MOVE_UP:
      MoveUp();
      break;
    case ID_MOVE_DOWN:
      MoveDown();
      break;
    default:
      break;
  }
}
