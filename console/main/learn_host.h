// The main window as the learning flows of the editors layer see it: the
// learning state, the status display and the learning port range that the
// main dialog keeps. The flows themselves (the wizard host, its pages and
// the rules made from learned requests) live above the console and are
// handed to the main dialog as one function (CEditorSet::learn).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CFirewallApp;
class CExternalDispatch;
namespace platform::ui {
class Window;
}

class CLearnHost {
 public:
  virtual ~CLearnHost() = default;
  // Mode (the learning state), DefaultZone.
  virtual CFirewallApp& LearnApp() = 0;
  virtual CExternalDispatch& LearnExternal() = 0;
  // The owner of the wizard's window and message boxes.
  virtual platform::ui::Window* LearnOwner() = 0;
  virtual void RefreshStatus() = 0;
  // The range that ApproveAllPending gives a learned rule whose port lies
  // in it (0..0 unset).
  virtual void SetLearningPortRange(std::uint16_t first, std::uint16_t last) = 0;
  virtual std::uint16_t LearningFirstPort() const = 0;
  virtual std::uint16_t LearningLastPort() const = 0;
};

// The flows the main window starts.
enum class LearnFlow {
  kCategoryWizard,         // fnRunWizard "1", "3".."7" (category below)
  kLearnApplication,       // command 32785
  kLearnBootMode,          // command 32786, fnRunWizard "2"
  kContinueLearning,       // start-up and command 32787 in learning state 3
  kContinueBootLearning,   // start-up and command 32787 in learning state 2
  kApproveAllPending,      // a new request in learning state 3
  kPresetWizard,           // command 32795, fnRunWizard "8"
  kFirstRunWizard,         // command 32799
};
using LearnFlowRunner = std::function<void(CLearnHost& host, LearnFlow flow, const std::string& category)>;
