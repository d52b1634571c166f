#include "console/controls/connection_list.h"

#include <algorithm>
#include <mutex>
#include <vector>
#include <utility>

#include "console/controls/connection_rows.h"
#include "console/controls/list_strings.h"
#include "console/controls/sort_key.h"
#include "core/wire/window_messages.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/menu.h"

using platform::ui::ListView;

namespace {

constexpr int kColumnWidths[kConnColumns] = {100, 100, 70, 85, 100, 55, 70};

}  // namespace

CConnectionList::CConnectionList(ConsoleViewServices services, CConnectionMonitoring* monitoring)
    : services_(std::move(services)), monitoring_(monitoring), images_(services_.icon_index) {
  more_info_.SetInfoLookup(services_.more_info_lookup);
}

CConnectionList::~CConnectionList() {
  if (monitoring_held_ && monitoring_ != nullptr) monitoring_->RemoveUser();
}

BOOL CConnectionList::Init() {
  ListView* bound = list();
  if (bound == nullptr) return FALSE;
  listening_ = platform::res::LoadString(kIdsListening);
  sort_key_ = 1;
  live_ = false;
  images_.Reset(*bound);
  if (bound->column_count() == 0) InsertConnectionColumns(*bound, kColumnWidths);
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
  if (!monitoring_held_ && monitoring_ != nullptr) {
    monitoring_->AddUser();
    monitoring_held_ = true;
  }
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
  live_ = false;
  ListView* bound = list();
  if (bound == nullptr) return;
  bound->DeleteAllItems();
  images_.Reset(*bound);
}

void CConnectionList::RefreshAll() {
  ListView* bound = list();
  if (bound == nullptr || services_.connections == nullptr) return;
  std::vector<CConnRecord> records;
  {
    std::lock_guard lock(services_.connections->Lock());
    records.reserve(services_.connections->size());
    services_.connections->ForEach([&records](const CConnRecord& record) { records.push_back(record); });
  }
  // Ordered as copies, so the rows go in once, already sorted.
  std::stable_sort(records.begin(), records.end(), [this](const CConnRecord& a, const CConnRecord& b) {
    return CompareConnections(a, b, sort_key_) < 0;
  });
  std::vector<platform::ui::ListRow> rows;
  rows.reserve(records.size());
  for (const CConnRecord& record : records)
    rows.push_back(ConnectionRow(record, images_.ImageOf(record.application_path), listening_));
  // All at once, the selection kept by connection id: a refill while
  // the user works in the list leaves the chosen rows chosen.
  bound->ReplaceAllRows(std::move(rows));
}

void CConnectionList::AddRow(const CConnRecord& record) {
  ListView* bound = list();
  if (bound == nullptr) return;
  AddConnectionRow(*bound, record, images_.ImageOf(record.application_path), listening_);
}

platform::ui::LResult CConnectionList::OnConnectionEvent(platform::ui::WParam type, std::uint32_t id) {
  ListView* bound = list();
  if (!live_ || !initialised_ || bound == nullptr || services_.connections == nullptr) return 1;
  if (type == kConnectionOpened || type == kConnectionUpdated) {
    std::lock_guard lock(services_.connections->Lock());
    CConnRecord record;
    if (services_.connections->LookupConnection(id, &record)) {
      // An opened connection that is listed already (reported again) only
      // changes its row.
      const int row = FindConnectionRow(*bound, id);
      if (row >= 0) {
        SetConnectionRowTexts(*bound, row, record, listening_);
      } else if (type == kConnectionOpened) {
        AddRow(record);
      }
    }
  } else if (type == kConnectionClosed) {
    const int row = FindConnectionRow(*bound, id);
    if (row >= 0) bound->DeleteItem(row);
  } else {
    RefreshAll();  // sorted as it fills
    return 0;
  }
  Sort();
  return 0;
}

void CConnectionList::OnColumnClick(int column) {
  sort_key_ = NextSortKey(sort_key_, column);
  Sort();
}

void CConnectionList::Sort() {
  ListView* bound = list();
  if (bound == nullptr || services_.connections == nullptr) return;
  SortConnectionRows(*bound, *services_.connections, sort_key_);
}

void CConnectionList::DisconnectSelected() {
  ListView* bound = list();
  if (bound == nullptr) return;
  for (int row = bound->GetNextSelected(); row >= 0; row = bound->GetNextSelected()) {
    const auto id = static_cast<std::uint32_t>(bound->GetItemData(row));
    bound->DeleteItem(row);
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
  if (!services_.connections->LookupConnection(static_cast<std::uint32_t>(bound->GetItemData(row)), &record))
    return FALSE;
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
  if (bound->GetNextSelected() < 0) {
    result.text = bound->item_count() > 0 ? kSelectConnectionText : kConnectionListEmptyText;
    return result;
  }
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
