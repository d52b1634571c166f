// CDlgAbout: the About window, the page AboutWindow.html in a small modal
// dialog (template 219). The page's OK image asks the main dialog, through
// window.external.fnCallFromAboutDlg("1"), to close it.
#pragma once

#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"

class CDlgAbout : public CDialog {
 public:
  enum { IDD = 219, IDC_BROWSER = 1294 };
  CDlgAbout();

  CExplorer1& browser() { return m_browser; }

 protected:
  // Loads the page; the dialog binds no page functions.
  bool OnInitDialog() override;

 private:
  CExplorer1 m_browser;
};
