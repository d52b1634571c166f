// CConnectionList: the main page's list of live connections (list 1241,
// view code "1"): one row per entry of the connection table, following
// the engine's connection events while the view is shown, sorted by any
// column, with Disconnect and More Info in its context menu and the
// information text the page shows beside it.
//
// How the main dialog drives it:
//   - constructs it with the console's services and the shared
//     CConnectionMonitoring, binds it with SubclassDlgItem(1241, this);
//   - on view code "1": ShowView() (Init when needed, list shown, live,
//     monitoring on, rows refilled); on any other code: HideView();
//   - WM_CONNECTION_EVENT: OnConnectionEvent(wParam, lParam);
//   - the list's notifications (its parent sees them after the list's own
//     look): header click -> OnColumnClick, right click -> OnContextMenu,
//     click and selection change -> GetSelectedInfoText, key down ->
//     OnKeyDown; each InfoText goes to the page;
//   - fnMoreinfoOK with call type "2" closes more_info().
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "console/appinfo/dlg_app_info.h"
#include "console/controls/connection_monitoring.h"
#include "console/controls/program_images.h"
#include "console/controls/sorted_connection_rows.h"
#include "console/controls/styled_list_ctrl.h"
#include "console/controls/view_services.h"
#include "platform/ui/ui_types.h"

// The context menu's commands.
inline constexpr int ID_CONNECTION_DISCONNECT = 32800;
inline constexpr int ID_CONNECTION_MOREINFO = 32802;

// The texts of the page's information box for a connection.
inline constexpr char kSelectConnectionText[] = "Please select a connection from list to see information.";
inline constexpr char kConnectionListEmptyText[] = "Connection list is empty.";

class CConnectionList : public CStyledListCtrl {
 public:
  CConnectionList(ConsoleViewServices services, CConnectionMonitoring* monitoring);
  ~CConnectionList() override;

  // The columns, the program images and the rows of the table, sorted by
  // the first column; TRUE. Once, after SubclassDlgItem (ShowView calls it
  // when needed).
  BOOL Init();
  bool initialised() const { return initialised_; }

  // The view is shown: the list shown and live, monitoring on, every row
  // read again from the table.
  void ShowView();
  // The view is left: monitoring off, the list hidden and emptied.
  void HideView();
  bool live() const { return live_; }

  // Not live, no rows, fresh program images.
  void Clear();
  // The rows brought in line with the table (rows of new connections
  // added, changed ones set again, gone ones deleted), in order.
  void RefreshAll();

  // WM_CONNECTION_EVENT (wParam `type`, lParam `id`): 1 without doing
  // anything while the list is not live; else 0 after adding (an opened
  // connection that already has a row only updates it), updating or
  // deleting the row, or refilling for kConnectionRefreshAll, and sorting.
  platform::ui::LResult OnConnectionEvent(platform::ui::WParam type, std::uint32_t id);

  // A header click: the sort key turns as the list conventions say, then
  // the rows are sorted.
  void OnColumnClick(int column);
  void Sort();
  int sort_key() const { return rows_.key(); }

  // Removes every selected row and its table entry and tells the engine
  // to forget it.
  void DisconnectSelected();
  // The More Information dialog for the first selected row's program, run
  // modally; FALSE when no row is selected or its connection has gone.
  BOOL ShowMoreInfo();
  // The context menu (Disconnect, More Info..., both only with a
  // selection) at the pointer; the chosen command is carried out.
  void OnContextMenu();

  // The information text of row `index`; with no selection at all the
  // text asks for one (or says the list is empty) and has no status.
  PageInfoText GetInfoText(int index) const;
  PageInfoText GetSelectedInfoText() const;
  // Before the selection moves: Up or Down give the text of the row it
  // moves to (empty at either end), any other key that of the selection.
  PageInfoText OnKeyDown(int vk) const;

  CDlgAppInfo& more_info() { return more_info_; }

 private:
  ConsoleViewServices services_;
  CConnectionMonitoring* const monitoring_;
  CDlgAppInfo more_info_;
  bool live_ = false;
  bool monitoring_held_ = false;
  bool initialised_ = false;
  CProgramImages images_;
  SortedConnectionRows rows_;
};
