// CDlgReports: the modal, resizable "Reports" dialog (template 132): one
// statistics report (the top 20 programs or remote addresses of one
// measure) for today, the last 7 days and the last 30 days, one list each
// with a choice of three at the top, More Info for a program's row. The
// main dialog builds the tables (BuildStatReport) and runs it. The toolkit
// has no tab control: the three periods are a row of radio buttons over
// the lists. UI thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "console/appinfo/app_info_lookup.h"
#include "console/controls/styled_list_ctrl.h"
#include "console/framework/dialog.h"
#include "core/stats/stat_report.h"

class CDlgReports : public CDialog {
 public:
  enum {
    IDD = 132,
    IDC_TODAY = 1214,
    IDC_WEEK = 1220,
    IDC_MONTH = 1221,
    IDC_LIST_TODAY = 1215,
    IDC_MOREINFO = 1216,
    IDC_LIST_WEEK = 1218,
    IDC_LIST_MONTH = 1219,
  };

  // Report `mode` (kStatMode*) with its three tables; `lookup` describes
  // programs for More Info.
  CDlgReports(int mode, StatReportTables tables, ApplicationInfoLookup lookup);

  // The string id of the report's title.
  static std::uint32_t TitleOf(int mode);

  // Shows the list of period `tab` (0 today, 1 last 7 days, 2 last 30).
  void SelectTab(int tab);
  int current_tab() const { return tab_; }
  // A header click on the current list: the sort key (shared by the three
  // lists) turns as the list conventions say and that list is sorted.
  void OnHeaderClick(int column);
  int sort_key() const { return sort_key_; }
  // The More Information dialog of the current list's selected program.
  void OnMoreInfo();

  CAutoSizeListCtrl& list(int tab) { return lists_[static_cast<std::size_t>(tab)]; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override;
  void OnSize(int width, int height) override;

 private:
  void FillList(int tab, const StatReportTables::Table& table);
  void EnableMoreInfo();

  int mode_;
  bool remote_;
  StatReportTables tables_;
  ApplicationInfoLookup lookup_;
  std::array<CAutoSizeListCtrl, 3> lists_;
  // The rows' records; each row's item data points at its own.
  std::vector<std::unique_ptr<CStatRecord>> rows_;
  int tab_ = 0;
  int sort_key_ = 1;
  int list_right_margin_ = 0;
  int list_bottom_margin_ = 0;
  int button_bottom_margin_ = 0;
  bool ready_ = false;
};
