// The learning flows with a fake main window, fake pages and hand-made
// pending requests: the step lists from LearnStep, the AppCtrl values of
// Finish and Cancel, Learn Boot Mode, the rules of learned requests (zone,
// remote address, port range), the review page, the ranges of the games
// and DirectPlay pages, the local-zone proposal, and the flows' own rules:
// one wizard at a time, the boot wait on the clock, requests taken before
// the digests are asked.
#include <chrono>
#include <future>

#include "core/config/zones.h"
#include "editors/wizard/learned_rules.h"
#include "editors/wizard/wiz_application.h"
#include "editors/wizard/wiz_pages.h"
#include "platform/base/clock.h"
#include "platform/fs/prefix.h"
#include "platform/net/net_tables.h"
#include "platform/sync/lock_wait.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/list_view.h"
#include "tests/editors/wizard/wizard_fixture.h"
#include "tests/support/deadline_clock.h"
#include "tests/support/foreign_lock.h"

namespace {

namespace headless = platform::ui::headless;
namespace ui = platform::ui;
using rlx_test::AppCtrlDword;
using rlx_test::QueueRequest;
using rlx_test::Request;
using rlx_test::SetAppCtrlDword;
using rlx_test::StoredRules;
using rlx_test::WizardTest;

// The review page lists programs by path in descending order, so these three come up as browser
// (Web), mail (Mail), game (Games). An ascending sort puts mail before browser.
constexpr char kBrowserPath[] = "C:\\Program Files\\Web\\browser.exe";
constexpr char kMailPath[] = "C:\\Program Files\\Mail\\mail.exe";
constexpr char kGamePath[] = "C:\\Games\\game.exe";
constexpr std::uint32_t kHomeStart = 0xC0A80100;  // 192.168.1.0
constexpr std::uint32_t kHomeEnd = 0xC0A801FF;

// Storing the zone does not select it: tests that want it used also set the host's DefaultZone to
// "Home". A failed assertion here ends this helper, not the calling test.
void StoreHomeZone() {
  std::vector<CZone> zones{{"Home", kHomeStart, kHomeEnd}};
  ASSERT_TRUE(WriteZones(zones, 0));
}

// Adds to the wizard fixture the means to reach the review page and to read what was called on a
// page. The tests start a flow through RunFlow, whose second function acts inside the wizard's
// run, and compare the collected values once the run is over.
class LearnFlowsTest : public WizardTest {
 protected:
  // Looks the page up by its id, so it also finds a review page that is not shown.
  CWizApplication* Review() { return dynamic_cast<CWizApplication*>(wizard().FindPage(kPageApplication)); }
  // Goes by the active step instead, and gives null when the page shown is not a review page.
  CWizApplication* ShownReview() {
    return dynamic_cast<CWizApplication*>(wizard().ActiveEntry()->page.get());
  }
  // Joins the arguments of each call with commas, so a call with "0" and "3" gives "0,3". The view
  // keeps its earlier calls too, so a caller interested in the present display takes the last
  // entry.
  std::vector<std::string> Calls(CWizHtmlPage* page, const std::string& function) {
    std::vector<std::string> out;
    for (const auto& call : headless::PageCalls(*page->browser().view())) {
      if (call.function != function) continue;
      std::string joined;
      for (const auto& arg : call.args) joined += (joined.empty() ? "" : ",") + arg;
      out.push_back(joined);
    }
    return out;
  }
  // Presses Next until the shown step's page is `page_id`.
  void NextUntil(std::int32_t page_id) {
    // The limit of 20 presses turns a page that cannot be reached into a failed assertion instead
    // of an endless loop.
    for (int i = 0; i < 20 && wizard().ActiveEntry()->page_id != page_id; ++i) Press("WizardNext");
    ASSERT_EQ(wizard().ActiveEntry()->page_id, page_id);
  }
};

// Runs the learning wizard once per case, notes the step titles while it is open and cancels it.
// Boot cases go through ContinueBootLearning and its wait, the others straight through
// ContinueLearning.
TEST_F(LearnFlowsTest, TheLearningWizardsStepsComeFromLearnStep) {
  struct Case {
    const char* name;
    std::uint32_t learn_step;
    int pending;
    bool boot;
    std::vector<std::string> titles;
  };
  // LearnStep says where learning resumes: 3 begins at Auto Updater, 4 at Games, 5 at Other
  // Applications, and the later categories follow. Pending requests put "Boot Applications" first.
  // With boot steps, each "Run" step is followed by its review step, while 99 gives the post boot
  // step instead of categories.
  const Case cases[] = {
      {"LearnStep 3 without boot steps",
       3,
       0,
       false,
       {"Run Auto Updater", "Run Games", "Run Other Applications", "Finished"}},
      {"after Learn Boot Mode", 99, 2, true, {"Boot Applications", "Post Boot Applications", "Finished"}},
      {"pending requests without boot steps",
       5,
       1,
       false,
       {"Boot Applications", "Run Other Applications", "Finished"}},
      {"LearnStep 4 with boot steps",
       4,
       0,
       true,
       {"Run Games", "Games Applications", "Run Other Applications", "Other Applications", "Finished"}},
  };
  for (const Case& c : cases) {
    SetAppCtrlDword("LearnStep", c.learn_step);
    for (int i = 0; i < c.pending; ++i) QueueRequest(Request(kBrowserPath, 80));
    std::vector<std::string> titles;
    // Cancelling the learning wizard asks whether to turn learn mode off. The answer has to be
    // queued before the run, since the question comes up inside it.
    headless::QueueMessageBoxAnswer(ui::kIdNo);
    RunFlow(
        [&] {
          if (c.boot) {
            // This call begins the boot wait. Advancing the test's clock by the whole wait ends it
            // without real time passing, and the loop then runs until the flow no longer waits.
            flows_->ContinueBootLearning(*host_);
            clock_.Advance(kBootLearningWaitMs);
            ui::RunLoopUntil([&] { return !flows_->waiting(); });
          } else {
            flows_->ContinueLearning(*host_);
          }
        },
        [&] {
          titles = Titles();
          Press("WizardCancel");
        });
    EXPECT_EQ(titles, c.titles) << c.name;
    // The queue outlives the run, and leftovers would count as pending in the next case. The last
    // case expects no "Boot Applications" step and so needs an empty queue.
    PendingRequests.Clear();
  }
}

// Finish clears the mode and the step, whereas both answers to Cancel leave them at 3 and 5 so
// that learning can resume. Yes lowers MaxNum to 20 like Finish; No keeps learn mode on with
// MaxNum at 200.
TEST_F(LearnFlowsTest, FinishAndCancelOfTheLearningWizard) {
  struct Case {
    const char* name;
    const char* end;  // the frame button that ends the run
    // Zero means that no question is expected; then no answer is queued and the number of message
    // boxes must stay the same.
    int answer;       // to "turn learn mode off?"
    std::uint32_t learn_mode, max_num, mode, learn_step;
    // The mode held by the running host after the run, checked apart from the stored "Mode" value.
    std::int32_t state;
  };
  const Case cases[] = {
      {"Finish", "WizardFinish", 0, 0, 20, 0, 0, 0},
      {"Cancel, Yes", "WizardCancel", ui::kIdYes, 0, 20, 3, 5, 3},
      {"Cancel, No", "WizardCancel", ui::kIdNo, 1, 200, 3, 5, 3},
  };
  for (const Case& c : cases) {
    SetAppCtrlDword("Mode", 3);
    SetAppCtrlDword("LearnStep", 5);
    SetAppCtrlDword("MaxNum", 200);
    SetAppCtrlDword("MaxWait", 300);
    // Starts at 0, so the 1 expected after "Cancel, No" has to be written by the flow itself.
    SetAppCtrlDword("LearnMode", 0);
    host_->app.Mode = 3;
    // The list of message boxes grows across the cases, so each case compares with its own
    // starting count.
    const std::size_t boxes = headless::MessageBoxes().size();
    if (c.answer != 0) headless::QueueMessageBoxAnswer(c.answer);
    RunFlow([&] { flows_->ContinueLearning(*host_); },
            [&] {
              NextUntil(kPageFinished);
              Press(c.end);
            });
    EXPECT_EQ(headless::MessageBoxes().size(), boxes + (c.answer != 0 ? 1 : 0)) << c.name;
    EXPECT_EQ(AppCtrlDword("LearnMode"), c.learn_mode) << c.name;
    EXPECT_EQ(AppCtrlDword("MaxNum"), c.max_num) << c.name;
    EXPECT_EQ(AppCtrlDword("Mode"), c.mode) << c.name;
    EXPECT_EQ(AppCtrlDword("LearnStep"), c.learn_step) << c.name;
    EXPECT_EQ(host_->app.Mode, c.state) << c.name;
  }
}

// Calls MakeLearnedRule directly, without a wizard. A rule gets the zone unless the zone is
// unknown or a given remote address lies outside it; then it covers every address. Its port is
// widened to the learning range when it falls inside that range.
TEST_F(LearnFlowsTest, RulesOfLearnedRequests) {
  struct Case {
    const char* name;
    bool zone_stored;
    std::uint16_t port;
    std::uint32_t remote;
    std::uint16_t flags;
    // With 2300 to 2400, port 2350 yields a rule for 2300-2400, while 2500 yields 2500-2500. The
    // cases with 0 and 0 have no range, so port 80 stays 80-80.
    std::uint16_t first, last;  // the learning range
    std::uint8_t kind;
    std::uint32_t start, end;
    std::uint16_t rule_first, rule_last;
  };
  const Case cases[] = {
      {"zone not stored", false, 80, 0xC0A80105, kRequestAddressGiven, 0, 0, kAddrRange, 0, 0xFFFFFFFF, 80,
       80},
      {"remote outside the zone", true, 80, 0x08080808, kRequestAddressGiven, 0, 0, kAddrRange, 0, 0xFFFFFFFF,
       80, 80},
      {"remote inside the zone", true, 80, 0xC0A80105, kRequestAddressGiven, 0, 0, kAddrZone, kHomeStart,
       kHomeEnd, 80, 80},
      {"remote not given", true, 80, 0x08080808, 0, 0, 0, kAddrZone, kHomeStart, kHomeEnd, 80, 80},
      {"port in the range", true, 2350, 0, 0, 2300, 2400, kAddrZone, kHomeStart, kHomeEnd, 2300, 2400},
      {"port outside the range", true, 2500, 0, 0, 2300, 2400, kAddrZone, kHomeStart, kHomeEnd, 2500, 2500},
  };
  for (const Case& c : cases) {
    CAddrSpec zone;
    if (c.zone_stored) {
      std::vector<CZone> zones{{"Home", kHomeStart, kHomeEnd}};
      zone.SetZone("Home", zones);
    } else {
      // The name is looked up in an empty list, as when the default zone was never stored. The
      // resulting rule must fall back to 0 through 0xFFFFFFFF rather than keep an unresolved zone.
      zone.SetZone("Home", {});
    }
    const CAppRule rule =
        MakeLearnedRule(*Request(kBrowserPath, c.port, c.remote, c.flags), zone, c.first, c.last);
    EXPECT_EQ(rule.address.kind, c.kind) << c.name;
    EXPECT_EQ(rule.address.start, c.start) << c.name;
    EXPECT_EQ(rule.address.end, c.end) << c.name;
    EXPECT_EQ(rule.ports.first, c.rule_first) << c.name;
    EXPECT_EQ(rule.ports.last, c.rule_last) << c.name;
    EXPECT_EQ(rule.filename, kBrowserPath) << c.name;
    EXPECT_EQ(rule.parent_filename, "C:\\Windows\\explorer.exe") << c.name;
    EXPECT_EQ(rule.protocol.mask, kProtoTcpOut) << c.name;
    EXPECT_EQ(rule.response, kResponseAllow) << c.name;
  }
}

// Approves an empty queue first and then two requests, so that the refresh count shows both that
// nothing is announced without rules and that a batch is announced once.
TEST_F(LearnFlowsTest, ApproveAllPendingStoresEveryRequestAndEmptiesTheQueue) {
  StoreHomeZone();
  host_->app.DefaultZone = "Home";
  flows_->ApproveAllPending(*host_);  // an empty queue writes nothing
  EXPECT_TRUE(StoredRules().empty());
  EXPECT_EQ(host_->refreshes, 0);
  QueueRequest(Request(kBrowserPath, 80, 0x08080808, kRequestAddressGiven));
  QueueRequest(Request(kMailPath, 25));
  flows_->ApproveAllPending(*host_);
  const auto rules = StoredRules();
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_TRUE(PendingRequests.Empty());
  // One refresh for two stored rules: it goes with the whole batch, not with each rule.
  EXPECT_EQ(host_->refreshes, 1);
  EXPECT_NE(rules[0].sha1[0], 0);  // digests were asked
}

// Rules that cannot be stored (another process holds the rule list past
// the wait) are neither reported nor announced: the status is not
// refreshed as if they had been.
TEST_F(LearnFlowsTest, ApprovalsThatCannotBeStoredAreNotReported) {
  QueueRequest(Request(kBrowserPath, 80));
  rlx_test::DeadlineClock clock;
  platform::ScopedClock scoped_clock(clock);
  {
    // The lock is held within this inner block, so it is released before the stored rules are read
    // below.
    rlx_test::ForeignLock holder(platform::PrefixPath(platform::PrefixFolder::kRun) / "lock.AppRulesLock",
                                 F_WRLCK, 0, 0);
    // Without this check the test could pass or fail for the wrong reason, as the approval would
    // meet no lock at all.
    ASSERT_TRUE(holder.held()) << holder.error();
    // Set up before the call that blocks, with the clock and the length of the lock wait, so that
    // the wait can run out on the test's clock.
    rlx_test::WaitEnder ender(clock, platform::kOtherProcessLockWaitMs);
    flows_->ApproveAllPending(*host_);
  }
  EXPECT_EQ(host_->refreshes, 0);
  EXPECT_TRUE(StoredRules().empty());
}

// Another thread (or process) that stores a rule while the digests of the
// learned rules are asked: its rule stays, and the queue's lock is free
// meanwhile.
std::function<void()> g_during_digests;
// The provider is installed as a plain function, which cannot capture a test's variables, so the
// side effect is passed through the global hook. The digests are filled in first; with no hook set
// this behaves like the plain fake.
void DigestsWithSideEffect(const std::string& program, const std::string& parent, Sha1Digest* a,
                           Sha1Digest* b) {
  rlx_test::FakeDigests(program, parent, a, b);
  if (g_during_digests) g_during_digests();
}

// Stores a second rule from within the digest call, between the taking of the requests and the
// storing of their rules. A flow that read the rule list before the digests and wrote it back
// afterwards would lose that rule.
TEST_F(LearnFlowsTest, RulesStoredWhileTheDigestsAreAskedAreKept) {
  QueueRequest(Request(kBrowserPath, 80));
  bool queue_free = false;
  // Outlives the run: a probe stuck on a held lock ends only once the run
  // lets the lock go.
  std::future<std::size_t> probe;
  g_during_digests = [&] {
    g_during_digests = nullptr;
    // Asks for the size on another thread, so that a lock still held by the flow shows up as a
    // timeout instead of hanging the test's own thread.
    probe = std::async(std::launch::async, [] { return PendingRequests.Size(); });
    queue_free = probe.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    CAppRule meanwhile;
    meanwhile.filename = kMailPath;
    ASSERT_TRUE(AppendAppRules(std::span<const CAppRule>(&meanwhile, 1)));
  };
  SetFileDigestProvider(&DigestsWithSideEffect);
  flows_->ApproveAllPending(*host_);
  // The provider is a global setting, so the plain fake is put back before the results are
  // checked.
  SetFileDigestProvider(&rlx_test::FakeDigests);
  EXPECT_TRUE(queue_free);
  std::vector<std::string> paths;
  for (const CAppRule& rule : StoredRules()) paths.push_back(rule.filename);
  // The order of storage is not under test. Sorted, the mail path comes before the browser path.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{kMailPath, kBrowserPath}));
}

// Five requests from three programs are grouped by program, so the counter says 3. Allowing the
// browser stores its three rules and takes it off the list; skipping mail and game takes them off
// without storing any. When the last program on the list goes, the page falls back to the one
// before it.
TEST_F(LearnFlowsTest, TheReviewPageStepsThroughThePrograms) {
  StoreHomeZone();
  host_->app.DefaultZone = "Home";
  QueueRequest(Request(kBrowserPath, 80, 0x08080808, kRequestAddressGiven));
  QueueRequest(Request(kMailPath, 25));
  QueueRequest(Request(kGamePath, 2350));
  QueueRequest(Request(kBrowserPath, 443, 0x08080808, kRequestAddressGiven));
  QueueRequest(Request(kBrowserPath, 8080, 0x08080808, kRequestAddressGiven));
  std::vector<std::string> seen;
  // Notes counter and name after each action; the sequence of these pairs is what the test
  // compares.
  auto note = [&](CWizApplication* page) {
    seen.push_back(page->counter_text() + " | " + page->name_text());
  };
  std::vector<std::string> arrows;
  std::size_t list_rows = 0;
  int columns = 0;
  RunFlow([&] { flows_->RunCategoryWizard(*host_, "3"); },
          [&] {
            Press("WizardNext");
            CWizApplication* page = ShownReview();
            ASSERT_NE(page, nullptr);
            note(page);  // sorted: program paths descending
            // Remembers how many calls the page had received before the spins, so that the arrow
            // calls made on first showing it are left out.
            const std::size_t before = headless::PageCalls(*page->browser().view()).size();
            for (const char* spin : {"fnWizAppSpinFwd", "fnWizAppSpinFwd", "fnWizAppSpinFwd",
                                     "fnWizAppSpinBkw", "fnWizAppSpinBkw"}) {
              PageCall(spin);  // the third forward at the end moves nothing
              note(page);
            }
            const auto& calls = headless::PageCalls(*page->browser().view());
            for (std::size_t i = before; i < calls.size(); ++i) {
              // The first digit turns arrows on (1) or off (0), the second picks them: 1 back, 2
              // forward, 3 both. Reaching the last program gives "02" and "11"; returning to the
              // first gives "12" and "01".
              if (calls[i].function == "RLX_fnEnaDisNaviBtns")
                arrows.push_back(calls[i].args[0] + calls[i].args[1]);
            }
            // Read while the browser is shown, so the list holds one row for each of its three
            // requests. After the Allow below it would show another program.
            list_rows =
                static_cast<std::size_t>(page->Item<ui::ListView>(CWizApplication::IDC_LIST)->item_count());
            columns = page->Item<ui::ListView>(CWizApplication::IDC_LIST)->column_count();
            PageCall("fnWizAppAllow");  // the browser: three rules
            note(page);
            PageCall("fnWizAppSpinFwd");
            note(page);
            PageCall("fnWizAppSkip");  // the game, the last
            note(page);
            PageCall("fnWizAppSkip");
            note(page);
            PageCall("fnWizAppAllow");  // nothing shown: only the display
            note(page);
            Press("WizardCancel");
          });
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Application 1 of 3 | browser.exe", "Application 2 of 3 | mail.exe",
                      "Application 3 of 3 | game.exe", "Application 3 of 3 | game.exe",
                      "Application 2 of 3 | mail.exe", "Application 1 of 3 | browser.exe",
                      "Application 1 of 2 | mail.exe", "Application 2 of 2 | game.exe",
                      "Application 1 of 1 | mail.exe", "no applications | ", "no applications | "}));
  EXPECT_EQ(arrows, (std::vector<std::string>{"13", "02", "11", "13", "13", "12", "01"}));
  EXPECT_EQ(list_rows, 3u);
  EXPECT_EQ(columns, 3);
  const auto rules = StoredRules();
  ASSERT_EQ(rules.size(), 3u);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    EXPECT_EQ(rules[i].filename, kBrowserPath);
    // MakeLearnedRule alone keeps explorer.exe as the parent of such a request, but a rule allowed
    // on the review page is stored with "-" instead.
    EXPECT_EQ(rules[i].parent_filename, "-");
    EXPECT_EQ(rules[i].address.start, 0u);
    EXPECT_EQ(rules[i].address.end, 0xFFFFFFFFu);
  }
  std::vector<std::uint16_t> ports;
  for (const CAppRule& rule : rules) ports.push_back(rule.ports.first);
  std::sort(ports.begin(), ports.end());
  EXPECT_EQ(ports, (std::vector<std::uint16_t>{80, 443, 8080}));
}

