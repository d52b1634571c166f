// CStatsList: the main page's statistics list (list 1243, view code "3"):
// the top 20 programs or remote addresses of one measure over one period
// (today, the last 7 days, the last 30 days), as BuildStatReport ranks
// them. Each row owns a copy of its record.
//
// How the main dialog drives it:
//   - constructs it with the console's services and binds it with
//     SubclassDlgItem(1243, this);
//   - on each switch to view code "3": Init() (the first time it loads
//     programs by bytes for today), then shows the list;
//   - window.external ChangeRptStatsDataType: SetMode(type);
//     ChangeRptStatsPeriod: SetPeriod(index); on true it clears the page's
//     information box;
//   - a header click: OnColumnClick; a click on a row: GetInfoText to the
//     page.
// The figures are those of the last load; nothing reloads them on its own.
// UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "console/controls/program_images.h"
#include "console/controls/styled_list_ctrl.h"
#include "console/controls/view_services.h"
#include "core/stats/stat_report.h"

class CStatsList : public CStyledListCtrl {
 public:
  explicit CStatsList(ConsoleViewServices services);
  ~CStatsList() override;

  // Loads programs by bytes for today when the list was never filled.
  void Init();
  // Loads measure `mode` (kStatMode*) for the current period. False when
  // nothing was reloaded: the same measure, or one outside the six.
  bool SetMode(int mode);
  // Loads period `period_index` (0 today, 1 last 7 days, 2 last 30 days)
  // for the current measure. False when nothing was reloaded: the same
  // period, or an index outside the three.
  bool SetPeriod(int period_index);
  // Loads `mode` over `days` (1, 7 or 30) unless both are the current
  // ones; the columns are rebuilt when the layout changes. False when
  // nothing was reloaded.
  bool Load(int mode, int days);

  // A header click: the sort key turns as the list conventions say and
  // the rows are sorted. A reload shows the rank order again.
  void OnColumnClick(int column);

  // The description of the selected program; nothing in the remote layout
  // or without a selection.
  PageInfoText GetInfoText() const;

  int mode() const { return mode_; }
  int days() const { return days_; }
  bool remote_layout() const { return remote_; }
  int sort_key() const { return sort_key_; }
  bool filled() const { return filled_; }

 private:
  void Fill(const StatReportTables::Table& table, bool rebuild_columns);

  ConsoleViewServices services_;
  int sort_key_ = 1;
  // Matches no measure and no period, so that the first load always runs.
  int mode_ = 4;
  int days_ = 31;
  bool remote_ = false;
  bool filled_ = false;
  CProgramImages images_;
  // The rows' records; a row's item data points at its own.
  std::vector<std::unique_ptr<CStatRecord>> rows_;
};
