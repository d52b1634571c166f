// The wizard host with its real page table and fake pages: the frame's
// buttons and the title along the steps, the host's own record of its
// buttons, the pages' commands, F1, Enter and Esc.
#include <fstream>

#include "editors/wizard/wiz_pages.h"
#include "platform/fs/prefix.h"
#include "platform/ui/headless/headless.h"
#include "tests/editors/wizard/wizard_fixture.h"

namespace {

namespace headless = platform::ui::headless;
namespace ui = platform::ui;
using rlx_test::WizardTest;

class WizardHostTest : public WizardTest {
 protected:
  // Runs the host on `steps` (no-Back as given); `inside` must end it.
  int RunSteps(std::initializer_list<WizardStep> steps, bool no_back, const std::function<void()>& inside) {
    wizard().ResetSteps();
    wizard().SetNoBack(no_back);
    for (const WizardStep& step : steps) wizard().AddStep(step);
    wizard().SetLearnHost(host_.get());
    int result = 0;
    RunFlow([&] { result = wizard().DoModal(&owner_); }, inside);
    wizard().SetLearnHost(nullptr);
    wizard().DestroyPages();
    return result;
  }
  // Back, Next and Finish as the page shows them, with step and title.
  std::string State() {
    return std::to_string(wizard().current_step()) + " " + FrameButton(1) + FrameButton(2) + FrameButton(3) + " " +
           wizard().text();
  }
};

TEST_F(WizardHostTest, ButtonsAndTitleFollowTheSteps) {
  struct Case {
    const char* name;
    bool no_back;
    std::vector<const char*> presses;
    std::vector<std::string> states;  // after loading, then after each press
  };
  // Back, Next, Finish: "1" on, "0" off, "loaded" as the page loaded it.
  const Case cases[] = {
      {"three steps without Back", true, {"WizardNext", "WizardNext"},
       {"0 0loaded0 A", "1 0loaded0 B", "2 001 C"}},
      // Back is off again at step 1: its press is ignored.
      {"four steps", false, {"WizardNext", "WizardNext", "WizardBack", "WizardBack"},
       {"0 0loaded0 A", "1 1loaded0 B", "2 1loaded0 C", "1 010 B", "1 010 B"}},
      {"four steps, Next and Back from step 1", false, {"WizardNext", "WizardBack"},
       {"0 0loaded0 A", "1 1loaded0 B", "0 010 A"}},
      {"to the end and back: Finish stays on", false, {"WizardNext", "WizardNext", "WizardNext", "WizardBack"},
       {"0 0loaded0 A", "1 1loaded0 B", "2 1loaded0 C", "3 101 D", "2 111 C"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> states;
    const std::initializer_list<WizardStep> four = {{kPageRunAutoUpdater, "A"},
                                                    {kPageRunEMail, "B"},
                                                    {kPageRunIM, "C"},
                                                    {kPageFinished, "D"}};
    const std::initializer_list<WizardStep> three = {{kPageRunAutoUpdater, "A"}, {kPageRunEMail, "B"}, {kPageRunIM, "C"}};
    RunSteps(c.no_back ? three : four, c.no_back, [&] {
      states.push_back(State());
      for (const char* press : c.presses) {
        Press(press);
        states.push_back(State());
      }
      Press("WizardCancel");
    });
    EXPECT_EQ(states, c.states) << c.name;
  }
}

// The frame page loaded anew after its web process ended gets its three
// buttons as the wizard has them, not as the page loads them.
TEST_F(WizardHostTest, AFramePageLoadedAnewGetsTheButtonsAsTheyAre) {
  std::vector<std::vector<std::string>> after;
  RunSteps({{kPageRunAutoUpdater, "A"}, {kPageRunEMail, "B"}, {kPageRunIM, "C"}, {kPageFinished, "D"}}, false,
           [&] {
             Press("WizardNext");
             ui::WebView* frame = wizard().browser().view();
             const std::size_t before = headless::PageCalls(*frame).size();
             const std::string url = headless::Navigations(*frame).back();
             frame->Navigate(url);
             ui::PumpPendingMessages();
             const auto& calls = headless::PageCalls(*frame);
             for (std::size_t i = before; i < calls.size(); ++i) {
               if (calls[i].function == "RLX_fnBtnEnableDisable") after.push_back(calls[i].args);
             }
             Press("WizardCancel");
           });
  EXPECT_EQ(after, (std::vector<std::vector<std::string>>{{"1", "1"}, {"2", "1"}, {"3", "0"}}));
}

// A page with a choice loaded anew, as after its web process ended, shows
// its box unticked or its default radio again: the choice it holds follows,
// so the next click means what the user sees.
TEST_F(WizardHostTest, APageWithAChoiceLoadedAnewHoldsWhatItShows) {
  struct Case {
    std::int32_t page;
    const char* command;
    std::vector<ui::PageArg> args;
    std::function<int(CWizPage*)> choice;
    int chosen;
    int shown_default;
  };
  const Case cases[] = {
      {kPageLearnApplication, "RLX_fnToggleDirectPlayFlag", {},
       [](CWizPage* p) { return dynamic_cast<CWizLearnApplication*>(p)->direct_play(); }, 1, 0},
      {kPageLearnBoot, "RLX_fnToogleRebootFlag", {},
       [](CWizPage* p) { return dynamic_cast<CWizLearnBoot*>(p)->reboot_later(); }, 1, 0},
      {kPageReboot, "CFG_fnWizConfigBootOption", {},
       [](CWizPage* p) { return dynamic_cast<CWizReboot*>(p)->reboot_later(); }, 1, 0},
      {kPageConfiguration, "RLX_fnSetConfigurationPromptValue", {headless::Str("2")},
       [](CWizPage* p) { return dynamic_cast<CWizConfiguration*>(p)->prompt_level(); }, 2, 1},
  };
  for (const Case& c : cases) {
    int chosen = -1;
    int after = -1;
    RunSteps({{c.page, "A"}}, false, [&] {
      CWizPage* page = wizard().FindPage(c.page);
      PageCall(c.command, c.args);
      chosen = c.choice(page);
      CallsAfterReload(*dynamic_cast<CWizHtmlPage*>(page));
      after = c.choice(page);
      Press("WizardCancel");
    });
    EXPECT_EQ(chosen, c.chosen) << c.command;
    EXPECT_EQ(after, c.shown_default) << c.command;
  }
}

TEST_F(WizardHostTest, ARefusingPageKeepsStepTitleAndButtons) {
  std::string before;
  std::string after;
  std::int32_t page_id = 0;
  RunSteps({{kPageFinished, "Finished"}, {kPageReboot, "Reboot"}}, false, [&] {
    Press("WizardNext");
    before = State();
    // The reboot page sends Back to the program search when no known
    // program was found, and refuses the step.
    Press("WizardBack");
    after = State();
    page_id = wizard().current_page_id();
    Press("WizardCancel");
  });
  EXPECT_EQ(before, "1 101 Reboot");
  EXPECT_EQ(after, before);
  EXPECT_EQ(page_id, kPageFindApps);
}

TEST_F(WizardHostTest, AButtonTheHostTurnedOffDoesNothing) {
  struct Case {
    const char* name;
    std::initializer_list<WizardStep> steps;
    const char* press;
  };
  const Case cases[] = {
      // The learn-boot page turns Next off.
      {"Next off by the page", {{kPageLearnBoot, "Learn Boot Mode"}, {kPageFinished, "Finished"}}, "WizardNext"},
      // Finish is off until the last step.
      {"Finish off before the last step", {{kPageRunAutoUpdater, "A"}, {kPageFinished, "B"}}, "WizardFinish"},
  };
  for (const Case& c : cases) {
    int step = -1;
    bool running = false;
    const int result = RunSteps(c.steps, false, [&] {
      Press(c.press);
      step = wizard().current_step();
      running = wizard().in_modal_run();
      Press("WizardCancel");
    });
    EXPECT_EQ(step, 0) << c.name;
    EXPECT_TRUE(running) << c.name;
    EXPECT_EQ(result, ui::kIdCancel) << c.name;
  }
}

TEST_F(WizardHostTest, OneStepLearnBootShowsFinishOnAndNextOff) {
  std::string state;
  int reboot_later = -1;
  const int result = RunSteps({{kPageLearnBoot, "Learn Boot Mode"}}, false, [&] {
    state = State();
    // Ticking twice leaves the flag clear.
    PageCall("RLX_fnToogleRebootFlag");
    PageCall("RLX_fnToogleRebootFlag");
    PageCall("RLX_fnToogleRebootFlag");
    reboot_later = dynamic_cast<CWizLearnBoot*>(wizard().FindPage(kPageLearnBoot))->reboot_later();
    Press("WizardFinish");
  });
  EXPECT_EQ(state, "0 001 Learn Boot Mode");
  EXPECT_EQ(reboot_later, 1);
  EXPECT_EQ(result, ui::kIdOk);
}

TEST_F(WizardHostTest, HelpAndKeysInsideTheWizard) {
  std::vector<std::string> topics;
  SetPageHelpOpener([&](const std::string& topic) { topics.push_back(topic); });
  bool running_after_keys = false;
  RunSteps({{kPageConfiguration, "Configuration"}}, false, [&] {
    CWizPage& page = *wizard().ActiveEntry()->page;
    headless::PressKey(page, ui::kVkF1, true);
    headless::PressKey(wizard(), ui::kVkF1, true);
    Press("WizardHelp");
    headless::PressKey(page, ui::kVkReturn, false);
    headless::PressKey(page, ui::kVkEscape, false);
    ui::PumpPendingMessages();
    running_after_keys = wizard().in_modal_run() && page.visible();
    // The configuration page's level comes from its radio buttons.
    PageCall("RLX_fnSetConfigurationPromptValue", {headless::Str("2")});
    Press("WizardCancel");
  });
  SetPageHelpOpener({});
  EXPECT_EQ(topics, (std::vector<std::string>(3, "Wizards.html")));
  EXPECT_TRUE(running_after_keys);
}

TEST_F(WizardHostTest, TheBrowserPageOffersTheProductSitesOnlyWhenAServerIsSet) {
  std::vector<std::string> sites;
  std::vector<std::string> reloaded;
  RunSteps({{kPageBrowser, "Run Browser"}}, false, [&] {
    ui::RunLoopUntil([&] { return dynamic_cast<CWizHtmlPage*>(wizard().FindPage(kPageBrowser))->page_bound(); });
    sites = LastCall(dynamic_cast<CWizHtmlPage*>(wizard().FindPage(kPageBrowser))->browser().view(),
                     "RLX_fnSetSiteAddresses");
    Press("WizardCancel");
  });
  EXPECT_EQ(sites, (std::vector<std::string>{"", ""}));
  std::ofstream(prefix_.root() / "settings", std::ios::app) << "news_server=https://updates.example.net/\n";
  platform::SetPrefixRoot(prefix_.root());  // reads the settings again
  RunSteps({{kPageBrowser, "Run Browser"}}, false, [&] {
    ui::RunLoopUntil([&] { return dynamic_cast<CWizHtmlPage*>(wizard().FindPage(kPageBrowser))->page_bound(); });
    sites = LastCall(dynamic_cast<CWizHtmlPage*>(wizard().FindPage(kPageBrowser))->browser().view(),
                     "RLX_fnSetSiteAddresses");
    // The page loaded anew, as after its web process ended, gets them again.
    reloaded = CallsAfterReload(*dynamic_cast<CWizHtmlPage*>(wizard().FindPage(kPageBrowser)));
    Press("WizardCancel");
  });
  EXPECT_EQ(sites, (std::vector<std::string>{"http://updates.example.net/", "https://updates.example.net/"}));
  EXPECT_EQ(reloaded,
            (std::vector<std::string>{"RLX_fnSetSiteAddresses=http://updates.example.net/,https://updates.example.net/"}));
}

}  // namespace
