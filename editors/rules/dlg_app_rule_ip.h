// CDlgAppRuleIP: the "Define IP Address" dialog (template 119) that edits
// one CAddrSpec: a single address, a range, a zone, a host name or any
// address. Its controls are native and lie over the page
// AppRuleIPBuilder.html, which draws the frame, the labels and the OK and
// Cancel buttons (window.external fnARIPApplyOK, fnARIPApplyCancel).
//
// Owner protocol: set address, DoModal, on IDOK read address. UI thread
// only.
#pragma once

#include <cstdint>
#include <string>

#include "console/controls/transparent_controls.h"
#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/rule_address.h"
#include "platform/ui/classic_controls.h"

class CDlgAppRuleIP : public CDialog {
 public:
  enum {
    IDD = 119,
    IDC_BROWSER = 1279,
    IDC_START = 1050,
    IDC_END = 1051,
    IDC_SINGLE = 1099,
    IDC_RANGE = 1100,
    IDC_ZONE_RADIO = 1101,
    IDC_NAME_RADIO = 1102,
    IDC_ANY = 1191,
    IDC_NAME = 1103,
    IDC_ZONE = 1104,
    IDC_LABEL = 1105,
  };
  enum Type { kSingle = 0, kRange = 1, kZone = 2, kName = 3, kAny = 4 };
  // The background of the dialog and of every control over the page.
  static constexpr std::uint32_t kBackground = 0x00F8F2ED;  // RGB(237, 242, 248)

  explicit CDlgAppRuleIP(CExternalDispatch& external);
  ~CDlgAppRuleIP() override;

  // Reads the controls into `address` by the chosen type.
  void CollectAddress();
  void DestroyWindow() override;

  CAddrSpec address;
  int type() const { return m_nType; }
  CExplorer1& browser() { return m_browser; }

 protected:
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  bool PreTranslateKey(int vk) override;
  void OnOK() override;

 private:
  void OnTypeRadio();

  CExternalDispatch& external_;
  std::string m_strName;
  std::string m_strZone;
  int m_nType = kSingle;
  std::string m_strLabel = "Start Range:";  // the template's text until a type sets it
  std::uint32_t start_ = 0;
  std::uint32_t end_ = 0;
  CExplorer1 m_browser;
  CTransparentButton m_radios[5];
  CTransparentStatic m_label;
};
