// The learning runs of the main window against the stand-in engines: a
// console started in boot learning waits 15 s on the clock, shows the boot
// page and the review page with the programs that connected, stores the
// allowed ones and returns to the normal state on Finish; Learn Boot Mode
// with "reboot later" leaves the running console prompting; the preset
// wizard's ticked programs become rules the engine hears of; the first run
// tells the engine at once or leaves it for the next start, by level.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "console/main/main_ids.h"
#include "core/config/known_apps.h"
#include "core/engine/engine_link.h"
#include "core/engine/engine_queues.h"
#include "editors/wizard/learn_flows.h"
#include "editors/wizard/wiz_application.h"
#include "editors/wizard/wiz_pages.h"
#include "editors/wizard/wiz_search_pages.h"
#include "sim/sha1.h"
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
        external_, [](const std::string&) { return std::string(); },
        [this] {
          ++restarts_;
          return false;
        });
    CEditorSet editors;
    editors.learn = [this](CLearnHost& host, LearnFlow flow, const std::string& category) {
      flows_->Run(host, flow, category);
    };
    main_ = std::make_unique<CDlgMain>(app_, external_, editors);
  }
  void TearDown() override {
    ClearKnownAppsFound();
    main_.reset();
    flows_.reset();
    PendingRequests.Clear();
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
  std::size_t Pending() { return PendingRequests.Size(); }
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
  sim::Engines& engines() { return stand_in_.engines(); }
  // A known program's stand-in file on drive C:, its host path.
  std::filesystem::path Place(const std::string& folder, const std::string& file) {
    const std::filesystem::path path = stand_in_.prefix().drive_c() / folder / file;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "stand-in of " << file;
    return path;
  }
  bool SearchEnded() { return flows_->wizard().button_enabled(CDlgWizard::kNext); }
  void PageCall(const std::string& method, std::vector<ui::PageArg> args = {}) {
    headless::PageCallsExternal(*Shown()->browser().view(), method, std::move(args));
    ui::PumpPendingMessages();
  }
  // Forgets the commands the engine received, once every settings change
  // announced so far has reached it.
  void ClearCommands() {
    ASSERT_TRUE(WaitForSettingsSent(20000));
    engines().Execute("clear");
  }
  // The settings commands the application engine received, waiting for a
  // first one to arrive.
  std::vector<std::string> SettingsCommands() {
    std::vector<std::string> lines;
    ui::RunLoopForTest(
        [&] {
          lines.clear();
          std::istringstream answer(engines().Execute("commands"));
          for (std::string line; std::getline(answer, line);) {
            if (line.starts_with("settings")) lines.push_back(line);
          }
          return !lines.empty();
        },
        20000);
    return lines;
  }

  rlx_test::ScopedStandInEngines stand_in_;
  std::unique_ptr<CLearnFlows> flows_;
  std::function<void()> look_;
  int restarts_ = 0;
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

TEST_F(LearningEndToEndTest, PresetWizardGivesTheTickedProgramsTheirRulesAndTellsTheEngine) {
  const auto explorer = Place("Program Files/Internet Explorer", "iexplore.exe");
  Place("Program Files/Outlook Express", "msimn.exe");
  const auto remote = Place("Program Files/Remote", "mstsc.exe");
  ASSERT_TRUE(Start());
  ClearCommands();
  std::vector<int> indexes;
  WhenShown([&] {
    Press("WizardNext");
    ASSERT_TRUE(ui::RunLoopForTest([&] { return SearchEnded(); }, 20000));
    Press("WizardNext");
    // In table order: Internet Explorer, Outlook Express, the remote
    // desktop client; the first and the last ticked.
    for (int i = 0; i < 3; ++i) {
      indexes.push_back(dynamic_cast<CWizPrograms*>(Shown())->current_index());
      if (i != 1) PageCall("fnWizPrgToggleRuleChk");
      Press("WizardNext");
    }
    ASSERT_EQ(flows_->wizard().ActiveEntry()->page_id, kPageSetupComplete);
    Press("WizardFinish");
  });
  main_->fnRunWizard("8");
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2}));

  const std::string explorer_path = "C:\\Program Files\\Internet Explorer\\iexplore.exe";
  const std::string remote_path = "C:\\Program Files\\Remote\\mstsc.exe";
  std::map<std::string, std::vector<std::uint8_t>> masks;
  std::map<std::string, Sha1Digest> digests;
  for (const CAppRule& rule : rlx_test::StoredRules()) {
    masks[rule.filename].push_back(rule.protocol.mask);
    digests[rule.filename] = rule.sha1;
  }
  EXPECT_EQ(masks, (std::map<std::string, std::vector<std::uint8_t>>{{explorer_path, {2, 2, 4}}, {remote_path, {2}}}));
  // The digests are the stand-in agent's, of the files found.
  Sha1Digest explorer_digest{}, remote_digest{};
  ASSERT_TRUE(sim::Sha1OfFile(explorer, &explorer_digest));
  ASSERT_TRUE(sim::Sha1OfFile(remote, &remote_digest));
  EXPECT_EQ(digests[explorer_path], explorer_digest);
  EXPECT_EQ(digests[remote_path], remote_digest);
  EXPECT_EQ(SettingsCommands(), (std::vector<std::string>{"settings lists=1"}));
}

