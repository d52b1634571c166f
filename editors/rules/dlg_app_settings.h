// CDlgAppSettings: the classic "Application Settings" dialog (template 111)
// for an application record of Type 1 to 4: trusted, recorded, allowed
// until a time ("Till Time", days.hours:minutes from now) or a number of
// times. The OK button is enabled only while the fields make sense.
//
// Owner protocol: m_rule = the record (or keep the default, a new trusted
// entry), DoModal, on IDOK store m_rule. The dialog stores nothing. UI
// thread only.
#pragma once

#include <string>

#include "console/framework/dialog.h"
#include "core/config/app_rule.h"

class CDlgAppSettings : public CDialog {
 public:
  enum {
    IDD = 111,
    IDC_PATH = 1076,
    IDC_BROWSE = 1077,
    IDC_TRUSTED = 1078,
    IDC_RECORD = 1079,
    IDC_TILL_TIME_RADIO = 1080,
    IDC_TIMES_RADIO = 1081,
    IDC_TILL_TIME = 1082,
    IDC_COUNT = 1083,
    IDC_COUNT_SPIN = 1152,
  };
  static constexpr unsigned kMaxCount = 100000;

  CDlgAppSettings();

  // The whole owner protocol on `record`: true on OK, with `record` holding
  // the result.
  bool Edit(CAppRule& record, platform::ui::Window* owner = nullptr);

  // Enables OK by the fields (nothing before the controls are filled).
  void Validate();
  void OnKindRadio();
  void OnBrowse();

  CAppRule m_rule;
  const std::string& till_time_text() const { return m_strTillTime; }
  int kind_index() const { return m_nKind; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;

 private:
  // The controls' texts into the members, without the boxes of a failed
  // number: the count reads as 0 when it is not one.
  void ReadControls();

  std::string m_strPath;
  unsigned m_nCount = 1;
  std::string m_strTillTime;
  int m_nKind = -1;
  int m_bReady = 0;
};
