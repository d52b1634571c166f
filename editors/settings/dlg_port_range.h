// CDlgPortRange: the classic "Define Port" dialog (template 121) with which
// the Ports page adds or edits one range of ports: a first and a last port
// in number boxes with spins, and "Any" for the whole range. OK is enabled
// only while both are ports and the last is not below the first.
//
// Owner protocol: set m_nStart and m_nEnd, DoModal, on IDOK read them back.
// UI thread only.
#pragma once

#include "console/framework/dialog.h"

class CDlgPortRange : public CDialog {
 public:
  enum {
    IDD = 121,
    IDC_START = 1052,
    IDC_END = 1053,
    IDC_START_SPIN = 1156,
    IDC_END_SPIN = 1157,
    IDC_ANY = 1192,
  };
  static constexpr unsigned kMaxPort = 65535;

  CDlgPortRange();

  // Enables OK by the boxes (nothing before the dialog has opened).
  void OnRangeChange();
  // Sets the whole range 0..65535.
  void OnAny();

  unsigned m_nEnd = 0;
  unsigned m_nStart = 0;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  void OnOK() override;

 private:
  int m_bReady = 0;
};