// Opens the review with nothing queued and checks the last state sent for the counter, the arrows
// and each button.
TEST_F(LearnFlowsTest, AnEmptyReviewTurnsEverythingOff) {
  std::vector<std::string> calls;
  RunFlow([&] { flows_->RunLearnApplication(*host_); },
          [&] {
            Press("WizardNext");
            CWizApplication* page = ShownReview();
            for (const char* f :
                 {"RLX_fnUpdateNoOfAppsInfo", "RLX_fnEnaDisNaviBtns", "RLX_ChangeWizAppMoreInfoBtnState",
                  "RLX_ChangeWizAppAllowBtnState", "RLX_ChangeWizAppSkipBtnState"}) {
              // Earlier calls may have set another state, so the last one counts. A function that
              // was not called leaves nothing after the "=", which fails the comparison.
              const auto made = Calls(page, f);
              calls.push_back(std::string(f) + "=" + (made.empty() ? "" : made.back()));
            }
            Press("WizardCancel");
          });
  EXPECT_EQ(calls,
            (std::vector<std::string>{"RLX_fnUpdateNoOfAppsInfo=no applications", "RLX_fnEnaDisNaviBtns=0,3",
                                      "RLX_ChangeWizAppMoreInfoBtnState=0", "RLX_ChangeWizAppAllowBtnState=0",
                                      "RLX_ChangeWizAppSkipBtnState=0"}));
}

