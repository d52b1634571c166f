/*
 * Lists sessions in four text columns. Init adds the columns once, and Fill, which needs Init
 * first, moves the waiting rows into the list in a single replacement.
 */
#include "console/controls/conn_table_list.h"

#include <utility>
#include <vector>

#include "core/monitor/conn_table_sessions.h"

BOOL CConnTableList::Init() {
  platform::ui::ListView* bound = list();
  if (bound == nullptr) return FALSE;
  if (!initialised_) {
    bound->InsertColumn(0, "Protocol", 70);
    bound->InsertColumn(1, "Source", 225);
    bound->InsertColumn(2, "Destination", 225);
    bound->InsertColumn(3, "State", 75);
  }
  initialised_ = true;
  return TRUE;
}

void CConnTableList::Fill(CConnTableSessions& sessions) {
  platform::ui::ListView* bound = list();
  if (!initialised_ || bound == nullptr) return;
  std::vector<ConnTableListRow> rows;
  // Taken only after the checks above, since rows taken here could not be shown otherwise. On
  // false the present rows stay.
  if (!sessions.TakeRows(&rows)) return;
  std::vector<platform::ui::ListRow> list_rows;
  list_rows.reserve(rows.size());
  for (ConnTableListRow& row : rows) {
    // The texts follow the column order set in Init.
    list_rows.push_back({{std::move(row.protocol), std::move(row.source), std::move(row.destination),
                          std::move(row.state)},
                         static_cast<std::uintptr_t>(row.number),
                         -1});
  }
  bound->ReplaceAllRows(std::move(list_rows));
}
