// CDlgBuildPort: the "Define Port" dialog (template 103) with which the
// application-rule editor sets a rule's remote ports: a single port, a range
// or any port. The page AppRulePortBuilder.html shows the kind radios, the
// labels and the buttons; two editable combo boxes with the well-known
// services lie over it for the first and last port.
//
// Owner protocol: set first_port and last_port, DoModal, on IDOK read them.
// The page's calls (fnPBSinglePort ... fnPBCancel) reach it through the
// window.external routing by view; the editor forwards the same methods of
// its own page while this dialog's window exists. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/external_dispatch.h"
#include "console/pagehost/page_calls.h"
#include "platform/ui/classic_controls.h"

class CDlgBuildPort : public CDialog {
 public:
  enum { IDD = 103, IDC_BROWSER = 1267, IDC_FIRST = 1268, IDC_LAST = 1269 };
  enum Mode { kSingle = 0, kRange = 1, kAny = 2 };

  explicit CDlgBuildPort(CExternalDispatch& external);
  ~CDlgBuildPort() override;

  // A port text's leading number (as atoi reads it) must lie in 0..65535;
  // otherwise the range message box, and false.
  BOOL CheckPortText(const std::string& text);

  void fnPBSinglePort();
  void fnPBPortRange();
  void fnPBPortAny();
  void fnPBOK();
  void fnPBCancel();

  void DestroyWindow() override;

  std::uint16_t first_port = 0;
  std::uint16_t last_port = 0;
  int mode() const { return mode_; }
  bool page_bound() const { return static_cast<bool>(m_script); }
  platform::ui::ComboBox* first_combo() const { return Item<platform::ui::ComboBox>(IDC_FIRST); }
  platform::ui::ComboBox* last_combo() const { return Item<platform::ui::ComboBox>(IDC_LAST); }
  CExplorer1& browser() { return m_browser; }

 protected:
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  bool PreTranslateKey(int vk) override;
  // Enter and the template's OK button go through the page's OK.
  void OnOK() override { fnPBOK(); }

 private:
  void EnableCombos(bool first, bool last);

  CExternalDispatch& external_;
  PageScript m_script;
  DISPID m_setValuesId = 0;
  int mode_ = kRange;
  CExplorer1 m_browser;
};
