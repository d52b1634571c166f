// CDlgConnections: the "Connections" window (template 116), a modeless,
// resizable window of classic controls listing the live connections of
// the connection table in the columns of the main page's connection list,
// with "More Info...", OK and "Disconnect". While it exists it is one of
// the users of connection monitoring (CConnectionMonitoring), so closing
// it never stops the main page's list and the reverse.
//
// The main dialog keeps one as a member: command 32777 calls Open() (the
// window is made when it does not exist, then shown and activated), and
// it forwards every WM_CONNECTION_EVENT to the window while it exists
// (PostMessage to hwnd(); the window also handles the message itself).
// UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "console/controls/connection_monitoring.h"
#include "console/controls/sorted_connection_rows.h"
#include "console/controls/styled_list_ctrl.h"
#include "console/controls/view_services.h"
#include "console/framework/dialog.h"

class CDlgConnections : public CDialog {
 public:
  enum { IDD = 116, IDC_LIST = 1142, IDC_DISCONNECT = 1202, IDC_MOREINFO = 1227 };

  CDlgConnections(ConsoleViewServices services, CConnectionMonitoring* monitoring);
  ~CDlgConnections() override;

  // Makes the window when it does not exist, then shows and activates it.
  bool Open();

  // WM_CONNECTION_EVENT: adds (an opened connection with a row only
  // updates it), updates or deletes the connection's row, or brings every
  // row in line with the table for any other type; the rows stay sorted. 0.
  platform::ui::LResult OnConnectionEvent(platform::ui::WParam type, std::uint32_t id);
  // A header click: the sort key turns as the list conventions say.
  void OnColumnClick(int column);
  void OnDisconnect();
  // The More Information dialog of the first selected row's program, run
  // modally; nothing without a selection or when its connection has gone.
  void OnMoreInfo();

  void DestroyWindow() override;

  int sort_key() const { return rows_.key(); }
  CAutoSizeListCtrl& list_ctrl() { return list_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override;
  void OnSize(int width, int height) override;
  platform::ui::LResult WindowProc(platform::ui::Message& message) override;

 private:
  void FillList();
  // "Disconnect" with any selected row, "More Info..." with exactly one.
  void EnableButtons();
  // Closes the window once the handler that asked has returned.
  void Close();
  void ReleaseMonitoring();

  ConsoleViewServices services_;
  CConnectionMonitoring* const monitoring_;
  CAutoSizeListCtrl list_;
  SortedConnectionRows rows_;
  // Layout: margins of the list's right and bottom edges, of the buttons'
  // bottom edges and of Disconnect's right edge from the client area's
  // edges.
  int list_right_margin_ = 14;
  int list_bottom_margin_ = 53;
  int button_bottom_margin_ = 15;
  int disconnect_right_margin_ = 14;
  bool ready_ = false;
  bool monitoring_held_ = false;
};
