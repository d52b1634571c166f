// CDlgNWPort: the "Define Port" dialog (template 199), with which the
// network-rule editor sets one side of a rule's ports: a single port, a
// range, a set of up to 16 ports or any port. The page
// NwRulePortBuilder.html shows the kinds, the set box with Add and Clear
// and Ok / Cancel; three editable combo boxes lie over it (first port, last
// port, and the entry of the set), each offering the well-known services
// and taking typed numbers.
//
// Owner protocol: copy the side into ports() (CNetPortSpec::CopyFrom: the
// numbers and the set text), DoModal, and on kIdOk copy ports() back. The
// page's calls reach this dialog through the program's window.external,
// registered on the dialog while it exists. UI thread only.
#pragma once

#include <string>

#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/page_calls.h"
#include "core/config/net_ports.h"
#include "platform/ui/classic_controls.h"

class CDlgNWPort : public CDialog {
 public:
  enum { IDD = 199, IDC_BROWSER = 1240, IDC_FIRST = 1282, IDC_LAST = 1283, IDC_SET_ENTRY = 1284 };
  static constexpr std::size_t kMaxSetPorts = 16;

  CDlgNWPort();
  ~CDlgNWPort() override;

  CNetPortSpec& ports() { return ports_; }
  CExplorer1& browser() { return m_browser; }
  // True once the page is bound (its first values given).
  bool page_bound() const { return static_cast<bool>(m_script); }
  platform::ui::ComboBox* first_combo() const { return Item<platform::ui::ComboBox>(IDC_FIRST); }
  platform::ui::ComboBox* last_combo() const { return Item<platform::ui::ComboBox>(IDC_LAST); }
  platform::ui::ComboBox* set_entry_combo() const { return Item<platform::ui::ComboBox>(IDC_SET_ENTRY); }

  // The page's calls: the kind ("0" single ... "3" any), set editing ("1"
  // add the entry, "2" clear), OK and Cancel.
  void fnCfgSetPortType(const std::string& code);
  void fnCfgSetTypePortValue(const std::string& code);
  void fnCfgUpdatethePorttoNW();
  void fnCfgPortCancel();

  // The combos and the page from ports(): the kind's controls, the port set
  // parsed from the set text, the page's kind and set.
  void InitPage();
  // The page's code of the kind of ports chosen ("0" single to "3" any).
  std::string PageTypeCode() const;
  // True when `text` (a number or a service entry) starts with a port in
  // 0..65535; otherwise the user is told so and the answer is false.
  bool CheckPortText(const std::string& text);

 protected:
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  bool PreTranslateKey(int vk) override;

 private:
  // Shows the first and last combos (and hides the set entry) or the
  // reverse.
  void ShowRangeRow(bool range_row);

  CExplorer1 m_browser;
  CNetPortSpec ports_;
  PageScript m_script;
  DISPID m_setInitId = 0;
  DISPID m_setStringId = 0;
};
