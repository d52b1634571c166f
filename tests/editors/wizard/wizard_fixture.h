// The learning wizard on the headless toolkit: fake pages that declare the
// real pages' functions, a fake main window (CLearnHost) that owns the
// wizard's runs, pending requests made by hand, digests from a fake
// provider, and modal runs driven from inside their loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/app/firewall_app.h"
#include "console/main/learn_host.h"
#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "core/engine/engine_queues.h"
#include "core/util/registry_values.h"
#include "editors/wizard/dlg_wizard.h"
#include "editors/wizard/learn_flows.h"
#include "platform/registry/reg_key.h"
#include "tests/editors/editor_fixture.h"

namespace rlx_test {

// Every page of the wizard with the functions its HTML defines.
inline void SetWizardFakePages() {
  headless::SetFakePage("WizardBase.html", {{"RLX_fnBtnEnableDisable"}, {}});
  headless::SetFakePage("WizApplication.html",
                        {{"RLX_ChangeWizAppMoreInfoBtnState", "RLX_ChangeWizAppAllowBtnState",
                          "RLX_ChangeWizAppSkipBtnState", "RLX_fnEnaDisNaviBtns", "RLX_fnUpdateNoOfAppsInfo"},
                         {}});
  headless::SetFakePage("WizBrowser.html", {{"RLX_fnSetSiteAddresses"}, {}});
  for (const char* page : {"WizRunAutoUpdater.html", "WizConfiguration.html", "WizRunEMail.html",
                           "WizFinished.html", "WizRunGames.html", "WizRunIM.html", "WizLearnComplete.html",
                           "WizRunOther.html", "WizPostBoot.html", "WizReboot.html", "WizLearnApplication.html",
                           "WizLocalZone.html", "WizLearnBoot.html"}) {
    headless::SetFakePage(page, {{}, {}});
  }
  headless::SetFakePage("WizFindApps.html",
                        {{"CFG_fnUpdateFilePath", "CFG_fnUpdateMessage", "RLX_ChangeWizFindAppsSkipBtnState"}, {}});
  headless::SetFakePage("WizPrograms.html", {{"RLX_fnUpdateRuleCheckBox"}, {}});
  for (const char* page : {"WizPresetApplications.html", "WizSetupComplete.html"}) {
    headless::SetFakePage(page, {{}, {}});
  }
}

// A pending request of `program` (a Windows path) on TCP out.
inline std::unique_ptr<CAppRequest> Request(const std::string& program, std::uint16_t port,
                                            std::uint32_t remote = 0, std::uint16_t flags = 0) {
  auto request = std::make_unique<CAppRequest>(EngineEvent::Request(EngineEventType::AppConnectRequest,
                                                                    kProtoTcpOut, port, 400, 7, remote, 1, 2, flags));
  request->program_path = program;
  const auto slash = program.rfind('\\');
  request->program_folder = program.substr(0, slash + 1);
  request->program_file_name = program.substr(slash + 1);
  request->parent_path = "C:\\Windows\\explorer.exe";
  return request;
}

inline void QueueRequest(std::unique_ptr<CAppRequest> request) { PendingRequests.Push(std::move(request)); }

inline std::vector<CAppRule> StoredRules() {
  std::vector<CAppRule> rules;
  int count = 0;
  ReadAppRules(&rules, &count);
  std::erase_if(rules, [](const CAppRule& r) { return r.filename.empty(); });
  return rules;
}

inline std::uint32_t AppCtrlDword(const char* name, std::uint32_t missing = 0xFFFF) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyRead, &key) !=
      platform::kSuccess) {
    return missing;
  }
  return ReadRegDword(key, name, missing);
}

inline void SetAppCtrlDword(const char* name, std::uint32_t value) {
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyAllAccess,
                                     nullptr, &key, nullptr),
            platform::kSuccess);
  ASSERT_EQ(WriteRegDword(key, name, value), platform::kSuccess);
}

