// CPropPort: the "Ports" page of the Settings sheet (template 128): the
// switch "Permit all" / "Permit Only" and the list of port ranges of
// AppCtrl\Ports, each added or edited with the port range dialog. Once
// shown, the page writes the whole key on OK or Apply.
#pragma once

#include <vector>

#include "console/controls/styled_list_ctrl.h"
#include "core/config/port_list.h"
#include "editors/settings/settings_page.h"

class CPropPort : public CSettingsPage {
 public:
  enum {
    IDD = 128,
    IDC_PERMIT_ALL = 1031,
    IDC_PERMIT_ONLY = 1032,
    IDC_LIST = 1033,
    IDC_ADD = 1034,
    IDC_DELETE = 1035,
    IDC_EDIT = 1038,
  };

  explicit CPropPort(const ConfigNotify& notify);

  void OnPermitMode();
  void OnAddPort();
  void OnEditPort();
  void OnDeletePort();

  int permit_mode() const { return m_nPermit; }
  const std::vector<CPortPair>& ranges() const { return m_ranges; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override;
  bool WriteChanges() override;

 private:
  void FillList();
  void UpdateButtons();
  // Runs the port range dialog on `range`; true on OK.
  bool EditRange(CPortPair& range);

  CAutoSizeListCtrl m_list;
  int m_nPermit = 0;
  std::vector<CPortPair> m_ranges;
  int m_nCountRead = 0;
};
