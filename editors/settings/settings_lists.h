// What the Settings pages' lists share: columns fitted to their titles and
// cells, the selected rows, and removing the records of selected rows.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/controls/styled_list_ctrl.h"

// Inserts the columns, then fits each to its title (the last fills the rest
// of the list); each widens to its cells as the rows come. The columns `giving_way` (full paths) give way first when
// the columns are too wide for the list.
void SetColumns(CStyledListCtrl& list, const std::vector<std::string>& titles,
                std::initializer_list<int> giving_way = {});

// The selected rows, ascending.
std::vector<int> SelectedRows(const CStyledListCtrl& list);

// Removes the records of `rows` (ascending, as SelectedRows gives them);
// later records move up.
template <typename T>
void EraseRows(std::vector<T>& records, const std::vector<int>& rows) {
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (*it >= 0 && static_cast<std::size_t>(*it) < records.size()) records.erase(records.begin() + *it);
}