// The main window as the flows see it: the owner window of the fixture.
class FakeLearnHost : public CLearnHost {
 public:
  FakeLearnHost(CExternalDispatch& external, ui::Window& owner) : external_(external), owner_(owner) {}
  CFirewallApp& LearnApp() override { return app; }
  CExternalDispatch& LearnExternal() override { return external_; }
  ui::Window* LearnOwner() override { return &owner_; }
  void RefreshStatus() override { ++refreshes; }
  void SetLearningPortRange(std::uint16_t first, std::uint16_t last) override {
    first_port = first;
    last_port = last;
  }
  std::uint16_t LearningFirstPort() const override { return first_port; }
  std::uint16_t LearningLastPort() const override { return last_port; }

  CFirewallApp app;
  int refreshes = 0;
  std::uint16_t first_port = 0;
  std::uint16_t last_port = 0;

 private:
  CExternalDispatch& external_;
  ui::Window& owner_;
};

class WizardTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    SetWizardFakePages();
    SetAppCtrlDword("LearnMode", 0);
    flows_ = std::make_unique<CLearnFlows>(
        external_, [](const std::string&) { return std::string(kNoFileDescription); },
        [this] {
          ++restarts_;
          return false;
        });
    host_ = std::make_unique<FakeLearnHost>(external_, owner_);
  }
  void TearDown() override {
    flows_.reset();
    PendingRequests.Clear();
    EditorTest::TearDown();
  }

  CDlgWizard& wizard() { return flows_->wizard(); }

  // Runs `start`; `inside` runs in the wizard's loop once its first page is
  // shown and must end the wizard. A task that posts itself again looks
  // for the page, so no loop waits outside the wizard's own (a wizard that
  // opens from a timer runs inside whatever loop fired it).
  void RunFlow(const std::function<void()>& start, const std::function<void()>& inside) {
    bool over = false;
    std::function<void()> look = [&] {
      if (over) return;
      if (wizard().exists() && wizard().ActiveEntry() != nullptr) {
        over = true;
        inside();
      } else {
        ui::PostTask(owner_.hwnd(), look);
      }
    };
    ui::PostTask(owner_.hwnd(), look);
    start();
    over = true;
    ui::PumpPendingMessages();
  }

  // The frame's button by number, as the page shows it (its last call).
  std::string FrameButton(int button) {
    const auto& calls = headless::PageCalls(*wizard().browser().view());
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->function == "RLX_fnBtnEnableDisable" && it->args.at(0) == std::to_string(button)) return it->args.at(1);
    }
    return "loaded";
  }
  // A press of the frame's button `method` ("WizardNext").
  void Press(const std::string& method) { Call(wizard().browser().view(), method); }
  // A call of the shown page's script.
  void PageCall(const std::string& method, std::vector<ui::PageArg> args = {}) {
    auto* page = dynamic_cast<CWizHtmlPage*>(wizard().ActiveEntry()->page.get());
    ASSERT_NE(page, nullptr);
    Call(page->browser().view(), method, std::move(args));
  }
  // Loads the document of `page` anew in its view, as after its web process
  // ended; the page calls of the fill that follows, "function=arg,arg".
  std::vector<std::string> CallsAfterReload(CWizHtmlPage& page) {
    ui::WebView* view = page.browser().view();
    const std::size_t before = headless::PageCalls(*view).size();
    const std::string url = headless::Navigations(*view).back();  // a copy: Navigate adds to the list
    view->Navigate(url);
    ui::PumpPendingMessages();
    const auto& calls = headless::PageCalls(*view);
    std::vector<std::string> fill;
    for (std::size_t i = before; i < calls.size(); ++i) {
      std::string joined;
      for (const auto& arg : calls[i].args) joined += (joined.empty() ? "" : ",") + arg;
      fill.push_back(calls[i].function + "=" + joined);
    }
    return fill;
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (const WizardStep& step : wizard().steps()) titles.push_back(step.title);
    return titles;
  }

  std::unique_ptr<CLearnFlows> flows_;
  std::unique_ptr<FakeLearnHost> host_;
  int restarts_ = 0;
};

}  // namespace rlx_test
