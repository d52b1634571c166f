// CDlgAppRule: the "Application Control Rule" dialog (template 112) that
// edits one application rule of kind 0 (address, ports, protocol, action)
// or kind 1 (trusted program). Its face is the page AppRule.html over the
// whole dialog; the template's classic controls are never shown and hold
// the values. The port and address builders are members, run from the
// page.
//
// Owner protocol, in this order: Reset(); set new_rule; m_rule = the rule;
// DoModal(); on IDOK store m_rule, which then carries fresh digests of its
// program and parent. The dialog itself stores nothing.
//
// The page's window.external calls (fnARDispFileSelDlg ... fnARHelp,
// fnDoEvents) are registered on the dialog while its window exists, so the
// routing by view hands it those of its own page; the port builder's
// methods are forwarded while that builder's window exists. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/external_dispatch.h"
#include "console/pagehost/page_calls.h"
#include "core/config/app_rule.h"
#include "editors/rules/dlg_app_rule_ip.h"
#include "editors/rules/dlg_build_port.h"

class CDlgAppRule : public CDialog {
 public:
  enum {
    IDD = 112,
    IDC_BROWSER = 1263,
    IDC_PATH = 1084,
    IDC_BROWSE = 1085,
    IDC_EDIT_IP = 1086,
    IDC_PORT = 1088,
    IDC_PROTOCOL = 1090,
    IDC_LIMIT_CHECK = 1091,
    IDC_LIMIT = 1092,
    IDC_ALLOW = 1093,
    IDC_ADDRESS = 1097,
    IDC_LIMIT_SPIN = 1153,
    IDC_PORT_ANY = 1194,
    IDC_ALLOW_REPLIES = 1238,
    IDC_PROTOCOL_COMBO = 1286,
  };

  explicit CDlgAppRule(CExternalDispatch& external);
  ~CDlgAppRule() override;

  // Back to a new dialog's values; the page unbound.
  void Reset();
  // The whole owner protocol on `rule` (adding: a new rule): true on OK,
  // with `rule` holding the result and its fresh digests.
  bool Edit(CAppRule& rule, bool adding, platform::ui::Window* owner = nullptr);

  // The page's calls.
  void fnARDispFileSelDlg();
  void fnARTrustApp();
  void fnARBuildIP();
  void fnARPortAny();
  // The page's OK with its six "|"-ended fields. Every field is checked
  // before anything changes: a bad one leaves the working copy as it was
  // and the dialog open (a bad limit with the page's limit message).
  void fnAROK(const std::string& text);
  void fnARCancel();
  void fnARDispParFileSelDlg();
  void fnARHelp();

  // Runs the address builder on the working copy's address; on OK takes it
  // back and renews the address text.
  void BuildAddress();

  void DestroyWindow() override;

  int new_rule = 0;  // 1 when the owner adds a rule; only the page's header depends on it
  CAppRule m_rule;   // the working copy

  const std::string& program_path() const { return m_strPath; }
  const std::string& address_text() const { return m_strAddress; }
  bool page_bound() const { return static_cast<bool>(m_script); }
  CExplorer1& browser() { return m_browser; }
  CDlgBuildPort& port_builder() { return m_dlgBuildPort; }
  CDlgAppRuleIP& address_builder() { return m_dlgAppRuleIP; }

 protected:
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  bool PreTranslateKey(int vk) override;
  // Only the page's OK ends the dialog with IDOK: Enter would store a rule
  // whose fields were never checked and whose digests were never asked.
  void OnOK() override {}

 private:
  void RegisterPageMethods();

  CExternalDispatch& external_;
  CDlgBuildPort m_dlgBuildPort;
  PageScript m_script;
  CDlgAppRuleIP m_dlgAppRuleIP;
  DISPID m_setFilePathId = 0;
  DISPID m_setParFilePathId = 0;
  DISPID m_setIpFieldId = 0;
  DISPID m_setPortsFieldId = 0;
  DISPID m_setInitialValuesId = 0;
  int m_nResponse = 0;
  std::string m_strAddress;
  std::string m_strPath;
  int m_bLimit = 0;
  std::string m_strPort;
  int m_nProtocol = -1;
  unsigned m_nLimit = 0;
  int m_bAllowReplies = 0;
  CExplorer1 m_browser;
};
