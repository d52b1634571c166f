/*
 * Collects alerts from the network engine and the application, keeps them in alerts_ and mirrors
 * them as list rows. PollAlerts and AddAppAlert do not add rows themselves: they pass the work to
 * logs_, which calls back AppendAlert and ClearAlerts, the two places where alerts_ changes. The
 * detail lookups depend on rows and alerts_ staying in step. Without a bound list the alerts are
 * still kept and the owner is still told.
 */
#include "console/controls/alert_list_ctrl.h"

#include <utility>

#include "console/framework/product.h"
#include "console/pagehost/external_dispatch.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/network_engine_device.h"
#include "platform/ui/message_box.h"
#include "platform/base/clock.h"

using platform::ui::ListView;

namespace {

constexpr int kIdFnAlertViewLog = 69;
constexpr int kIdFnAlertClearLog = 70;
constexpr int kIdFnAlertSizeSelectionLog = 71;

struct AlertColumn {
  const char* title;
  platform::ui::ColumnAlign align;
  int width;
};
// Init inserts these in array order while AppendAlert fills cells by the kAlertColumn constants,
// so a reordering here needs the same change there.
constexpr AlertColumn kAlertColumns[] = {{"Severity", platform::ui::ColumnAlign::kLeft, 80},
                                         {"Reporter", platform::ui::ColumnAlign::kCenter, 110},
                                         {"Attack Type", platform::ui::ColumnAlign::kLeft, 85},
                                         {"Description", platform::ui::ColumnAlign::kLeft, 160},
                                         {" Date/Time", platform::ui::ColumnAlign::kLeft, 160}};

std::string FileErrorText(platform::Status status, const std::string& path) {
  switch (status) {
    // The status comes from trying to open the log in a text viewer, so "not found" is worded as a
    // missing viewer and not as a missing log.
    case platform::kErrorFileNotFound:
      return "No text viewer could be started for " + path + ".";
    case platform::kErrorPathNotFound:
      return "The folder of " + path + " does not exist.";
    case platform::kErrorAccessDenied:
      return "Access to " + path + " was denied.";
    case platform::kErrorSharingViolation:
      return path + " is in use by another program.";
    default:
      return "An error occurred while opening " + path + " (" + std::to_string(status) + ").";
  }
}

}  // namespace

// logs_ receives this object as its sink during construction. alerts_ and appended_, which the
// callbacks write, are declared before logs_ and so already exist; images_ and log_viewer_ do not
// yet.
CAlertListCtrl::CAlertListCtrl(CAlertListOwner* owner, std::string logs_folder, CInspectDevice* device,
                               AlertPollLimits limits)
    : owner_(owner),
      device_(device),
      budget_ms_(limits.budget_ms),
      fetch_(limits.fetch_batch),
      logs_(std::move(logs_folder), this) {}

CAlertListCtrl::~CAlertListCtrl() {
  // images_ is destroyed with this object, so the list must let go of it first.
  if (ListView* bound = list()) bound->SetImageList(nullptr);
}

void CAlertListCtrl::Init() {
  ListView* bound = list();
  if (bound == nullptr) return;
  // The order fixes the image indexes, 0 for the plain image up to 3 for High, that AppendAlert
  // passes for a row. The count test keeps a repeated call from adding the images twice.
  if (images_.count() == 0) {
    for (const char* image :
         {"res:images/alert.png", "res:images/alert_low.png", "res:images/alert_medium.png", "res:images/alert_high.png"})
      images_.Add(image);
  }
  bound->SetImageList(&images_);
  int index = 0;
  for (const AlertColumn& column : kAlertColumns) bound->InsertColumn(index++, column.title, column.width, column.align);
  bound->FitAllColumns();
}

std::size_t CAlertListCtrl::PollAlerts() {
  // Leaving here also skips the day-change check and leaves the owner's count as it was.
  if (MainDialogWindow() == platform::ui::kNoWindow || device_ == nullptr || !device_->IsOpen()) return 0;
  ListView* bound = list();
  // The rows of one poll are shown together.
  if (bound != nullptr) bound->SetRedraw(false);
  // Set once for the whole poll. Starting at tick 5000 with a budget of 10, a batch may still
  // begin at 5009 but none at 5010; a batch already begun is finished and its alerts can be taken.
  const std::uint64_t deadline = platform::TickCount64() + budget_ms_;
  // Alerts come from the engine a batch per round trip; the budget is
  // checked before each batch, and alerts fetched beyond the poll's limit
  // stay held for the next tick.
  bool more = true;
  // Alerts held from an earlier tick are handed out first, without a round trip and whatever the
  // time. Once Fetch returns false no further batch is requested, but those it left held are still
  // taken.
  const std::size_t taken = logs_.PollAlerts([&](InspectAlertRecord* record) {
    if (fetch_.held() == 0) {
      if (!more || platform::TickCount64() >= deadline) return false;
      more = fetch_.Fetch(*device_);
    }
    return fetch_.Take(record);
  });
  if (bound != nullptr) bound->SetRedraw(true);
  // The count comes from the rows and not from taken, since an alert can be taken without being
  // listed and a day change may have emptied the list.
  owner_->SetAlertCount(static_cast<int>(alerts_.size()));
  return taken;
}