// The first run by prompt level: levels 0 and 2 switch the running console
// and the engine at once; level 1 stores boot learning for the next start
// and tells the engine nothing, so it does not start learning now.
TEST_F(LearningEndToEndTest, FirstRunTellsTheEngineByLevel) {
  struct Case {
    const char* level;
    std::uint32_t stored_state;
    std::int32_t running_state;
    bool engine_told;
    bool reboot_later;
  };
  const Case cases[] = {{"0", 0, 0, true, false}, {"2", 3, 3, true, true}, {"1", 2, 0, false, true}};
  Place("Program Files/Remote", "mstsc.exe");
  ASSERT_TRUE(Start());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ClearKnownAppsFound();  // the first run has no page that clears them
    app_.Mode = 0;
    ClearCommands();
    const int restarts = restarts_;
    const std::size_t boxes = headless::MessageBoxes().size();
    std::vector<std::int32_t> pages;
    WhenShown([&] {
      PageCall("RLX_fnSetConfigurationPromptValue", {headless::Str(c.level)});
      Press("WizardNext");  // the local zone
      Press("WizardNext");  // the search
      ASSERT_TRUE(ui::RunLoopForTest([&] { return SearchEnded(); }, 20000));
      Press("WizardNext");
      pages.push_back(flows_->wizard().ActiveEntry()->page_id);
      PageCall("fnWizPrgToggleRuleChk");
      Press("WizardNext");
      pages.push_back(flows_->wizard().ActiveEntry()->page_id);
      if (c.reboot_later) PageCall("CFG_fnWizConfigBootOption");
      Press("WizardFinish");
    });
    ui::SendMessage(main_->hwnd(), ui::kWmCommand, ui::MakeWParam(ID_FIRST_RUN, 0));
    EXPECT_EQ(pages, (std::vector<std::int32_t>{kPagePrograms, kPageReboot}));
    EXPECT_EQ(StoredDword(kAppCtrlKey, "Mode"), c.stored_state);
    EXPECT_EQ(app_.Mode, c.running_state);
    // The restart is asked of the power fake, which makes none and says
    // so in a box.
    EXPECT_EQ(restarts_ - restarts, c.reboot_later ? 0 : 1);
    EXPECT_EQ(headless::MessageBoxes().size() - boxes, c.reboot_later ? 0u : 1u);
    // A settings change of our own marks the end of what the flow sent: a
    // rules change it sent stays ahead of it or is merged into it.
    NotifySettingsChanged(0);
    ASSERT_TRUE(WaitForSettingsSent(20000));
    const std::vector<std::string> told = SettingsCommands();
    if (c.engine_told) {
      EXPECT_EQ(told.front(), "settings lists=1");
    } else {
      EXPECT_EQ(told, (std::vector<std::string>{"settings lists=0"}));
    }
  }
  // The ticked program's rule is stored whatever the level.
  int remote_rules = 0;
  for (const CAppRule& rule : rlx_test::StoredRules()) {
    remote_rules += rule.filename == "C:\\Program Files\\Remote\\mstsc.exe" ? 1 : 0;
  }
  EXPECT_EQ(remote_rules, 1);
}

// Requests that arrive while Learn Application runs and that no review page
// took (the run was cancelled on its first page) are prompt requests once
// the state is normal again: the prompt shows them at once. A second run
// with the same connections lists each connection once.
TEST_F(LearningEndToEndTest, ACancelledLearnApplicationHandsItsRequestsToThePromptAndNoRowRepeats) {
  ASSERT_TRUE(Start());
  WhenShown([&] {
    Connect(801, "Fernleaf", "fernleaf.exe", 443);
    Connect(802, "Quillmail", "quillmail.exe", 993);
    ASSERT_TRUE(ui::RunLoopForTest([&] { return Pending() == 2; }, 20000));
    Press("WizardCancel");
  });
  ui::SendMessage(main_->hwnd(), ui::kWmCommand, ui::MakeWParam(ID_LEARN_APPLICATION, 0));
  EXPECT_EQ(app_.Mode, 0);
  EXPECT_TRUE(ui::RunLoopForTest([&] { return main_->prompt() && main_->prompt()->visible(); }, 20000));
  EXPECT_EQ(Pending(), 2u);

  // The prompt left unanswered, the same two programs connect again.
  std::vector<std::size_t> rows;
  WhenShown([&] {
    Connect(801, "Fernleaf", "fernleaf.exe", 443);
    Connect(802, "Quillmail", "quillmail.exe", 993);
    ASSERT_TRUE(ui::RunLoopForTest([&] { return Pending() == 4; }, 20000));
    Press("WizardNext");
    for (const auto& group : dynamic_cast<CWizApplication*>(Shown())->groups())
      rows.push_back(group->requests.size());
    Press("WizardCancel");
  });
  ui::SendMessage(main_->hwnd(), ui::kWmCommand, ui::MakeWParam(ID_LEARN_APPLICATION, 0));
  EXPECT_EQ(rows, (std::vector<std::size_t>{1, 1}));
  // The review took the prompt's requests too: the prompt does not go on
  // showing one of them.
  EXPECT_TRUE(ui::RunLoopForTest([&] { return !main_->prompt()->visible(); }, 20000));
}

}  // namespace
