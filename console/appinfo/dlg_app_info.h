// CDlgAppInfo: the modal "More Information" dialog (template 120), the page
// AppInfo.html over the whole dialog. Its opener sets the program, the
// parent text and a call type; the page's OK hands the call type back to
// the main dialog through window.external.fnMoreinfoOK, which closes the
// window of that opener's dialog (type "1": the application prompt). An
// opener that sets no call type (the Connections and Reports windows) has
// nobody to close the window on the page's OK, so the dialog answers that
// call itself. Esc closes the dialog from any opener. The page shows the
// program's icon beside its description.
#pragma once

#include <string>

#include "console/appinfo/app_info_lookup.h"
#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/page_calls.h"

class CDlgAppInfo : public CDialog {
 public:
  enum { IDD = 120, IDC_BROWSER = 1240 };
  CDlgAppInfo();
  ~CDlgAppInfo() override;

  void SetCallType(const std::string& call_type) { m_strCallType = call_type; }
  // The lookup that describes the program (app_info_lookup.h).
  void SetInfoLookup(ApplicationInfoLookup lookup) { lookup_ = std::move(lookup); }

  // Set by the opener before DoModal.
  std::string m_strProgramPath;
  std::string m_strParentText;

  const std::string& call_type() const { return m_strCallType; }
  CExplorer1& browser() { return m_browser; }

  // The text handed to the page: the parent text, "^", then what the lookup
  // says of the program.
  std::string PageInfoText() const;

 protected:
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  // Esc: the page's web view keeps it from the dialog keys, so it is taken
  // here.
  bool PreTranslateKey(int vk) override;

 private:
  CExplorer1 m_browser;
  PageScript m_script;
  DISPID m_fillId = 0;
  DISPID m_iconId = 0;  // RLX_fnSetProgramIcon: the program's icon id
  std::string m_strCallType;
  ApplicationInfoLookup lookup_;
};
