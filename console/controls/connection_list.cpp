/*
 * Shows the current connections and carries out the user's commands on them. ShowView and HideView
 * bracket the time the list is live: between them it holds one use of the connection monitoring
 * and OnConnectionEvent applies single changes to the rows. Each row's item data is its connection
 * id, which the commands and the info texts use to look the connection up again, so a row may
 * outlast its connection without harm to the lookup.
 */
#include "console/controls/connection_list.h"

#include <algorithm>
#include <mutex>
#include <vector>
#include <utility>

#include "console/controls/list_strings.h"
#include "console/controls/sort_key.h"
#include "core/wire/window_messages.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/menu.h"

using platform::ui::ListView;


CConnectionList::CConnectionList(ConsoleViewServices services, CConnectionMonitoring* monitoring)
    : services_(std::move(services)),
      monitoring_(monitoring),
      images_(services_.icon_index),
      rows_([this](const std::string& path) { return images_.ImageOf(path); }) {
  more_info_.SetInfoLookup(services_.more_info_lookup);
}

CConnectionList::~CConnectionList() {
  // Covers a list destroyed while still shown; after HideView the flag is false and the use is not
  // given back twice.
  if (monitoring_held_ && monitoring_ != nullptr) monitoring_->RemoveUser();
}

BOOL CConnectionList::Init() {
  ListView* bound = list();
  if (bound == nullptr) return FALSE;
  rows_.set_listening(platform::res::LoadString(kIdsListening));
  // Events stay ignored until ShowView, even though the rows are filled below.
  live_ = false;
  rows_.Clear(*bound);
  rows_.SetKey(*bound, 1);
  images_.Reset(*bound);
  // A repeated Init resets the rows and the sort key but keeps the columns.
  if (bound->column_count() == 0) InsertConnectionColumns(*bound);
  RefreshAll();
  initialised_ = true;
  return TRUE;
}

void CConnectionList::ShowView() {
  ListView* bound = list();
  if (bound == nullptr) return;
  if (!initialised_) Init();
  bound->Show(true);
  live_ = true;
  // Showing the view twice in a row must not add a second user, because HideView removes only one.
  if (!monitoring_held_ && monitoring_ != nullptr) {
    monitoring_->AddUser();
    monitoring_held_ = true;
  }
  // HideView emptied the rows and no events were applied while hidden, so each later showing has
  // to fill them again.
  RefreshAll();
}

void CConnectionList::HideView() {
  if (monitoring_held_ && monitoring_ != nullptr) {
    monitoring_->RemoveUser();
    monitoring_held_ = false;
  }
  if (ListView* bound = list()) bound->Show(false);
  Clear();
}

void CConnectionList::Clear() {
  // Cleared before the check for a bound list, so events are refused from here on in either case.
  live_ = false;
  ListView* bound = list();
  if (bound == nullptr) return;
  rows_.Clear(*bound);
  images_.Reset(*bound);
}

void CConnectionList::RefreshAll() {
  ListView* bound = list();
  if (bound == nullptr || services_.connections == nullptr) return;
  // Only the rows whose connection came, went or changed are touched;
  // selection and focus stay with their connections.
  rows_.Refresh(*bound, *services_.connections);
}

// Returns 1 when the event was ignored and 0 when it was applied. An event of an unknown type
// refreshes the whole list.
platform::ui::LResult CConnectionList::OnConnectionEvent(platform::ui::WParam type, std::uint32_t id) {
  ListView* bound = list();
  if (!live_ || !initialised_ || bound == nullptr || services_.connections == nullptr) return 1;
  if (type == kConnectionOpened || type == kConnectionUpdated) {
    // An opened connection that is listed already (reported again) only
    // changes its row.
    rows_.RefreshOne(*bound, *services_.connections, id, type == kConnectionOpened);
  } else if (type == kConnectionClosed) {
    rows_.Remove(*bound, id);
  } else {
    RefreshAll();
  }
  return 0;
}

void CConnectionList::OnColumnClick(int column) {
  if (ListView* bound = list()) rows_.SetKey(*bound, NextSortKey(rows_.key(), column));
}

