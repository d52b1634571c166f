// The learning runs of the main window against the stand-in engines: a
// console started in boot learning waits 15 s on the clock, shows the boot
// page and the review page with the programs that connected, stores the
// allowed ones and returns to the normal state on Finish; and Learn Boot
// Mode with "reboot later" leaves the running console prompting.
#include <filesystem>
#include <fstream>

#include "core/engine/engine_queues.h"
#include "editors/wizard/learn_flows.h"
#include "editors/wizard/wiz_application.h"
#include "editors/wizard/wiz_pages.h"
#include "tests/console/main/main_test_fixture.h"
#include "tests/editors/wizard/wizard_fixture.h"
#include "tests/support/stand_in_engines.h"

namespace {

namespace headless = platform::ui::headless;
namespace ui = platform::ui;
using rlx_test::StoreDword;
using rlx_test::StoredDword;

class LearningEndToEndTest : public rlx_test::MainDialogFixture {
 protected:
  void SetUp() override {
    MainDialogFixture::SetUp();
    rlx_test::SetWizardFakePages();
    headless::SetFakePage("AppPrompt.html", {{"RLX_fnSetInitialValues", "RLX_fnSetRequestDetails"}, {}});
    flows_ = std::make_unique<CLearnFlows>(
        external_, [](const std::string&) { return std::string(); }, [] { return false; });
    CEditorSet editors;
    editors.learn = [this](CLearnHost& host, LearnFlow flow, const std::string& category) {
      flows_->Run(host, flow, category);
    };
    main_ = std::make_unique<CDlgMain>(app_, external_, editors);
  }
  void TearDown() override {
    main_.reset();
    flows_.reset();
    PendingRequestsLock.Enter();
    PendingRequests.clear();
    PendingRequestsLock.Leave();
    MainDialogFixture::TearDown();
  }

  // A program of the stand-in agent that asks to connect.
  void Connect(std::uint32_t pid, const std::string& folder, const std::string& file, std::uint16_t port) {
    std::filesystem::create_directories(stand_in_.prefix().drive_c() / folder);
    std::ofstream(stand_in_.prefix().drive_c() / folder / file) << file;
    engines().agent().AddProcess(pid, "C:\\" + folder + "\\" + file, "C:\\Windows\\explorer.exe", 1);
    engines().app().Inject({EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, port, pid, 1,
                                                 0x5DB8D822, pid, pid + 1000, 0x0001)});
  }
  std::size_t Pending() {
    PendingRequestsLock.Enter();
    const std::size_t size = PendingRequests.size();
    PendingRequestsLock.Leave();
    return size;
  }
  // Runs `inside` in the wizard's loop once its first page is shown.
  void WhenShown(std::function<void()> inside) {
    look_ = [this, inside] {
      if (flows_->wizard().exists() && flows_->wizard().ActiveEntry() != nullptr) {
        inside();
      } else {
        ui::PostTask(main_->hwnd(), look_);
      }
    };
    ui::PostTask(main_->hwnd(), look_);
  }
  void Press(const std::string& method) {
    headless::PageCallsExternal(*flows_->wizard().browser().view(), method, {});
    ui::PumpPendingMessages();
  }
  CWizHtmlPage* Shown() { return dynamic_cast<CWizHtmlPage*>(flows_->wizard().ActiveEntry()->page.get()); }
  void PageCall(const std::string& method) {
    headless::PageCallsExternal(*Shown()->browser().view(), method, {});
    ui::PumpPendingMessages();
  }
  sim::Engines& engines() { return stand_in_.engines(); }

  rlx_test::ScopedStandInEngines stand_in_;
  std::unique_ptr<CLearnFlows> flows_;
  std::function<void()> look_;
};

TEST_F(LearningEndToEndTest, BootLearningContinuesAtStartAndFinishReturnsToNormal) {
  StoreDword(kAppCtrlKey, "Mode", 2);
  StoreDword(kAppCtrlKey, "LearnStep", 99);
  StoreDword(kAppCtrlKey, "LearnMode", 1);
  app_.Mode = 2;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(flows_->waiting());
  Connect(601, "Fernleaf", "fernleaf.exe", 443);
  Connect(602, "Quillmail", "quillmail.exe", 993);
  ASSERT_TRUE(ui::RunLoopForTest([&] { return Pending() == 2; }, 20000));

  std::vector<std::int32_t> pages;
  std::size_t groups = 0;
  WhenShown([&] {
    pages.push_back(flows_->wizard().ActiveEntry()->page_id);
    Press("WizardNext");
    pages.push_back(flows_->wizard().ActiveEntry()->page_id);
    auto* review = dynamic_cast<CWizApplication*>(Shown());
    groups = review->groups().size();
    PageCall("fnWizAppAllow");
    PageCall("fnWizAppAllow");
    Press("WizardNext");
    pages.push_back(flows_->wizard().ActiveEntry()->page_id);
    Press("WizardFinish");
  });
  clock_.Advance(kBootLearningWaitMs);
  ASSERT_TRUE(ui::RunLoopForTest([&] { return !flows_->waiting() && !flows_->wizard().exists(); }, 20000));
  EXPECT_EQ(pages, (std::vector<std::int32_t>{kPagePostBoot, kPageApplication, kPageFinished}));
  EXPECT_EQ(groups, 2u);
  const auto rules = rlx_test::StoredRules();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(app_.Mode, 0);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "Mode"), 0u);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "LearnStep"), 0u);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "LearnMode"), 0u);
  // The engine heard of the new rules.
  EXPECT_TRUE(ui::RunLoopForTest(
      [&] { return engines().Execute("commands").find("settings lists=1") != std::string::npos; }, 20000));
}

TEST_F(LearningEndToEndTest, AfterLearnBootModeWithRebootLaterRequestsStillReachThePrompt) {
  ASSERT_TRUE(Start());
  WhenShown([&] {
    PageCall("RLX_fnToogleRebootFlag");
    Press("WizardFinish");
  });
  main_->fnRunWizard("2");
  EXPECT_EQ(StoredDword(kAppCtrlKey, "Mode"), 2u);
  Connect(701, "Driftwave", "driftwave.exe", 8080);
  EXPECT_TRUE(ui::RunLoopForTest([&] { return main_->prompt() && main_->prompt()->visible(); }, 20000));
}

}  // namespace
