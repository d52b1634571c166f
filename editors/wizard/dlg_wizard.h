// CDlgWizard: the wizard host, the one concrete sheet (template 161). The
// frame page WizardBase.html fills the dialog and carries Back, Next,
// Finish, Cancel and Help along the bottom; the current step's page dialog
// lies over the rest. The host makes its pages through a registration table
// (page id to maker), keeps the frame's buttons in step with the
// navigation, titles the window after the step and receives the frame's
// button presses through window.external.
//
// The host keeps the state it gave Back, Next and Finish and ignores a
// press of a button it turned off: on the page a button is off only by its
// look, and a script may still call its method.
//
// Each page's window.external calls of the wizard vocabulary are turned
// into WizardCommand codes for BroadcastCommand. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "console/pagehost/explorer.h"
#include "console/pagehost/external_dispatch.h"
#include "console/pagehost/page_calls.h"
#include "editors/wizard/wiz_sheet.h"

class CLearnHost;

class CDlgWizard : public CWizSheet {
 public:
  enum { IDD = 161, IDC_PLACEHOLDER = 1245, IDC_BROWSER = 1246 };
  // Frame buttons by their number in RLX_fnBtnEnableDisable.
  enum Button { kBack = 1, kNext = 2, kFinish = 3 };

  CDlgWizard(CExternalDispatch& external, const WizardPageRegistry& registry);
  ~CDlgWizard() override;

  void AddStep(const WizardStep& step) { steps_.push_back(step); }
  // Turns a frame button on or off (the page's look follows once the frame
  // page is loaded; the host's own record at once).
  void SetButtonState(int button, BOOL enable);
  bool button_enabled(int button) const;

  // The main window the flows run for (the pages read and set its learning
  // port range); null outside a flow.
  void SetLearnHost(CLearnHost* host) { learn_host_ = host; }
  CLearnHost* learn_host() const { return learn_host_; }
  CExternalDispatch& external() { return external_; }

  BOOL Next() override;
  BOOL Back() override;

  bool frame_bound() const { return static_cast<bool>(m_script); }
  CExplorer1& browser() { return m_browser; }

 protected:
  std::unique_ptr<CWizPage> CreatePage(std::int32_t page_id) override;
  void OnPageChanged(std::int32_t /*page_id*/, BOOL /*active*/) override {}
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  bool PreTranslateKey(int vk) override;
  void OnDestroy() override;

 private:
  void RegisterFrameMethods();
  void RegisterPageMethods(CWizPage& page);
  void ShowCurrentStep();

  CExternalDispatch& external_;
  const WizardPageRegistry& registry_;
  CLearnHost* learn_host_ = nullptr;
  DISPID m_btnFunctionId = 0;
  PageScript m_script;
  CExplorer1 m_browser;
  // Back, Next, Finish as the host last set them.
  bool buttons_[3] = {true, true, true};
};