// The review page loaded anew while shown, as after its web process ended,
// shows the program it is on, its buttons and its arrows; a hidden review
// page is filled when it is shown.
TEST_F(LearnFlowsTest, AReviewPageLoadedAnewShowsTheProgramItIsOn) {
  QueueRequest(Request(kBrowserPath, 80));
  QueueRequest(Request(kMailPath, 25));
  std::vector<std::string> hidden_fill;
  std::vector<std::string> fill;
  RunFlow([&] { flows_->RunCategoryWizard(*host_, "3"); },
          [&] {
            // Reloaded before the first Next, while the review is still hidden; no calls are
            // expected until it is shown.
            hidden_fill = CallsAfterReload(*Review());
            Press("WizardNext");
            // Moves to the second program, so a reload that started over would show "Application 1
            // of 2" and fail.
            PageCall("fnWizAppSpinFwd");
            fill = CallsAfterReload(*ShownReview());
            Press("WizardCancel");
          });
  EXPECT_TRUE(hidden_fill.empty());
  EXPECT_EQ(fill, (std::vector<std::string>{"RLX_fnUpdateNoOfAppsInfo=Application 2 of 2",
                                            "RLX_ChangeWizAppMoreInfoBtnState=1", "RLX_ChangeWizAppAllowBtnState=1",
                                            "RLX_ChangeWizAppSkipBtnState=1", "RLX_fnEnaDisNaviBtns=0,2",
                                            "RLX_fnEnaDisNaviBtns=1,1"}));
}

