/*
 * Keeps a list window in step with a shared connection table. OnInitDialog measures the layout,
 * fills the list and takes one use of connection monitoring; from then on WindowProc hands each
 * WM_CONNECTION_EVENT to OnConnectionEvent, which changes one row or refreshes them all. ready_
 * holds back events and resizing until the margins and columns exist, and again once destruction
 * begins. Every change of rows or selection ends in EnableButtons, so the buttons follow the list.
 * Closing hides the window first and destroys it in a posted task.
 */
#include "console/dialogs/dlg_connections.h"

#include <mutex>
#include <utility>

#include "console/appinfo/dlg_app_info.h"
#include "console/controls/connection_rows.h"
#include "console/controls/list_strings.h"
#include "console/controls/sort_key.h"
#include "core/wire/window_messages.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"

using platform::ui::ListView;

namespace {

platform::ui::DialogTemplate ConnectionsTemplate() {
  using platform::ui::ControlKind;
  platform::ui::DialogTemplate t;
  t.id = CDlgConnections::IDD;
  t.title = "Connections";
  // Wide enough that the seven columns show their names, addresses,
  // services, protocols, counts and ids whole (the list cuts the path).
  t.cx = 420;
  t.cy = 207;
  t.resizable = true;
  t.controls = {{ControlKind::kListView, CDlgConnections::IDC_LIST, "", 7, 7, 406, 170, 0},
                {ControlKind::kButton, CDlgConnections::IDC_MOREINFO, "&More Info...", 35, 186, 50, 14, 0},
                {ControlKind::kButton, platform::ui::kIdOk, "OK", 185, 186, 50, 14, 0},
                {ControlKind::kButton, CDlgConnections::IDC_DISCONNECT, "&Disconnect", 363, 186, 50, 14, 0}};
  return t;
}

// The buttons OnSize keeps at a fixed distance from the bottom edge; only Disconnect follows the
// right edge as well.
constexpr int kButtons[] = {CDlgConnections::IDC_MOREINFO, platform::ui::kIdOk, CDlgConnections::IDC_DISCONNECT};

}  // namespace

CDlgConnections::CDlgConnections(ConsoleViewServices services, CConnectionMonitoring* monitoring)
    : CDialog(ConnectionsTemplate()), services_(std::move(services)), monitoring_(monitoring) {}

// Gives back the use of monitoring if the window is still up when the dialog goes. monitoring_ is
// not owned, so it must outlive this object.
CDlgConnections::~CDlgConnections() { ReleaseMonitoring(); }

bool CDlgConnections::Open() {
  if (!exists() && !Create()) return false;
  Show(true);
  Activate();
  return true;
}

bool CDlgConnections::OnInitDialog() {
  CDialog::OnInitDialog();
  rows_.set_listening(platform::res::LoadString(kIdsListening));
  list_.SubclassDlgItem(IDC_LIST, this);
  ListView* list = list_.list();
  auto* ok = Item<platform::ui::Control>(platform::ui::kIdOk);
  // Without the list or OK nothing can be measured: ready_ stays false, so later events and sizes
  // are ignored, and monitoring is not taken.
  if (list == nullptr || ok == nullptr) return TRUE;
  const platform::ui::Rect client = rect();
  // Margins are distances from the client area's far edges, taken while the template's layout is
  // still untouched. In template units the list leaves 420 - (7 + 406) = 7 at the right and 207 -
  // (7 + 170) = 30 at the bottom; the fields hold the same distances in pixels.
  list_right_margin_ = client.width() - list->rect().right;
  list_bottom_margin_ = client.height() - list->rect().bottom;
  button_bottom_margin_ = client.height() - ok->rect().bottom;
  if (const auto* disconnect = Item<platform::ui::Control>(IDC_DISCONNECT))
    disconnect_right_margin_ = client.width() - disconnect->rect().right;
  // The opening size is also the smallest, so the list and buttons can never be squeezed into each
  // other.
  SetMinSize({client.width(), client.height()});
  InsertConnectionColumns(*list);
  ready_ = true;
  rows_.Clear(*list);  // a window made again starts empty
  // The key goes back to 1 before any row is added, so a sort chosen in an earlier window does not
  // carry over.
  rows_.SetKey(*list, 1);
  FillList();
  EnableButtons();
  // The flag pairs each AddUser with exactly one RemoveUser, however often the window is made and
  // closed.
  if (!monitoring_held_ && monitoring_ != nullptr) {
    monitoring_->AddUser();
    monitoring_held_ = true;
  }
  return TRUE;
}

void CDlgConnections::FillList() {
  ListView* list = list_.list();
  if (list == nullptr || services_.connections == nullptr) return;
  rows_.Refresh(*list, *services_.connections);
}

// A closed connection needs only its id, so its row goes without a look at the table; opened and
// updated ones are read from the table, the last argument telling the two apart. The buttons are
// set again afterwards because the row removed may have been the selected one.
platform::ui::LResult CDlgConnections::OnConnectionEvent(platform::ui::WParam type, std::uint32_t id) {
  ListView* list = list_.list();
  if (!ready_ || list == nullptr || services_.connections == nullptr) return 0;
  if (type == kConnectionOpened || type == kConnectionUpdated) {
    rows_.RefreshOne(*list, *services_.connections, id, type == kConnectionOpened);
  } else if (type == kConnectionClosed) {
    rows_.Remove(*list, id);
  } else {
    FillList();
  }
  EnableButtons();
  return 0;
}

void CDlgConnections::OnColumnClick(int column) {
  if (ListView* list = list_.list()) rows_.SetKey(*list, NextSortKey(rows_.key(), column));
}

