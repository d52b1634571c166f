// CDlgNwIP: the "Define IP Address" dialog (template 106), with which the
// network-rule editor sets one side of a rule's addresses. The page
// NwRuleIPBuilder.html shows the six kinds ("Single IP" ... "Any"), the
// labels, the host-name box and Ok / Cancel; the two IP-address controls
// and the zone list are native controls lying over the page's rows.
//
// Owner protocol: copy the side into address(), DoModal, and on kIdOk copy
// address() back. The page's calls (fnSetNWIPType, fnIPDlgApplyOK,
// fnIPDlgApplyCancel) reach this dialog through the program's
// window.external, registered on the dialog while it exists. UI thread only.
#pragma once

#include <string>

#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/page_calls.h"
#include "core/config/net_address.h"
#include "platform/ui/classic_controls.h"

// Start and end of a name side whose name has not resolved yet: the host-name
// refresh writes the real range once it has an answer.
inline constexpr std::uint32_t kUnresolvedNameAddress = 0xC0A8FFFF;  // 192.168.255.255

class CDlgNwIP : public CDialog {
 public:
  enum { IDD = 106, IDC_BROWSER = 1240, IDC_ZONE = 1276, IDC_START = 1277, IDC_END = 1278 };
  // The page's kinds of side.
  enum PageType { kPageNone = 0, kSingle = 1, kRange = 2, kMasked = 3, kZone = 4, kName = 5, kAny = 6 };

  CDlgNwIP();
  ~CDlgNwIP() override;

  CNetAddrSpec& address() { return address_; }
  int page_type() const { return page_type_; }
  CExplorer1& browser() { return m_browser; }
  // True once the page is bound (its first values given).
  bool page_bound() const { return static_cast<bool>(m_script); }
  platform::ui::IpAddress* start_control() const { return Item<platform::ui::IpAddress>(IDC_START); }
  platform::ui::IpAddress* end_control() const { return Item<platform::ui::IpAddress>(IDC_END); }
  platform::ui::ComboBox* zone_combo() const { return Item<platform::ui::ComboBox>(IDC_ZONE); }

  // The page's calls.
  void fnSetNWIPType(const std::string& type);
  // OK: the controls (and, for a name side, `host_name`) into address() by
  // the page type; then the dialog closes with kIdOk.
  void fnIPDlgApplyOK(const std::string& host_name);
  void fnIPDlgApplyCancel();

  // Chooses the page type from address(), fills the controls and the zone
  // list and gives the page its type and name.
  void InitPage();

 protected:
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  bool PreTranslateKey(int vk) override;

 private:
  CNetAddrSpec address_;
  int page_type_ = kPageNone;
  // What the side was when the page opened: a name side that keeps its name
  // keeps its last resolved range.
  int initial_page_type_ = kPageNone;
  std::string initial_host_name_;
  PageScript m_script;
  DISPID m_setInitId = 0;
  CExplorer1 m_browser;
};