// Follows a learning range from the page that sets it to the review page shown next. The game's
// request for 2350 becomes a rule starting at 2300 while the range is in force and at 2350 when it
// is not. Leaving the pages must drop the range.
TEST_F(LearnFlowsTest, GamesAndDirectPlayRangesReachTheReviewPageShown) {
  struct Case {
    const char* name;
    std::function<void()> start;
    // How often the DirectPlay flag is toggled: once turns the range on, twice turns it off again.
    // Zero marks the cases that go by the games page instead.
    int direct_play_ticks;
    std::uint16_t rule_first;
  };
  const Case cases[] = {
      {"games wizard", [&] { flows_->RunCategoryWizard(*host_, "7"); }, 0, 2300},
      {"DirectPlay ticked", [&] { flows_->RunLearnApplication(*host_); }, 1, 2300},
      {"DirectPlay ticked twice", [&] { flows_->RunLearnApplication(*host_); }, 2, 2350},
      {"learning wizard with review steps",
       [&] {
         flows_->ContinueBootLearning(*host_);
         clock_.Advance(kBootLearningWaitMs);
         ui::RunLoopUntil([&] { return !flows_->waiting(); });
       },
       0, 2300},
  };
  for (const Case& c : cases) {
    // Each case expects exactly one stored rule, so those of the case before are emptied first.
    ASSERT_TRUE(WriteAppRules({}, 100));
    SetAppCtrlDword("LearnStep", 4);
    // The learning wizard starts with the boot review: its review steps are
    // 134 (boot), 140, 134 (games), 143, 134, and every one shows the page
    // of the first 134 entry.
    const bool boot_review =
        c.direct_play_ticks == 0 && c.name == std::string("learning wizard with review steps");
    // Without a pending request the learning wizard would leave out its boot review step.
    if (boot_review) QueueRequest(Request(kMailPath, 25));
    // These three start at values the checks reject, so a run that ends early cannot pass by
    // accident.
    std::uint16_t main_range_shown = 0;
    std::uint16_t main_range_after = 1;
    std::uint16_t range_after_leaving = 1;
    headless::QueueMessageBoxAnswer(ui::kIdNo);
    RunFlow(c.start, [&] {
      if (boot_review) {
        NextUntil(kPageApplication);
        // Removes the mail request without a rule, so that the game's rule is the one stored at
        // the end.
        PageCall("fnWizAppSkip");
      }
      if (c.direct_play_ticks == 0) {
        NextUntil(kPageRunGames);
        main_range_shown = host_->first_port;
      }
      for (int i = 0; i < c.direct_play_ticks; ++i) PageCall("RLX_fnToggleDirectPlayFlag");
      // Queued while the page with the range is still open, as if the game had asked while it was
      // being learned. Next then leads to the review that shows it.
      QueueRequest(Request(kGamePath, 2350));
      Press("WizardNext");
      main_range_after = host_->first_port;
      CWizApplication* page = ShownReview();
      ASSERT_NE(page, nullptr);
      PageCall("fnWizAppAllow");
      Press("WizardNext");
      // The review page object is still there after Next. Its range must be 0 by then, or it would
      // widen the ports of a later review that shares the page.
      range_after_leaving = page->first_port();
      Press("WizardCancel");
    });
    const auto rules = StoredRules();
    ASSERT_EQ(rules.size(), 1u) << c.name;
    EXPECT_EQ(rules[0].ports.first, c.rule_first) << c.name;
    if (c.direct_play_ticks == 0) {
      EXPECT_EQ(main_range_shown, 2300) << c.name;
    }
    EXPECT_EQ(main_range_after, 0) << c.name;
    EXPECT_EQ(range_after_leaving, 0) << c.name;
  }
}

