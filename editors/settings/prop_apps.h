// CPropApps: the "Applications" page of the Settings sheet (template 123):
// every record of the application-rule store in a list, edited with the
// application-rule editor and the application settings dialog, run as the
// page's own local dialogs. Apply writes the working list and reads the
// store back, so the list then shows what was stored.
#pragma once

#include <string>
#include <vector>

#include "console/controls/styled_list_ctrl.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/app_rule.h"
#include "editors/settings/settings_page.h"

class CPropApps : public CSettingsPage {
 public:
  enum {
    IDD = 123,
    IDC_LIST = 1039,
    IDC_EDIT = 1040,
    IDC_ADD_RULE = 1041,
    IDC_DELETE = 1042,
    IDC_ADD_SETTING = 1098,
  };

  CPropApps(CExternalDispatch& external, const ConfigNotify& notify);

  void OnAddRule();
  void OnAddSetting();
  void OnEdit();
  void OnDelete();

  const std::vector<CAppRule>& rules() const { return m_rules; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override;
  bool WriteChanges() override;

 private:
  void ReadStore();
  void FillList();
  void UpdateButtons();
  // Runs the editor that fits the record's type; true on OK with `rule`
  // holding the result.
  bool EditRecord(CAppRule& rule, bool adding);

  CExternalDispatch& external_;
  CAutoSizeListCtrl m_list;
  std::vector<CAppRule> m_rules;
  int m_nKeyCount = 0;
};
