// CLearnFlows: the learning runs of the main window. Each wizard flow resets
// the host's steps, adds its own, runs the host modally for the main window
// and deletes the pages afterwards; the AppCtrl values each flow writes
// are those that keep the engine learning while the run lasts and put it
// back afterwards.
//
// One wizard at a time: a flow started while the host runs (a start-up
// continuation, a menu command, a page's button) only brings the open
// wizard to the front. The boot continuation's wait for the requests of
// the boot is a one-shot timer on the platform clock, so the window stays
// alive meanwhile. Learn Boot Mode writes the stored learning state for
// the next start and leaves the running console's state alone: the engine
// is not told, so requests keep reaching the prompt until then.
// UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "console/appinfo/app_info_lookup.h"
#include "console/framework/dialog.h"
#include "console/main/learn_host.h"
#include "editors/wizard/dlg_wizard.h"

// The wait of the boot continuation for the programs the boot started.
inline constexpr std::uint32_t kBootLearningWaitMs = 15000;

class CLearnFlows {
 public:
  // `restart` stands in for the machine's restart; it answers whether one
  // was made.
  CLearnFlows(CExternalDispatch& external, ApplicationInfoLookup lookup,
              std::function<bool()> restart);
  ~CLearnFlows();

  // The main window's entry.
  void Run(CLearnHost& host, LearnFlow flow, const std::string& category);

  void RunCategoryWizard(CLearnHost& host, const std::string& category);
  void RunLearnApplication(CLearnHost& host);
  void RunLearnBootMode(CLearnHost& host);
  void ContinueLearning(CLearnHost& host) { RunLearningWizard(host, false); }
  void ContinueBootLearning(CLearnHost& host) { RunLearningWizard(host, true); }
  void ApproveAllPending(CLearnHost& host);
  // The known programs found on the fixed drives and ticked by the user
  // get their preset rules on Finish.
  void RunPresetWizard(CLearnHost& host);
  // The prompt level, the local zone, the program search and the restart:
  // on Finish the zone, the system-process rules, the learning values, the
  // filter service's values and the preset rules are written. Levels 0
  // and 2 take effect at once and the engine is told; level 1 (boot
  // learning) takes effect at the next start and tells the engine nothing.
  void RunFirstRunWizard(CLearnHost& host);

  CDlgWizard& wizard() { return wizard_; }
  WizardPageRegistry& registry() { return registry_; }
  // True while the boot continuation waits for its timer.
  bool waiting() const;

 private:
  class WaitWindow;
  void RunLearningWizard(CLearnHost& host, bool boot_steps);
  void FinishLearningWizard(CLearnHost& host, bool boot_steps);
  // Brings an open wizard to the front; true when one is open or a flow
  // is waiting to open one.
  bool Busy();
  int RunWizard(CLearnHost& host);

  WizardPageRegistry registry_;
  CDlgWizard wizard_;
  std::function<bool()> restart_;
  std::unique_ptr<WaitWindow> wait_;
};