// Starts from limits other than the learning ones, so that restoring them can be told apart from
// leaving them alone: MaxNum goes from 30 to 200 during the run and back to 30.
TEST_F(LearnFlowsTest, LearnApplicationHoldsStateFourAndRestoresTheLimits) {
  SetAppCtrlDword("MaxNum", 30);
  SetAppCtrlDword("MaxWait", 90);
  std::int32_t state = -1;
  std::uint32_t during = 0;
  RunFlow([&] { flows_->RunLearnApplication(*host_); },
          [&] {
            state = host_->app.Mode;
            during = AppCtrlDword("MaxNum");
            Press("WizardCancel");
          });
  EXPECT_EQ(state, 4);
  EXPECT_EQ(during, 200u);
  EXPECT_EQ(host_->app.Mode, 0);
  EXPECT_EQ(AppCtrlDword("MaxNum"), 30u);
  EXPECT_EQ(AppCtrlDword("MaxWait"), 90u);
  EXPECT_EQ(AppCtrlDword("LearnMode"), 0u);
}

// The three further starts are made from inside the running wizard. They have to return at once
// and leave its steps as they were.
TEST_F(LearnFlowsTest, AFlowStartedWhileTheWizardRunsOnlyRaisesIt) {
  std::vector<std::string> titles_before;
  std::vector<std::string> titles_after;
  RunFlow([&] { flows_->RunCategoryWizard(*host_, "4"); },
          [&] {
            titles_before = Titles();
            flows_->RunLearnApplication(*host_);
            flows_->RunLearnBootMode(*host_);
            flows_->ContinueLearning(*host_);
            titles_after = Titles();
            Press("WizardCancel");
          });
  EXPECT_EQ(titles_after, titles_before);
  EXPECT_EQ(titles_before, (std::vector<std::string>{"Run E-Mail", "E-Mail Applications", "Learn Complete"}));
  // The steps are cleared when the run ends, so the next flow begins with an empty list.
  EXPECT_TRUE(wizard().entries().empty());
}

