// A dialog holding the alerts list and the sessions list, and a recording
// stand-in for the main dialog's alert page functions, for the tests of
// both lists.
#pragma once

#include <string>
#include <vector>

#include "console/controls/alert_list_ctrl.h"
#include "console/controls/conn_table_list.h"
#include "console/framework/dialog.h"

namespace rlx_test {

// Gives the tests a real dialog with both lists on it and an owner that only notes what it is
// told. Creating the dialog attaches each list object to its control by these ids, and the alerts
// list then reports to the owner passed in. The recorder keeps the texts and counts in call order,
// one vector for each kind of call.
inline constexpr int kAlertListId = 1265;
inline constexpr int kSessionsListId = 1285;

class RecordingAlertOwner : public CAlertListOwner {
 public:
  void SetAlertDescription(const std::string& text) override { descriptions.push_back(text); }
  void SetAlertCount(int count) override { counts.push_back(count); }
  void HighlightAlertContent(const std::string& text) override { highlights.push_back(text); }
  std::vector<std::string> descriptions;
  std::vector<int> counts;
  std::vector<std::string> highlights;
};

class AlertListsDialog : public CDialog {
 public:
  AlertListsDialog(CAlertListOwner* owner, CInspectDevice* device, AlertPollLimits limits = {})
      : CDialog(Template()), alerts(owner, "C:\\Logs\\", device, limits) {}

  static platform::ui::DialogTemplate Template() {
    platform::ui::DialogTemplate t;
    t.cx = 400;
    t.cy = 300;
    t.controls = {
        {platform::ui::ControlKind::kListView, kAlertListId, "", 0, 0, 400, 140, platform::ui::kStyleSingleSel},
        {platform::ui::ControlKind::kListView, kSessionsListId, "", 0, 150, 400, 140, 0}};
    return t;
  }

  CAlertListCtrl alerts;
  CConnTableList sessions;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    // Init works on the attached control, so it has to follow.
    alerts.SubclassDlgItem(kAlertListId, this);
    alerts.Init();
    // Left without Init, so that a test can fill the list both before and after it.
    sessions.SubclassDlgItem(kSessionsListId, this);
    return TRUE;
  }
};

}  // namespace rlx_test
