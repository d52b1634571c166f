// The prompt's safe forms: an answer carries the request it answers even
// when the queue changes under it; outside texts reach the page as data; a
// zone needs a zone; a notification is only acknowledged; only the
// prompt's own page drives the prompt; a rule list held elsewhere is
// reported, not waited for.
#include <fstream>
#include <functional>

#include "console/prompt/dlg_app_prompt.h"

#include "core/config/app_rules_store.h"
#include "platform/fs/prefix.h"
#include "platform/sync/lock_wait.h"
#include "tests/console/prompt/prompt_fixture.h"
#include "tests/support/deadline_clock.h"
#include "tests/support/foreign_lock.h"

namespace rlx_test {
namespace {

// Runs once inside the next digest query of the rule store (the agent's
// turn in an answer given as a rule).
std::function<void()> g_during_digests;

void DigestsWithHook(const std::string&, const std::string&, Sha1Digest* program, Sha1Digest* parent) {
  *program = Sha1Digest{1};
  *parent = Sha1Digest{2};
  if (g_during_digests) {
    auto hook = std::move(g_during_digests);
    g_during_digests = nullptr;
    hook();
  }
}

TEST_F(AppPromptTest, AnswerCarriesItsOwnRequestWhileANewRequestArrives) {
  Connect();
  AddProgram(501, "browser.exe");
  AddProgram(502, "mail.exe");
  Request(501, 80, kAddrA, 1);
  Request(501, 80, kAddrA, 2);
  ASSERT_TRUE(WaitShown("1 of 2"));
  Page("1", "0");  // this port
  Page("2", "0");  // this address
  // While the answer asks for digests, the engine's read thread queues a
  // request of another program, whose own choices are any port and address.
  g_during_digests = [&] {
    Request(502, 443, kAddrB, 3);
    for (int i = 0; i < 20000 && QueueSize() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  SetFileDigestProvider(DigestsWithHook);
  Page("4", "0");
  SetFileDigestProvider(nullptr);
  ASSERT_EQ(QueueSize(), 1u) << "the new request did not arrive during the answer";

  const auto verdicts = Verdicts(2);
  ASSERT_EQ(verdicts.size(), 2u);
  EXPECT_EQ(verdicts[0], "verdict tag1=2 tag2=1002 code=1 proto=2 ports=80-80 addrs=93.184.216.34-93.184.216.34");
  EXPECT_EQ(verdicts[1], "verdict tag1=1 tag2=1001 code=1 proto=2 ports=80-80 addrs=93.184.216.34-93.184.216.34");
  EXPECT_EQ(ShownPosition(), "1 of 1");
  EXPECT_EQ(Shown()[3], "mail.exe");
}

// A page draws only in a shown window: until it has been drawn the prompt
// is shown fully transparent, or without a compositing manager beyond the
// screen's edges; then it is opaque in its place.
class PromptFirstShowTest : public AppPromptTest {
 protected:
  void ShownOnlyOnceItsPageLoaded(bool compositing) {
    headless::SetCompositing(compositing);
    headless::HoldPagePaint(true);
    Connect();
    AddProgram(501, "browser.exe");
    Request(501, 80, kAddrA, 1);
    int shown_before_page = 0;
    ASSERT_TRUE(platform::ui::RunLoopForTest(
        [&] {
          const bool made = main_->prompt() != nullptr && prompt().exists();
          platform::ui::WebView* view = made ? prompt().browser().view() : nullptr;
          const bool loaded = view != nullptr && view->document_ready();
          if (made && prompt().visible() && !loaded) ++shown_before_page;
          return PromptVisible() && ShownPosition() == "1 of 1";
        },
        200000));
    EXPECT_EQ(shown_before_page, 0);
    EXPECT_EQ(headless::WindowOpacity(prompt()), compositing ? 0 : 255);
    EXPECT_EQ(headless::WindowOffScreen(prompt()), !compositing);
    headless::PaintPages();
    platform::ui::PumpPendingMessages();
    EXPECT_EQ(headless::WindowOpacity(prompt()), 255);
    EXPECT_FALSE(headless::WindowOffScreen(prompt()));
  }
};

// The prompt window is created hidden with its page: it is shown only once
// that page has loaded, never as an empty box holding only its zone list.
TEST_F(PromptFirstShowTest, PromptIsShownOnlyAfterItsPageLoaded) { ShownOnlyOnceItsPageLoaded(true); }

TEST_F(PromptFirstShowTest, WithoutCompositingThePromptIsOutOfSightUntilDrawn) { ShownOnlyOnceItsPageLoaded(false); }

TEST_F(AppPromptTest, OutsideTextsReachThePageAsData) {
  Connect();
  const std::string parent = "C:\\Odd<i>&\\parent.exe";
  AddProgram(501, "browser.exe", parent);
  Request(501, 443, kAddrA, 1, 0x0801);  // the engine says the parent changed
  ASSERT_TRUE(WaitShown("1 of 1"));
  const auto values = Shown();
  EXPECT_EQ(values[0], "5");
  EXPECT_EQ(values[1], "3");
  // The program's markup around the escaped path.
  EXPECT_EQ(values[2], "The parent of application has changed!<br>New Parent: C:\\Odd&lt;i&gt;&amp;\\parent.exe");
  EXPECT_EQ(values[4], "parent.exe");
  EXPECT_EQ(ShownDetails()[1], parent);  // data, inserted as text by the page
}

// The prompt's page loaded anew (its web process ended and the view loaded
// it again) shows the current request again, not an empty prompt.
TEST_F(AppPromptTest, APageLoadedAnewShowsTheCurrentRequestAgain) {
  Connect();
  AddProgram(501, "browser.exe", "");
  AddProgram(502, "mail.exe", "");
  Request(501, 443, kAddrA, 1, 0);
  Request(502, 25, kAddrA, 2, 0);
  ASSERT_TRUE(WaitShown("1 of 2"));
  const auto values = Shown();
  const auto details = ShownDetails();
  platform::ui::WebView& view = *prompt().browser().view();
  const std::size_t calls = headless::PageCalls(view).size();
  ASSERT_TRUE(view.Navigate(view.url()));
  platform::ui::RunLoopForTest([&] { return view.document_painted(); }, 5000);
  platform::ui::PumpPendingMessages();
  // The new document received the request's values and details itself.
  std::vector<std::string> functions;
  for (std::size_t i = calls; i < headless::PageCalls(view).size(); ++i) {
    functions.push_back(headless::PageCalls(view)[i].function);
  }
  EXPECT_EQ(functions, (std::vector<std::string>{"RLX_fnSetRequestDetails", "RLX_fnSetInitialValues"}));
  EXPECT_EQ(Shown(), values);
  EXPECT_EQ(ShownDetails(), details);
  EXPECT_TRUE(prompt().visible());
}

TEST_F(AppPromptTest, ZoneChoiceWithoutZonesIsRefused) {
  Connect();
  AddProgram(501, "browser.exe");
  Request(501, 443, kAddrA, 1);
  ASSERT_TRUE(WaitShown("1 of 1"));
  EXPECT_EQ(ShownDetails()[2], "0");  // the page disables its Zone choice
  EXPECT_FALSE(prompt().zone_combo()->visible());
  Page("2", "2");
  EXPECT_EQ(prompt().address_choice(), 1);
  Page("4", "0");
  const auto verdicts = Verdicts(1);
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_NE(verdicts[0].find("addrs=0.0.0.0-255.255.255.255"), std::string::npos) << verdicts[0];
  std::vector<CAppRule> rules;
  int keys = 0;
  ASSERT_TRUE(ReadAppRules(&rules, &keys));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_NE(rules[0].address.kind, kAddrZone);
}

// A notice of a connection the engine approved already: its OK (and Esc)
// only acknowledge it, with no verdict and no answer counted.
TEST_F(AppPromptTest, NotificationIsAcknowledgedWithoutVerdict) {
  Connect();
  AddProgram(501, "browser.exe");
  AddProgram(502, "mail.exe");
  Request(501, 443, kAddrA, 1, 0x0003, EngineEventType::ApprovedNotice);
  Request(502, 25, kAddrA, 2, 0x0003, EngineEventType::ApprovedNotice);
  ASSERT_TRUE(WaitShown("1 of 2"));
  EXPECT_EQ(Shown()[0], "2");
  EXPECT_EQ(Shown()[11], "OK");
  Page("4", "0");
  EXPECT_EQ(ShownPosition(), "1 of 1");
  EXPECT_TRUE(headless::PressKey(prompt(), platform::ui::kVkEscape, true));
  EXPECT_EQ(QueueSize(), 0u);
  EXPECT_TRUE(VerdictsAfterMarker(0).empty());
}

TEST_F(AppPromptTest, OnlyThePromptsOwnPageDrivesIt) {
  Connect();
  AddProgram(501, "browser.exe");
  Request(501, 443, kAddrA, 1);
  ASSERT_TRUE(WaitShown("1 of 1"));
  // The About page asks for the prompt's Allow: the main dialog has no
  // handler for it, and the prompt hears only its own page.
  platform::ui::PostTask(main_->hwnd(), [&] {
    platform::ui::RunLoopUntil([&] {
      auto* view = main_->about().browser().view();
      return view != nullptr && view->document_ready();
    });
    headless::PageCallsExternal(*main_->about().browser().view(), "fnPromptPortIPOptionsAllowDenySelection",
                                {headless::Str("4"), headless::Str("0")});
    main_->fnCallFromAboutDlg("1");
  });
  main_->fnAbout();
  EXPECT_EQ(QueueSize(), 1u);
  EXPECT_TRUE(VerdictsAfterMarker(0).empty());
}

// A member of the prefix's group that keeps the rule list's lock, or the
// hive's write lock, does not freeze the prompt: the user's Allow waits the
// bound out on the platform clock, the program still gets its answer, a
// message box says the rule was not stored, and the window goes on
// handling its messages. Once the lock is free, an Allow stores its rule.
TEST_F(AppPromptTest, RuleListHeldElsewhereIsReportedInsteadOfFreezingTheWindow) {
  DeadlineClock clock(clock_.TickMs(), clock_.UnixTimeMs());
  platform::ScopedClock scoped_clock(clock);
  // The main window's threads and the engine link's wait on this clock:
  // they end before it.
  struct MainWindowEnd {
    std::function<void()> end;
    ~MainWindowEnd() { end(); }
  } main_window_end{[this] { EndMainWindow(); }};
  // The clock jumps over the lock's bound while the engine link may still
  // wait for the engine to take the verdict: the fixture's device time-out
  // lies far beyond that jump.
  Connect();
  AddProgram(501, "browser.exe");
  const struct {
    const char* held;
    std::filesystem::path file;
    short type;
    off_t start;
    off_t length;
  } cases[] = {
      {"the rule list's lock", platform::PrefixPath(platform::PrefixFolder::kRun) / "lock.AppRulesLock",
       F_WRLCK, 0, 0},
      // SQLite's WAL write lock is byte 120 of the -shm file.
      {"the hive's write lock", platform::PrefixPath(platform::PrefixFolder::kRegistry) / "hklm.db-shm",
       F_RDLCK, 120, 1},
  };
  std::uint32_t tag = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    Request(501, 443, kAddrA, tag);
    ASSERT_TRUE(WaitShown("1 of 1"));
    const std::size_t boxes = headless::MessageBoxes().size();
    {
      ForeignLock holder(c.file, c.type, c.start, c.length);
      ASSERT_TRUE(holder.held()) << holder.error();
      WaitEnder ender(clock, platform::kOtherProcessLockWaitMs);
      Page("4", "0");  // Allow, as a rule
      EXPECT_GE(ender.ended(), 1);
    }
    ASSERT_EQ(headless::MessageBoxes().size(), boxes + 1);
    EXPECT_NE(headless::MessageBoxes().back().text.find("could not be stored"), std::string::npos);
    EXPECT_EQ(headless::MessageBoxes().back().owner, prompt().hwnd());
    const auto verdicts = Verdicts(tag);
    ASSERT_EQ(verdicts.size(), tag);
    EXPECT_TRUE(verdicts.back().starts_with("verdict tag1=" + std::to_string(tag) + " ")) << verdicts.back();
    std::vector<CAppRule> rules;
    int keys = 0;
    ASSERT_TRUE(ReadAppRules(&rules, &keys));
    EXPECT_TRUE(rules.empty());
    bool handled = false;
    ASSERT_TRUE(platform::ui::PostTask(prompt().hwnd(), [&] { handled = true; }));
    EXPECT_TRUE(platform::ui::RunLoopForTest([&] { return handled; }, 200000));
    ++tag;
  }

  Request(501, 443, kAddrA, tag);
  ASSERT_TRUE(WaitShown("1 of 1"));
  const std::size_t boxes = headless::MessageBoxes().size();
  Page("4", "0");
  EXPECT_EQ(headless::MessageBoxes().size(), boxes);
  std::vector<CAppRule> rules;
  int keys = 0;
  ASSERT_TRUE(ReadAppRules(&rules, &keys));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].filename, "C:\\App\\browser.exe");
}

}  // namespace
}  // namespace rlx_test
