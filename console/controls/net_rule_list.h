// CNetRuleList: the network-rule list of the main page's Network section
// (control 1264 of the main dialog, view "4"): the rules of the
// network-rule store in evaluation order, one row each, with add, edit,
// delete and move up / down. Each stored change asks the network engine to
// reload, and the list coordinates with the network host-name refresh:
// before a change its cancel event is signalled (a pass under way writes
// nothing), after a stored change the refresh is woken (which clears it).
//
// The list has no message handlers of its own. Its owner (the main dialog)
// binds it (SubclassDlgItem), calls Init the first time the view is shown
// and routes to it:
//   fnCfgNWAddRule, fnCfgAddNew "2"  -> AddRule
//   fnCfgNWEditRule, NM_DBLCLK       -> EditSelected
//   fnCfgNWRemoveRule                -> DeleteSelected
//   fnCfgNWMoveUpRule / MoveDownRule -> MoveUp / MoveDown
//   LVN_KEYDOWN                      -> OnKeyDown
//   NM_RCLICK                        -> OnContextMenu
//   WM_NETRULES_RESOLVED             -> Reload
// The rule editor and the engine reload are given at construction, so the
// list depends on neither the editor's dialogs nor the main dialog.
// UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "console/controls/styled_list_ctrl.h"
#include "core/config/list_row_sink.h"
#include "core/config/net_rule.h"

// Shows the editor on `rule` (adding: a new rule) modally, owned by
// `owner` (the window the list lies in); true when the user pressed OK,
// with `rule` holding the result.
using NetRuleEditor = std::function<bool(CNetRule& rule, bool adding, platform::ui::Window* owner)>;

// The network host-name refresh's two signals (host_name_refresh.h); tests
// record them instead.
struct NetRuleRefreshSignals {
  std::function<void()> cancel;  // a pass under way writes nothing
  std::function<void()> wake;    // clears the cancel and resolves at once
  static NetRuleRefreshSignals Refresh();
};

class CNetRuleList : public CStyledListCtrl, private ListRowSink {
 public:
  // Context menu 206.
  enum { IDM_CONTEXT = 206, ID_EDIT = 32814, ID_ADD = 32815, ID_DELETE = 32816, ID_MOVE_UP = 32817,
         ID_MOVE_DOWN = 32818 };

  // `reload_engine` asks the network engine to read the rules again (the
  // main dialog's NotifyNetConfigChanged); empty: nobody is told.
  CNetRuleList(NetRuleEditor editor, std::function<void()> reload_engine,
               NetRuleRefreshSignals signals = NetRuleRefreshSignals::Refresh());

  // The seven columns, then Reload. TRUE; FALSE when not bound.
  BOOL Init();
  bool initialised() const { return initialised_; }
  // Reads the store again and rebuilds every row (nothing before Init).
  void Reload();

  // The user's operations; each returns whether something was stored.
  bool AddRule();
  bool EditSelected();
  bool DeleteSelected();
  bool MoveUp();
  bool MoveDown();

  // LVN_KEYDOWN: Delete deletes the selected rules.
  void OnKeyDown(int vk);
  // NM_RCLICK: context menu 206 at `at` (screen) or the pointer, owned by
  // `owner`; the chosen command runs here (the owner ignores the menu's
  // WM_COMMAND of ids 32814 to 32818).
  void OnContextMenu(platform::ui::Hwnd owner, std::optional<platform::ui::Point> at = std::nullopt);

  // The rules as the rows show them.
  const std::vector<CNetRule>& rules() const { return rules_; }

 private:
  // ListRowSink over the bound list view.
  void DeleteAllRows() override;
  void InsertRow(int row) override;
  void SetCellText(int row, int column, std::string_view text) override;

  int FirstSelected() const;
  // Runs the editor owned by the list's window; false without an editor.
  bool RunEditor(CNetRule& rule, bool adding);
  // Swaps rules i and i + delta, stores both in one commit, moves the
  // selection with the rule and tells the engine.
  bool Move(int delta);
  void ReloadEngine();

  NetRuleEditor editor_;
  std::function<void()> reload_engine_;
  NetRuleRefreshSignals signals_;
  bool initialised_ = false;
  // Whether rules_ holds the store (Init or an add before it read it).
  bool read_ = false;
  std::vector<CNetRule> rules_;
};
