/*
 * Fills a list with the ranked records of one measure and period and sorts them on header clicks.
 * Init, SetMode and SetPeriod all lead to Load, which checks the request, builds the report and
 * hands one period's table to Fill. Fill copies each shown record into rows_ and stores its
 * address as the row's item data, which sorting and GetInfoText read back. Records must therefore
 * live as long as their rows.
 */
#include "console/controls/stats_list.h"

#include <utility>

#include "console/controls/sort_key.h"
#include "console/controls/stat_rows.h"

using platform::ui::ListView;

namespace {

struct SortContext {
  int key;
  bool remote;
};

// Each row's item data must already hold its record's address, as both values are dereferenced
// unchecked.
int CompareRows(std::uintptr_t a, std::uintptr_t b, std::uintptr_t context) {
  const auto* sort = reinterpret_cast<const SortContext*>(context);
  return CompareStatRows(*reinterpret_cast<const CStatRecord*>(a), *reinterpret_cast<const CStatRecord*>(b),
                         sort->key, sort->remote);
}

}  // namespace

CStatsList::CStatsList(ConsoleViewServices services)
    : services_(std::move(services)), images_(services_.icon_index) {}

CStatsList::~CStatsList() {
  // The list may outlive this object: no row may point at a freed record.
  if (ListView* bound = list()) bound->DeleteAllItems();
}

void CStatsList::Init() {
  if (!filled_) Load(kStatModeAppBytes, 1);
}

bool CStatsList::SetMode(int mode) { return IsStatMode(mode) && Load(mode, days_); }

bool CStatsList::SetPeriod(int period_index) {
  const int days = StatPeriodDays(period_index);
  // An index without a period yields no positive day count and stops here, before Load.
  return days > 0 && Load(mode_, days);
}

bool CStatsList::Load(int mode, int days) {
  if (!IsStatMode(mode) || (days != 1 && days != 7 && days != 30)) return false;
  if (mode == mode_ && days == days_) return false;
  ListView* bound = list();
  if (bound == nullptr) return false;
  StatReportTables tables;
  // Built before anything is changed, so a failure leaves the rows, mode and period as they were.
  if (!BuildStatReport(mode, &tables)) return false;
  // Has to be worked out before remote_ takes the new value below.
  const bool layout_changed = !filled_ || IsRemoteStatMode(mode) != remote_;
  if (filled_ && layout_changed) {
    bound->DeleteAllItems();
    rows_.clear();
    while (bound->column_count() > 0) bound->DeleteColumn(0);
  }
  remote_ = IsRemoteStatMode(mode);
  mode_ = mode;
  days_ = days;
  Fill(tables.ForDays(days), layout_changed);
  return true;
}

void CStatsList::Fill(const StatReportTables::Table& table, bool rebuild_columns) {
  ListView* bound = list();
  bound->SetRedraw(false);
  // The rows go before the records they point at.
  bound->DeleteAllItems();
  rows_.clear();
  images_.Reset(*bound);
  if (rebuild_columns) InsertStatColumns(*bound, remote_);
  for (int i = 0; i < table.shown && i < static_cast<int>(table.records.size()); ++i) {
    const CStatRecord& record = table.records[static_cast<std::size_t>(i)];
    const int image = remote_ ? -1 : images_.ImageOf(record.name);
    const int row = AddStatRow(*bound, record, remote_, image);
    if (row < 0) continue;
    // Held by pointer, so that the record's address stays the same when rows_ grows and moves its
    // elements.
    rows_.push_back(std::make_unique<CStatRecord>(record));
    bound->SetItemData(row, reinterpret_cast<std::uintptr_t>(rows_.back().get()));
  }
  bound->SetRedraw(true);
  filled_ = true;
}

void CStatsList::OnColumnClick(int column) {
  sort_key_ = NextSortKey(sort_key_, column);
  ListView* bound = list();
  if (bound == nullptr) return;
  // A local is enough, because the sort has finished when SortItems returns.
  SortContext context{sort_key_, remote_};
  bound->SortItems(CompareRows, reinterpret_cast<std::uintptr_t>(&context));
}

PageInfoText CStatsList::GetInfoText() const {
  PageInfoText result;
  ListView* bound = list();
  // Remote rows stand for addresses, so there is no program to describe.
  if (remote_ || bound == nullptr) return result;
  const int row = bound->GetNextSelected();
  if (row < 0 || !services_.application_info) return result;
  const auto* record = reinterpret_cast<const CStatRecord*>(bound->GetItemData(row));
  services_.application_info(&result.status, &result.text, record->name);
  result.has_status = true;
  return result;
}
