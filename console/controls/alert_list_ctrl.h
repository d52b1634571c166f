// CAlertListCtrl: the alerts list of the main page. It polls the network
// engine's queued alerts, lists the shown ones (severity image and text,
// reporter, attack type, description, time) and logs them through its
// CAlertLogs, and serves the page's "View Log...", "Clear Log" and maximum
// log size selector (window.external fnAlertViewLog, fnAlertClearLog,
// fnAlertSizeSelectionLog).
//
// The list tells the main dialog about its alerts through CAlertListOwner
// (the alert count, the description shown beside the list). The main
// dialog's timer polls; one poll takes at most kMaxAlertsPerPoll alerts,
// fetched from the engine kAlertFetchBatch per round trip, and fetches no
// more once it has run kAlertPollBudgetMs on the platform clock, so a
// flood drains over several ticks and the UI thread draws and answers
// input between them. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/controls/dlg_log_viewer.h"
#include "console/controls/styled_list_ctrl.h"
#include "core/alerts/alert_fetch.h"
#include "core/alerts/alert_logs.h"
#include "core/alerts/alert_record.h"
#include "platform/ui/image_list.h"

class CExternalDispatch;

// The time after which a poll fetches no more and leaves the rest to the
// next tick. Fetched in batches, 10 ms take more alerts than 20 ms at one
// round trip per alert would, and a tick with the frame that shows its
// rows stays short.
inline constexpr std::uint64_t kAlertPollBudgetMs = 10;
class CInspectDevice;

// How a poll takes the engine's alerts.
struct AlertPollLimits {
  // Alerts fetched per round trip to the engine (1: one round trip each).
  std::size_t fetch_batch = kAlertFetchBatch;
  // Platform-clock milliseconds after which a poll fetches no more.
  std::uint64_t budget_ms = kAlertPollBudgetMs;
};

// The main dialog as the alerts list sees it: the page functions that show
// the alerts' count and texts.
class CAlertListOwner {
 public:
  virtual ~CAlertListOwner() = default;
  // The description box beside the list (an alert's details, HTML).
  virtual void SetAlertDescription(const std::string& text) = 0;
  // The summary's alert count.
  virtual void SetAlertCount(int count) = 0;
  // The summary's line of high-priority alerts.
  virtual void HighlightAlertContent(const std::string& text) = 0;
};

// The page's list columns, in order.
inline constexpr int kAlertColumnSeverity = 0;
inline constexpr int kAlertColumnReporter = 1;
inline constexpr int kAlertColumnAttackType = 2;
inline constexpr int kAlertColumnDescription = 3;
inline constexpr int kAlertColumnTime = 4;

class CAlertListCtrl : public CStyledListCtrl, private AlertListSink {
 public:
  // `owner` must outlive this object. `logs_folder`: the Logs folder with
  // its trailing separator (GetLogsFolder()). `device`: the network
  // engine's device, or null while there is none.
  CAlertListCtrl(CAlertListOwner* owner, std::string logs_folder, CInspectDevice* device,
                 AlertPollLimits limits = {});
  ~CAlertListCtrl() override;

  // The image list (the plain alert image, then Low, Medium, High) and the
  // five columns. Once, after SubclassDlgItem.
  void Init();

  // One poll (the main dialog's timer, the page's load): the day-change
  // check, then up to kMaxAlertsPerPoll alerts, the held ones first and
  // then batches fetched while kAlertPollBudgetMs lasts, listed and logged
  // in the engine's order; the owner's count is set. Nothing without a
  // main dialog window or an open device. The number of alerts taken.
  std::size_t PollAlerts();
  // One application alert, listed and logged when it is shown.
  void AddAppAlert(const EngineEvent& event, std::string_view application_path, std::string_view parent_path);

  // The details of the selected row; "" without a selection.
  std::string GetSelectedAlertText() const;
  // The details of the row that an Up (the row above the selected one) or
  // Down key (the row below it; row 0 without a selection) moves to; ""
  // at the ends, for Up without a selection and for any other key. Called
  // on the list's key-down notification, before the selection moves.
  std::string GetAdjacentAlertText(int vk) const;
  // The owner's count from the rows, and its description and highlight
  // emptied.
  void UpdateAlertCounts();

  // fnAlertViewLog: the master log in the text viewer; a failure is shown
  // in an error box.
  void ViewMasterAlertsLog();
  // fnAlertClearLog: the day file emptied, the list too.
  void ClearAlertList();
  // fnAlertSizeSelectionLog: the selection "0".."5" picks the master log's
  // size, which trims it.
  void TrimMasterAlertsLog(const std::string& selection);

  // Registers the three page functions above on `main_dialog`.
  void RegisterPageFunctions(CExternalDispatch& external, platform::ui::Window* main_dialog);

  // The listed alerts (row i is alert i); a copy of one row's alert.
  std::size_t alert_count() const { return alerts_.size(); }
  CAlertRecord AlertAt(std::size_t row) const { return alerts_.at(row); }
  CAlertLogs& logs() { return logs_; }
  // The console's own window for the master log (View Log without a text viewer).
  const CDlgLogViewer& log_viewer() const { return log_viewer_; }

 private:
  // AlertListSink: called by the logs during a poll or an application
  // alert.
  void AppendAlert(const CAlertRecord& alert) override;
  void ClearAlerts() override;

  std::string DetailsOfRow(int row) const;

  CAlertListOwner* const owner_;
  CInspectDevice* const device_;
  const std::uint64_t budget_ms_;
  CAlertFetch fetch_;
  // A deque: a record holds both engines' raw records (about 2 KB), and a
  // flood of alerts would otherwise move every record listed so far each
  // time the list's storage grew, onto fresh pages, within one poll.
  std::deque<CAlertRecord> alerts_;
  // Alerts appended since the start.
  std::uint64_t appended_ = 0;
  CAlertLogs logs_;
  platform::ui::ImageList images_;
  // The console's own view of the master log, for a desktop without a
  // text viewer; over the main dialog the page functions were given.
  CDlgLogViewer log_viewer_;
  platform::ui::Window* log_owner_ = nullptr;
};