// Learn Boot Mode prepares the stored settings for the next start, while the running host stays in
// its present mode.
TEST_F(LearnFlowsTest, LearnBootModeStoresTheNextStartsStateOnly) {
  struct Case {
    const char* name;
    bool reboot_later;
    int restarts;
    std::size_t boxes;
  };
  const Case cases[] = {{"reboot later", true, 0, 0}, {"reboot now, not made", false, 1, 1}};
  for (const Case& c : cases) {
    restarts_ = 0;
    host_->app.Mode = 0;
    const std::size_t boxes = headless::MessageBoxes().size();
    RunFlow([&] { flows_->RunLearnBootMode(*host_); },
            [&] {
              // Restarting at once is the page's initial choice, so a single toggle selects
              // "later".
              if (c.reboot_later) PageCall("RLX_fnToogleRebootFlag");
              Press("WizardFinish");
            });
    EXPECT_EQ(restarts_, c.restarts) << c.name;
    // A restart that was asked for but not made leads to one message box; "later" asks for none
    // and shows none.
    EXPECT_EQ(headless::MessageBoxes().size(), boxes + c.boxes) << c.name;
    for (const char* name : {"FailLowMem", "LearnMode", "TcpIn", "TcpOut", "UdpIn", "UdpOut"}) {
      EXPECT_EQ(AppCtrlDword(name), 1u) << c.name << name;
    }
    EXPECT_EQ(AppCtrlDword("MaxNum"), 200u) << c.name;
    EXPECT_EQ(AppCtrlDword("MaxWait"), 300u) << c.name;
    EXPECT_EQ(AppCtrlDword("Mode"), 2u) << c.name;
    // The value that brings up the boot and post boot steps when learning continues after the
    // restart.
    EXPECT_EQ(AppCtrlDword("LearnStep"), 99u) << c.name;
    // The running console keeps answering requests with the prompt.
    EXPECT_EQ(host_->app.Mode, 0) << c.name;
  }
}

