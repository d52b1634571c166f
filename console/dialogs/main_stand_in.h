// The main dialog's part in the About window, on a stand-in for the main
// dialog until that exists: a hidden window that owns the About dialog,
// serves window.external fnAbout and fnCallFromAboutDlg, and is the main
// dialog of the window.external object.
#pragma once

#include "console/dialogs/dlg_about.h"
#include "console/framework/dialog.h"
#include "console/pagehost/external_dispatch.h"

class CMainDialogStandIn : public CDialog {
 public:
  explicit CMainDialogStandIn(CExternalDispatch& external);
  ~CMainDialogStandIn() override;

  // Creates the hidden window and registers the handlers.
  bool Create();

  // fnAbout: runs the About dialog modally; its result.
  int fnAbout();
  // fnCallFromAboutDlg: "1" closes the About dialog when it is open (as if
  // cancelled); anything else does nothing.
  void fnCallFromAboutDlg(const std::string& code);

  CDlgAbout& about() { return m_dlgAbout; }

 private:
  CExternalDispatch& external_;
  CDlgAbout m_dlgAbout;
};