void CDlgConnections::OnDisconnect() {
  ListView* list = list_.list();
  if (list == nullptr) return;
  // The search starts afresh on each pass, because removing a row shifts those below it: with rows
  // 2 and 5 selected, row 2 goes first and the former row 5 is then found as row 4. The loop ends
  // because each pass takes a selected row away.
  for (int row = list->GetNextSelected(); row >= 0; row = list->GetNextSelected()) {
    // The id must be read before Remove, since the item data goes with the row.
    const auto id = static_cast<std::uint32_t>(list->GetItemData(row));
    rows_.Remove(*list, id);
    if (services_.connections != nullptr) services_.connections->Remove(id);
    if (services_.forget_connection) services_.forget_connection(id);
  }
  EnableButtons();
}

void CDlgConnections::OnMoreInfo() {
  ListView* list = list_.list();
  if (list == nullptr || services_.connections == nullptr) return;
  const int row = list->GetNextSelected();
  if (row < 0) return;
  CConnRecord record;
  // The row can outlast its connection for a moment, so a failed lookup simply opens nothing.
  if (!services_.connections->LookupConnection(static_cast<std::uint32_t>(list->GetItemData(row)), &record)) return;
  CDlgAppInfo info;
  info.SetInfoLookup(services_.more_info_lookup);
  info.m_strProgramPath = record.application_path;
  info.DoModal(nullptr);
}

void CDlgConnections::EnableButtons() {
  ListView* list = list_.list();
  // A missing list counts as nothing selected, which disables both buttons. Three selected rows
  // enable Disconnect but not More Info, which describes a single program.
  const int selected = list != nullptr ? list->selected_count() : 0;
  if (auto* disconnect = Item<platform::ui::Control>(IDC_DISCONNECT)) disconnect->Enable(selected > 0);
  if (auto* more = Item<platform::ui::Control>(IDC_MOREINFO)) more->Enable(selected == 1);
}

bool CDlgConnections::OnCommand(int id, int code, platform::ui::Hwnd control) {
  if (code == platform::ui::kBnClicked && id == IDC_DISCONNECT) {
    OnDisconnect();
    return true;
  }
  if (code == platform::ui::kBnClicked && id == IDC_MOREINFO) {
    OnMoreInfo();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

platform::ui::LResult CDlgConnections::OnNotify(const platform::ui::NotifyHeader& header) {
  if (header.id == IDC_LIST) {
    if (header.code == platform::ui::kLvnColumnClick) {
      // The cast holds only for a column click, whose header is the start of a ColumnNotify, so
      // the code has to be tested first.
      OnColumnClick(reinterpret_cast<const platform::ui::ColumnNotify&>(header).column);
      return 0;
    }
    // A selection moved with the keyboard arrives as an item change and not as a click, so both
    // are watched.
    if (header.code == platform::ui::kNmClick || header.code == platform::ui::kLvnItemChanged) {
      EnableButtons();
      return 0;
    }
  }
  return CDialog::OnNotify(header);
}

void CDlgConnections::OnSize(int width, int height) {
  // A size can arrive while the window is still being made, before the margins are measured; the
  // template's own layout stands until then.
  if (!ready_) return;
  if (ListView* list = list_.list()) {
    // Left and top stay, so the list grows and shrinks with the window: a width of 800 and a right
    // margin of 14 put its right edge at 786.
    platform::ui::Rect bounds = list->rect();
    bounds.right = width - list_right_margin_;
    bounds.bottom = height - list_bottom_margin_;
    list->Move(bounds);
  }
  for (int id : kButtons) {
    auto* button = Item<platform::ui::Control>(id);
    if (button == nullptr) continue;
    platform::ui::Rect bounds = button->rect();
    // The height is taken before bottom changes, as it is worked out from the edges. With a height
    // of 400, a margin of 15 and a button 25 high, bottom becomes 385 and top 360.
    const int button_height = bounds.height();
    bounds.bottom = height - button_bottom_margin_;
    bounds.top = bounds.bottom - button_height;
    if (id == IDC_DISCONNECT) {
      // Disconnect stays under the list's right edge.
      const int button_width = bounds.width();
      bounds.right = width - disconnect_right_margin_;
      bounds.left = bounds.right - button_width;
    }
    button->Move(bounds);
  }
}

platform::ui::LResult CDlgConnections::WindowProc(platform::ui::Message& message) {
  if (message.id == WM_CONNECTION_EVENT)
    return OnConnectionEvent(message.wparam, static_cast<std::uint32_t>(message.lparam));
  return CDialog::WindowProc(message);
}

// OK and Cancel both end in Close and do not call the base class's handlers.
void CDlgConnections::OnOK() { Close(); }

void CDlgConnections::OnCancel() { Close(); }

void CDlgConnections::Close() {
  // Monitoring is given back at once and does not wait for the posted destruction.
  ReleaseMonitoring();
  Show(false);
  // The button or key that asked is still being handled: the window goes
  // once it has returned.
  platform::ui::PostTask(hwnd(), [this] { DestroyWindow(); });
}

void CDlgConnections::DestroyWindow() {
  // Cleared first, so that size and connection messages arriving during the teardown find nothing
  // to do. OnInitDialog sets it again for a new window.
  ready_ = false;
  ReleaseMonitoring();
  CDialog::DestroyWindow();
}

// Close, DestroyWindow and the destructor all call this; the cleared flag makes every call after
// the first do nothing.
void CDlgConnections::ReleaseMonitoring() {
  if (monitoring_held_ && monitoring_ != nullptr) monitoring_->RemoveUser();
  monitoring_held_ = false;
}