void CConnectionList::Sort() {
  if (ListView* bound = list()) rows_.SetKey(*bound, rows_.key());
}

void CConnectionList::DisconnectSelected() {
  ListView* bound = list();
  if (bound == nullptr) return;
  // The search restarts from the top each time, because removing a row shifts the ones below it.
  // The loop ends only because each pass removes the selected row it found.
  for (int row = bound->GetNextSelected(); row >= 0; row = bound->GetNextSelected()) {
    const auto id = static_cast<std::uint32_t>(bound->GetItemData(row));
    rows_.Remove(*bound, id);
    if (services_.connections != nullptr) services_.connections->Remove(id);
    if (services_.forget_connection) services_.forget_connection(id);
  }
}

BOOL CConnectionList::ShowMoreInfo() {
  ListView* bound = list();
  if (bound == nullptr || services_.connections == nullptr) return FALSE;
  const int row = bound->GetNextSelected();
  if (row < 0) return FALSE;
  CConnRecord record;
  // The connection may have closed since its row was last refreshed.
  if (!services_.connections->LookupConnection(static_cast<std::uint32_t>(bound->GetItemData(row)), &record))
    return FALSE;
  // The one dialog object is reused, so a second request while it is open is turned down before
  // its fields are overwritten.
  if (more_info_.exists()) return FALSE;
  more_info_.SetCallType("2");
  more_info_.m_strProgramPath = record.application_path;
  more_info_.m_strParentText.clear();
  more_info_.DoModal(nullptr);
  return TRUE;
}

void CConnectionList::OnContextMenu() {
  ListView* bound = list();
  if (bound == nullptr) return;
  const bool selected = bound->selected_count() > 0;
  platform::ui::Menu menu(std::vector<platform::ui::MenuItemTemplate>{
      {ID_CONNECTION_DISCONNECT, "Disconnect", {}}, {ID_CONNECTION_MOREINFO, "More Info...", {}}});
  menu.EnableMenuItem(ID_CONNECTION_DISCONNECT, selected);
  menu.EnableMenuItem(ID_CONNECTION_MOREINFO, selected);
  // The list owns the menu, so its command reaches no other window; the
  // choice is carried out here.
  const int command = menu.TrackPopupMenu(bound->hwnd());
  if (!selected) return;
  if (command == ID_CONNECTION_DISCONNECT) DisconnectSelected();
  if (command == ID_CONNECTION_MOREINFO) ShowMoreInfo();
}

PageInfoText CConnectionList::GetInfoText(int index) const {
  PageInfoText result;
  ListView* bound = list();
  if (bound == nullptr) return result;
  // Without any selection the answer is a hint, whatever index was asked for. With one, index may
  // still name another row, as OnKeyDown does with a neighbour.
  if (bound->GetNextSelected() < 0) {
    result.text = bound->item_count() > 0 ? kSelectConnectionText : kConnectionListEmptyText;
    return result;
  }
  // Rows outside the list give an empty result.
  if (index < 0 || index >= bound->item_count() || services_.connections == nullptr) return result;
  CConnRecord record;
  if (!services_.connections->LookupConnection(static_cast<std::uint32_t>(bound->GetItemData(index)), &record))
    return result;
  if (services_.application_info) {
    services_.application_info(&result.status, &result.text, record.application_path);
    result.has_status = true;
  }
  return result;
}

PageInfoText CConnectionList::GetSelectedInfoText() const {
  ListView* bound = list();
  return GetInfoText(bound != nullptr ? bound->GetNextSelected() : -1);
}

// Answers for the row the key is about to select: with row 3 selected, Up describes row 2 and Down
// row 4. At the first or last row the key cannot move further and the result is empty. Other keys
// describe the current selection.
PageInfoText CConnectionList::OnKeyDown(int vk) const {
  ListView* bound = list();
  if (bound == nullptr) return {};
  const int selected = bound->GetNextSelected();
  if (vk == platform::ui::kVkUp) {
    if (selected == 0) return {};
    return GetInfoText(selected - 1);
  }
  if (vk == platform::ui::kVkDown) {
    if (selected == bound->item_count() - 1) return {};
    return GetInfoText(selected + 1);
  }
  return GetInfoText(selected);
}