// Checks the wait to the millisecond: one short of its end there is still no wizard, and the last
// one opens it.
TEST_F(LearnFlowsTest, TheBootContinuationWaitsOnTheClock) {
  QueueRequest(Request(kBrowserPath, 80));
  SetAppCtrlDword("LearnStep", 99);
  flows_->ContinueBootLearning(*host_);
  ui::PumpPendingMessages();
  EXPECT_TRUE(flows_->waiting());
  EXPECT_FALSE(wizard().exists());
  // A second start meanwhile opens nothing more.
  flows_->ContinueBootLearning(*host_);
  clock_.Advance(kBootLearningWaitMs - 1);
  ui::PumpPendingMessages();
  EXPECT_FALSE(wizard().exists());
  std::int32_t shown = 0;
  std::vector<std::string> titles;
  headless::QueueMessageBoxAnswer(ui::kIdNo);
  RunFlow(
      [&] {
        clock_.Advance(1);
        // Waits for the end of the wizard's run as well as for the end of the boot wait.
        ui::RunLoopUntil([&] { return !flows_->waiting() && !wizard().exists(); });
      },
      [&] {
        shown = wizard().ActiveEntry()->page_id;
        titles = Titles();
        Press("WizardCancel");
      });
  // "Boot Applications" is the first step in the list, yet the wizard opens on the one after it.
  EXPECT_EQ(shown, kPagePostBoot);
  EXPECT_EQ(titles, (std::vector<std::string>{"Boot Applications", "Post Boot Applications", "Finished"}));
}