void CAlertListCtrl::AddAppAlert(const EngineEvent& event, std::string_view application_path,
                                 std::string_view parent_path) {
  // Counted by appends: a day change on the way may empty the list first.
  const std::uint64_t before = appended_;
  logs_.AddAppAlert(event, application_path, parent_path);
  // The list's size would not do: with one row listed, a day change that clears it followed by
  // this alert gives one row again, while appended_ has gone up by one.
  if (appended_ != before) owner_->SetAlertCount(static_cast<int>(alerts_.size()));
}

void CAlertListCtrl::AppendAlert(const CAlertRecord& alert) {
  // Stored before the row is inserted, so that size() - 1 is the new row's index: the third alert
  // goes to row 2. The owner's count is left to the callers, which set it once after their work.
  alerts_.push_back(alert);
  ++appended_;
  // A High alert is also one of the main page's latest high-priority
  // alerts.
  if (AlertSeverityText(alert.severity()) == "High") owner_->HighlightAlertContent(alert.description());
  ListView* bound = list();
  if (bound == nullptr) return;
  const int row = bound->InsertItem(static_cast<int>(alerts_.size() - 1), std::string(AlertSeverityText(alert.severity())),
                                    AlertSeverityImage(alert.severity()));
  bound->SetItemText(row, kAlertColumnReporter, alert.category());
  bound->SetItemText(row, kAlertColumnAttackType, alert.kind());
  bound->SetItemText(row, kAlertColumnDescription, alert.description());
  bound->SetItemText(row, kAlertColumnTime, alert.time());
}

void CAlertListCtrl::ClearAlerts() {
  // appended_ is deliberately not reset. AddAppAlert compares it across a possible clear, and a
  // restart from 0 could bring it back to the earlier value and hide the new alert.
  alerts_.clear();
  if (ListView* bound = list()) bound->DeleteAllItems();
  UpdateAlertCounts();
}

void CAlertListCtrl::UpdateAlertCounts() {
  owner_->SetAlertCount(static_cast<int>(alerts_.size()));
  owner_->HighlightAlertContent("");
  owner_->SetAlertDescription("");
}

std::string CAlertListCtrl::DetailsOfRow(int row) const {
  // The sign is tested before the cast, because -1, the value for no selection, would turn into a
  // huge index.
  if (row < 0 || static_cast<std::size_t>(row) >= alerts_.size()) return {};
  return alerts_[static_cast<std::size_t>(row)].details();
}

std::string CAlertListCtrl::GetSelectedAlertText() const {
  const ListView* bound = list();
  return bound != nullptr ? DetailsOfRow(bound->GetNextSelected()) : std::string();
}

std::string CAlertListCtrl::GetAdjacentAlertText(int vk) const {
  const ListView* bound = list();
  if (bound == nullptr) return {};
  const int selected = bound->GetNextSelected();
  // The ends need no extra case for Down: without a selection -1 + 1 gives row 0, and from the
  // last of three rows 2 + 1 gives row 3, which DetailsOfRow answers with an empty text. Up from
  // row 0 or from no selection stops at the test.
  if (vk == platform::ui::kVkUp) return selected > 0 ? DetailsOfRow(selected - 1) : std::string();
  if (vk == platform::ui::kVkDown) return DetailsOfRow(selected + 1);
  return {};
}

void CAlertListCtrl::ViewMasterAlertsLog() {
  const platform::Status status = logs_.ViewMasterAlertsLog();
  if (status == platform::kSuccess) return;
  // No text viewer could be started (or the log could not be prepared for
  // one): the log is still shown when it can be read, in a window of the
  // console's own.
  if (log_viewer_.ShowFile(logs_.MasterLogPath(), log_owner_)) return;
  // Reached only when both ways of showing the log failed; the text explains the first failure,
  // the text viewer's.
  platform::ui::MessageBox(MainDialogWindow(), FileErrorText(status, logs_.MasterLogPath()), kProductCaption,
                           platform::ui::kMbOk | platform::ui::kMbIconError);
}

// The rows are not touched here; they go when logs_ calls back ClearAlerts.
void CAlertListCtrl::ClearAlertList() { logs_.ClearTodayAlertsLog(); }

void CAlertListCtrl::TrimMasterAlertsLog(const std::string& selection) { logs_.TrimMasterAlertsLog(selection); }

void CAlertListCtrl::RegisterPageFunctions(CExternalDispatch& external, platform::ui::Window* main_dialog) {
  // Becomes the parent of the console's own log window, and is null until this call.
  log_owner_ = main_dialog;
  // The handlers capture this object but are registered under main_dialog, so the list must live
  // as long as the page can call them.
  external.Register(main_dialog, kIdFnAlertViewLog, [this](const ExternalArgs&) { ViewMasterAlertsLog(); });
  external.Register(main_dialog, kIdFnAlertClearLog, [this](const ExternalArgs&) { ClearAlertList(); });
  external.Register(main_dialog, kIdFnAlertSizeSelectionLog,
                    [this](const ExternalArgs& args) { TrimMasterAlertsLog(args.strings.at(0)); });
}
