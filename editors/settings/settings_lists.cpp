/*
 * Both helpers go through the list view inside the styled control; while it is null, no column is
 * inserted and the selection is empty.
 */
#include "editors/settings/settings_lists.h"

void SetColumns(CStyledListCtrl& list, const std::vector<std::string>& titles, std::initializer_list<int> giving_way) {
  platform::ui::ListView* view = list.list();
  if (view == nullptr) return;
  for (std::size_t i = 0; i < titles.size(); ++i) view->InsertColumn(static_cast<int>(i), titles[i], 60);
  // Runs after every insert, so 60 is only a starting width.
  view->FitAllColumns(giving_way);
}

std::vector<int> SelectedRows(const CStyledListCtrl& list) {
  std::vector<int> rows;
  if (const platform::ui::ListView* view = list.list()) {
    for (int row = view->GetNextSelected(); row >= 0; row = view->GetNextSelected(row)) rows.push_back(row);
  }
  return rows;
}