// The page proposes the sub-net of the adapters (loopback skipped) and stores
// the range the chosen radio button stands for.
TEST_F(LearnFlowsTest, TheLocalZoneStoresTheChosenRange) {
  platform::FakeNetTables tables;
  platform::NetAdapter loopback;
  loopback.index = 1;
  loopback.address = 0x7F000001;
  loopback.mask = 0xFF000000;
  loopback.type = 24;
  platform::NetAdapter lan;
  lan.index = 2;
  lan.address = 0xC0A8010A;
  lan.mask = 0xFFFFFF00;
  lan.type = 6;
  tables.AddAdapter(loopback);
  tables.AddAdapter(lan);
  platform::ScopedNetTables scoped(tables);

  enum class Choice { kAsProposed, kMyComputer, kEditedField };
  struct Case {
    Choice choice;
    std::uint32_t start;
    std::uint32_t end;
  };
  const Case cases[] = {
      {Choice::kAsProposed, 0xC0A80100u, 0xC0A801FFu},
      {Choice::kMyComputer, 0xC0A8010Au, 0xC0A8010Au},
      {Choice::kEditedField, 0xC0A80120u, 0xC0A801FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.choice));
    std::string mine;
    std::string subnet;
    int checked = -1;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    // This test builds the steps itself and runs the wizard directly, without a learning flow.
    wizard().ResetSteps();
    wizard().AddStep({kPageLocalZone, "Local Zone"});
    wizard().AddStep({kPageFinished, "Finished"});
    RunFlow([&] { wizard().DoModal(&owner_); },
            [&] {
              CWizLocalZone* page = dynamic_cast<CWizLocalZone*>(wizard().FindPage(kPageLocalZone));
              mine = page->GetDlgItem(CWizLocalZone::IDC_MY_COMPUTER)->text();
              subnet = page->GetDlgItem(CWizLocalZone::IDC_SUBNET)->text();
              checked = page->Item<ui::Button>(CWizLocalZone::IDC_SUBNET)->check();
              if (c.choice == Choice::kMyComputer)
                page->Item<ui::Button>(CWizLocalZone::IDC_MY_COMPUTER)->UserClick();
              if (c.choice == Choice::kEditedField) {
                page->Item<ui::IpAddress>(CWizLocalZone::IDC_RANGE_START)->UserSetField(3, "32");
              }
              Press("WizardNext");
              // Read after Next, which makes the page take over the choice, and before the pages
              // are destroyed below.
              start = page->range_start();
              end = page->range_end();
              Press("WizardCancel");
            });
    // Each case gets new pages, so one case's radio choice or edited field does not reach the
    // next.
    wizard().DestroyPages();
    EXPECT_EQ(mine, "My Computer: 192.168.1.10");
    EXPECT_EQ(subnet, "Sub-net: 192.168.1.0 - 192.168.1.255");
    EXPECT_EQ(checked, 1) << "the sub-net radio starts checked";
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

// The review page's More Information closes by its page's OK (call type
// "3", which the page answers with its close command) and by Esc. A task
// queued two turns behind the user's action runs only when the dialog is
// still open; it then notes that and closes the window.
TEST_F(LearnFlowsTest, TheReviewPagesMoreInformationClosesByOkAndByEsc) {
  StoreHomeZone();
  host_->app.DefaultZone = "Home";
  QueueRequest(Request(kBrowserPath, 80, 0x08080808, kRequestAddressGiven));
  std::vector<std::string> shown;
  std::vector<std::string> stayed_open;
  RunFlow([&] { flows_->RunCategoryWizard(*host_, "3"); },
          [&] {
            Press("WizardNext");
            CWizApplication* page = ShownReview();
            ASSERT_NE(page, nullptr);
            CDlgAppInfo& info = page->more_info();
            for (const std::string how : {"OK", "Esc"}) {
              // Looks again on each turn until the dialog's modal run shows it
              // (a wait inside this task would hold the run's start).
              int turns = 0;
              // Posts itself again until the dialog and its browser view exist, giving up after
              // 1000 turns. It can refer to the loop's variables because the PageCall below does
              // not return before the dialog has closed.
              std::function<void()> act = [&, how] {
                if (!info.exists() || info.browser().view() == nullptr) {
                  if (++turns < 1000) ui::PostTask(owner_.hwnd(), act);
                  return;
                }
                // Shows that the dialog really opened; otherwise an empty stayed_open would also
                // result from a dialog that was never shown.
                shown.push_back(how);
                if (how == "OK") {
                  headless::PageCallsExternal(*info.browser().view(), "fnMoreinfoOK", {headless::Str("3")});
                } else {
                  headless::PressKey(info, ui::kVkEscape, true);
                }
                ui::PostTask(info.hwnd(), [&, how] {
                  // The second post gives the close that OK or Esc sets off a turn of its own to
                  // finish. Closing the window here keeps a failing case from leaving the modal
                  // run open.
                  ui::PostTask(info.hwnd(), [&, how] {
                    stayed_open.push_back(how);
                    ui::PostMessage(info.hwnd(), ui::kWmClose);
                  });
                });
              };
              // Has to be posted before the call that opens the dialog, since that call blocks
              // until the dialog closes.
              ui::PostTask(owner_.hwnd(), act);
              PageCall("fnWizAppDispMoreInfo");  // returns when the dialog has closed
              EXPECT_FALSE(info.exists());
            }
            Press("WizardCancel");
          });
  EXPECT_EQ(shown, (std::vector<std::string>{"OK", "Esc"}));
  EXPECT_EQ(stayed_open, std::vector<std::string>{});
}

}  // namespace
