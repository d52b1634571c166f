// CAppRuleList: the application-rule list of the main page's Applications
// section (control 1242 of the main dialog, view "2"): every record of the
// application-rule store, one row each, sorted in the store's rule order,
// with the program's small icon, and add, edit and delete.
//
// Every change is one edit of the store (ModifyAppRules) that applies the
// change by the records' contents, never by row position: the
// rows may have been refilled (WM_RULES_CHANGED) while the editor ran, and
// the prompt or the engine read thread may have stored rules meanwhile. An
// edit replaces the record equal to the one opened (appended when another
// writer removed it meanwhile), a delete removes the records equal to the
// selected rows, an add appends. Digests are asked before the edit. A
// stored change is announced (the engine told, the application host-name
// refresh woken) and the rows show the store.
//
// The list has no message handlers of its own. Its owner (the main dialog)
// binds it (SubclassDlgItem), calls Init the first time the view is shown
// and routes to it:
//   fnCfgAppAddRule, fnCfgAddNew "1" -> AddRule
//   fnCfgAppEditRule, NM_DBLCLK      -> EditSelected
//   fnCfgAppRemoveRule               -> DeleteSelected
//   LVN_KEYDOWN                      -> OnKeyDown
//   NM_RCLICK                        -> OnContextMenu
//   WM_RULES_CHANGED                 -> Fill(true)
// The editors, the program icons and the engine's notice are given at
// construction, so the list depends on neither the editors' dialogs nor
// the main dialog. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/controls/program_images.h"
#include "console/controls/styled_list_ctrl.h"
#include "core/config/app_rule.h"
#include "core/config/config_notify.h"

// Shows the application-rule editor on `rule` (adding: a new rule) modally;
// true when the user pressed OK, with `rule` holding the result and fresh
// digests of its program and parent.
using AppRuleEditor = std::function<bool(CAppRule& rule, bool adding)>;
// Shows the application settings dialog on `record` (a record of Type 1 to
// 4) modally; true when the user pressed OK, with `record` holding the
// result.
using AppSettingsEditor = std::function<bool(CAppRule& record)>;

class CAppRuleList : public CStyledListCtrl {
 public:
  // Context menu 158.
  enum { IDM_CONTEXT = 158, ID_EDIT = 32806, ID_ADD = 32807, ID_DELETE = 32808 };
  static constexpr int kColumnCount = 8;

  // `notify` announces a stored change: settings_changed(1) tells the
  // application engine (NotifySettingsChanged, which also posts
  // WM_RULES_CHANGED), app_rules_changed wakes the application host-name
  // refresh. Empty members: nobody is told.
  CAppRuleList(AppRuleEditor rule_editor, AppSettingsEditor settings_editor, CProgramImages::IconIndex icons,
               ConfigNotify notify);

  // The eight columns, the store read and the rows filled. TRUE; FALSE when
  // not bound.
  BOOL Init();
  bool initialised() const { return initialised_; }
  // Rebuilds every row, reading the store again when `reread` (nothing
  // before Init).
  void Fill(bool reread);

  // The user's operations; each returns whether something was stored.
  // Records of Type 1 to 4 are edited in the settings dialog, rules of
  // Type 0 in the rule editor.
  bool AddRule();
  bool AddSetting();
  bool EditSelected();
  // Deletes every selected record; without a selection the store is
  // written back as it is (and the engine told), as after any change.
  bool DeleteSelected();

  // LVN_KEYDOWN: Delete deletes the selected records.
  void OnKeyDown(int vk);
  // NM_RCLICK: context menu 158 at `at` (screen) or the pointer, owned by
  // `owner`; the chosen command runs here.
  void OnContextMenu(platform::ui::Hwnd owner, std::optional<platform::ui::Point> at = std::nullopt);

  // The records as the rows show them, in row order.
  const std::vector<CAppRule>& rules() const { return rules_; }
  // The eight column texts of `rule` at `now_minutes` (minutes since 1970;
  // a till-time entry shows the time left).
  static std::vector<std::string> ColumnTexts(const CAppRule& rule, std::int64_t now_minutes);

 private:
  // The records of the selected rows, in row order.
  std::vector<CAppRule> SelectedRecords() const;
  // One edit of the store (ModifyAppRules) in which `change` changes the
  // records read, announced through the notice; then the rows show the
  // store. False when the store was not written.
  bool ChangeStore(const std::function<void(std::vector<CAppRule>&)>& change);
  // A record of the settings dialog taken back: digests asked, then
  // `change` applied under the lock.
  bool StoreSetting(CAppRule& record, const std::function<void(std::vector<CAppRule>&, const CAppRule&)>& change);

  AppRuleEditor rule_editor_;
  AppSettingsEditor settings_editor_;
  ConfigNotify notify_;
  CProgramImages images_;
  bool initialised_ = false;
  std::vector<CAppRule> rules_;
  // Where each add starts: the last rule added, less its program.
  CAppRule new_rule_template_;
};
