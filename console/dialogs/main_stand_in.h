// The main dialog's part in the About window and the application prompt, on
// a stand-in for the main dialog until that exists: a hidden window that
// owns the About dialog and the prompt, serves window.external fnAbout,
// fnCallFromAboutDlg and fnMoreinfoOK, hands the engine link's
// WM_ENGINE_REQUEST to the prompt, and is the main dialog of the
// window.external object. It holds the prompt settings the application
// object will hold.
#pragma once

#include "console/dialogs/dlg_about.h"
#include "console/framework/dialog.h"
#include "console/pagehost/external_dispatch.h"
#include "console/prompt/dlg_app_prompt.h"
#include "core/config/prompt_queue_settings.h"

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

  // fnMoreinfoOK: "1" has the prompt close its More Information window.
  void fnMoreinfoOK(const std::string& call_type);

  CDlgAbout& about() { return m_dlgAbout; }
  CDlgAppPrompt& prompt() { return m_dlgAppPrompt; }
  // The application object's prompt settings; change them before the
  // prompt's window exists.
  CPromptQueueSettings& prompt_queue() { return prompt_queue_; }
  CAppPromptSwitches& prompt_switches() { return prompt_switches_; }

 protected:
  platform::ui::LResult WindowProc(platform::ui::Message& message) override;

 private:
  CExternalDispatch& external_;
  CDlgAbout m_dlgAbout;
  CPromptQueueSettings prompt_queue_;
  CAppPromptSwitches prompt_switches_;
  CDlgAppPrompt m_dlgAppPrompt{external_, prompt_queue_, prompt_switches_};
};
