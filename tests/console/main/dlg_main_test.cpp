// The main window without any engine (the agent and both devices missing),
// on the headless toolkit and a fake clock: start-up, view switching, the
// timers, the tray icon and menu, the mode changes as stored, the help
// topics, the settings panel's check and the menu bar.
#include <future>

#include "console/app/splash_window.h"
#include "console/main/main_ids.h"
#include "core/monitor/host_name_refresh.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "platform/ui/classic_controls.h"
#include "tests/console/main/main_test_fixture.h"
#include "tests/support/temp_prefix.h"

namespace {

namespace headless = platform::ui::headless;
using rlx_test::StoredDword;

class DlgMainTest : public rlx_test::MainDialogFixture {
 protected:
  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(DlgMainTest, AgentMissingShowsExactlyOneBoxAndTheWindow) {
  app_.Mode = 2;  // a boot learning run waits: it is not resumed
  ASSERT_TRUE(Start());
  platform::ui::PumpPendingMessages();
  EXPECT_EQ(main_->connect_result(), kEngineAgentMissing);
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless::MessageBoxes()[0].text, platform::res::LoadString(57687));
  EXPECT_EQ(headless::MessageBoxes()[0].owner, main_->hwnd());
  EXPECT_TRUE(main_->visible());
  // The console's icon in the title bar and the task switcher.
  EXPECT_EQ(headless::WindowIcon(*main_), kMainIconResource);
  EXPECT_EQ(main_->status_text(), platform::res::LoadString(57687));
  EXPECT_EQ(app_.Mode, 2);
  // The page is filled once: settings, hardware, slider.
  EXPECT_EQ(CallsOf("RLX_fnCfgMiscSetInitialValues").size(), 1u);
  EXPECT_EQ(CallsOf("RLX_fnHWdataDisp").size(), 1u);
  EXPECT_EQ(CallsOf("RLX_fnInitializeFirewallStatus").back(), (std::vector<std::string>{"1"}));
  EXPECT_EQ(CallsOf("RLX_fnChangeHighlightNewsCont"), (std::vector<std::vector<std::string>>{{""}}));
}

// The page loaded anew (its web process ended and the view loaded it
// again): the new document is filled again with the program's state and
// every list is hidden, as on the page's Summary; nothing is bound, started
// or revealed again. A page that failed to bind is never bound again.
TEST_F(DlgMainTest, APageLoadedAnewIsFilledAgainAndNothingStartsTwice) {
  ASSERT_TRUE(Start());
  platform::ui::PumpPendingMessages();
  main_->ChangeCtrlType("2");
  ASSERT_EQ(VisibleLists(), 1);
  // The adapter watch's own first text comes from its thread; it is awaited
  // so that it cannot arrive after the text this test gives.
  ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return !CallsOf("RLX_fnDefAdptrDisp").empty(); }, 5000));
  platform::ui::PostMessage(main_->hwnd(), WM_ADAPTERS_CHANGED, 0, 0,
                            std::make_unique<AdapterTextPayload>("eth0|192.0.2.2|255.255.255.0|Ethernet|00"));
  platform::ui::PumpPendingMessages();
  for (const char* alert : {"first", "second", "third", "fourth"}) main_->HighlightAlertContent(alert);
  const std::size_t highlights = CallsOf("RLX_fnChangeHighlightAlertCont").size();
  const std::size_t boxes = headless::MessageBoxes().size();
  const std::size_t started = started_.size();
  platform::ui::WebView& view = *main_->browser().view();
  ASSERT_TRUE(view.Navigate(view.url()));
  ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return view.document_painted(); }, 5000));
  platform::ui::PumpPendingMessages();
  for (const char* function : {"RLX_fnCfgMiscSetInitialValues", "RLX_fnHWdataDisp", "RLX_fnInitializeFirewallStatus",
                               "RLX_fnChangeHighlightNewsCont"}) {
    EXPECT_EQ(CallsOf(function).size(), 2u) << function;
  }
  EXPECT_EQ(VisibleLists(), 0);
  // What only the old document knew: the adapters and the latest alerts,
  // oldest first, as the page lists the newest on top.
  EXPECT_EQ(CallsOf("RLX_fnDefAdptrDisp").back(),
            (std::vector<std::string>{"eth0|192.0.2.2|255.255.255.0|Ethernet|00"}));
  const auto all_highlights = CallsOf("RLX_fnChangeHighlightAlertCont");
  ASSERT_GE(all_highlights.size(), highlights + 3);
  EXPECT_EQ(std::vector<std::vector<std::string>>(all_highlights.begin() + static_cast<std::ptrdiff_t>(highlights),
                                                  all_highlights.begin() + static_cast<std::ptrdiff_t>(highlights) + 3),
            (std::vector<std::vector<std::string>>{{"second"}, {"third"}, {"fourth"}}));
  EXPECT_EQ(headless::MessageBoxes().size(), boxes);
  EXPECT_EQ(started_.size(), started);
  EXPECT_TRUE(main_->visible());
  EXPECT_EQ(headless::WindowOpacity(*main_), 255);
}

// The window is created hidden and first shown when its page's document is
// complete: until then nothing but the start-up picture is on screen, never
// an empty frame. Watched after every dispatch of the start-up.
TEST_F(DlgMainTest, WindowStaysHiddenUntilThePageDocumentIsComplete) {
  ASSERT_TRUE(main_->CreateMainWindow());
  int shown_before_page = 0;
  int turns = 0;
  ASSERT_TRUE(platform::ui::RunLoopForTest(
      [&] {
        ++turns;
        platform::ui::WebView* view = main_->browser().view();
        const bool loaded = view != nullptr && view->document_ready();
        if (main_->visible() && !loaded) ++shown_before_page;
        return main_->page_bound();
      },
      5000));
  EXPECT_GT(turns, 1);
  EXPECT_EQ(shown_before_page, 0);
  EXPECT_TRUE(main_->visible());
}

// The page draws only in a shown window: once it is complete the window is
// shown fully transparent and the start-up picture stays until the page
// has been drawn; then the window becomes opaque and the picture goes.
// Without a compositing manager the window is shown beyond the screen's
// edges instead, and comes to its place once drawn: an undrawn grey window
// is never seen. A page that never draws does not hide the window for ever.
TEST_F(DlgMainTest, StartUpPictureStaysUntilThePageHasBeenDrawn) {
  const struct {
    bool compositing;
    bool paints;
    int opacity_while_drawing;
    bool off_screen_while_drawing;
  } cases[] = {{true, true, 0, false}, {false, true, 255, true}, {true, false, 0, false}, {false, false, 255, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "compositing " << c.compositing << ", paints " << c.paints);
    headless::SetCompositing(c.compositing);
    headless::HoldPagePaint(true);
    EnableSplashScreen(TRUE);
    ShowSplashScreen(nullptr);
    ASSERT_NE(CSplashBitmapWnd::instance(), nullptr);
    ASSERT_TRUE(StartUntilBound());
    platform::ui::PumpPendingMessages();
    EXPECT_TRUE(main_->visible());
    EXPECT_EQ(headless::WindowOpacity(*main_), c.opacity_while_drawing);
    EXPECT_EQ(headless::WindowOffScreen(*main_), c.off_screen_while_drawing);
    EXPECT_NE(CSplashBitmapWnd::instance(), nullptr);
    if (c.paints) {
      headless::PaintPages();
      platform::ui::PumpPendingMessages();
    } else {
      Advance(kRevealAnywayDelay);
    }
    EXPECT_EQ(CSplashBitmapWnd::instance(), nullptr);
    EXPECT_TRUE(main_->visible());
    EXPECT_EQ(headless::WindowOpacity(*main_), 255);
    EXPECT_FALSE(headless::WindowOffScreen(*main_));
    main_->DestroyMainWindow();
    main_ = std::make_unique<CDlgMain>(app_, external_, editors_);
  }
}

// A main page that never completes its load (its web process stuck or
// gone) does not leave the user with nothing but the start-up picture: the
// window shows itself at the same bound as for a page that never draws,
// and a page completing after that does not hide it again.
TEST_F(DlgMainTest, AMainPageThatNeverCompletesStillShowsTheWindowAtTheBound) {
  headless::FakePage stuck;
  for (const char* name : kMainPageFunctionNames) stuck.functions.push_back(name);
  stuck.never_completes = true;
  headless::SetFakePage("NorvanePersonalFirewall.html", stuck);
  EnableSplashScreen(TRUE);
  ShowSplashScreen(nullptr);
  ASSERT_TRUE(main_->CreateMainWindow());
  ASSERT_TRUE(platform::ui::RunLoopForTest([this] { return !main_->browser().view()->url().empty(); }, 5000));
  platform::ui::PumpPendingMessages();
  EXPECT_FALSE(main_->visible());
  Advance(kRevealAnywayDelay - 1);
  EXPECT_FALSE(main_->visible());
  EXPECT_NE(CSplashBitmapWnd::instance(), nullptr);
  Advance(1);
  EXPECT_TRUE(main_->visible());
  EXPECT_EQ(CSplashBitmapWnd::instance(), nullptr);
  EXPECT_FALSE(main_->page_bound());
  // The page completes late: bound and filled, the window stays as it is.
  headless::HoldPagePaint(true);
  main_->browser().view()->DocumentLoaded(main_->browser().view()->url(),
                                          {kMainPageFunctionNames.begin(), kMainPageFunctionNames.end()});
  platform::ui::PumpPendingMessages();
  EXPECT_TRUE(main_->page_bound());
  EXPECT_TRUE(main_->visible());
  EXPECT_EQ(headless::WindowOpacity(*main_), 255);
  EXPECT_FALSE(headless::WindowOffScreen(*main_));
}

// The engine link posts these when the application engine runs out of
// memory or is of another version; each shows its error box over the main
// window with the text of its string.
TEST_F(DlgMainTest, EngineOutOfMemoryAndOtherVersionShowTheirBoxes) {
  ASSERT_TRUE(Start());
  platform::ui::PumpPendingMessages();
  const struct {
    platform::ui::MessageId message;
    const char* text;
  } cases[] = {
      {WM_ENGINE_NOMEMORY,
       "The Norvane Application Engine is out of memory.\n(The driver uses physical memory.)\n"
       "Either some driver has a memory leak or you need more RAM for your computer.\n"
       "Rebooting may aleviate the problem."},
      {WM_ENGINE_VERSION, "The Norvane Application Engine is a different version "},
  };
  for (const auto& c : cases) {
    const std::size_t boxes = headless::MessageBoxes().size();
    ASSERT_TRUE(platform::ui::PostMessage(main_->hwnd(), c.message, 0, 0));
    platform::ui::PumpPendingMessages();
    ASSERT_EQ(headless::MessageBoxes().size(), boxes + 1) << c.message;
    const headless::ShownMessageBox& box = headless::MessageBoxes().back();
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.owner, main_->hwnd());
    EXPECT_EQ(box.type & platform::ui::kMbIconError, platform::ui::kMbIconError) << c.message;
  }
}

TEST_F(DlgMainTest, AMissingPageFunctionStopsTheStartAndTheWindowStaysHidden) {
  headless::FakePage page;
  for (const char* name : kMainPageFunctionNames) page.functions.push_back(name);
  page.functions.pop_back();
  headless::SetFakePage("NorvanePersonalFirewall.html", page);
  ASSERT_TRUE(main_->CreateMainWindow());
  platform::ui::RunLoopForTest([] { return headless::MessageBoxes().size() >= 2; }, 2000);
  platform::ui::PumpPendingMessages();
  EXPECT_FALSE(main_->page_bound());
  EXPECT_FALSE(main_->visible());
  EXPECT_EQ(headless::MessageBoxes().size(), 2u);  // the agent's box and the page's failure box
}

// Alerts reported while the page is still loading reach it once it has
// loaded, in order: the summary shows the same high-priority alerts as the
// Alerts view however fast the page came.
TEST_F(DlgMainTest, AlertsReportedWhileThePageLoadsReachItOnceLoaded) {
  ASSERT_TRUE(main_->CreateMainWindow());
  // The page is asked for once the engine link's start has finished; the
  // alerts list starts reporting from then on.
  platform::ui::WebView& view = *main_->browser().view();
  ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return !view.url().empty(); }, 5000));
  ASSERT_FALSE(view.document_ready());
  std::vector<std::vector<std::string>> highlighted;
  for (int i = 1; i <= 5; ++i) {
    const std::string text = "High alert " + std::to_string(i);
    main_->HighlightAlertContent(text);
    main_->SetAlertCount(i);
    highlighted.push_back({text});
  }
  main_->SetAlertDescription("the last one");
  EXPECT_TRUE(headless::PageCalls(view).empty());
  ASSERT_TRUE(platform::ui::RunLoopForTest([this] { return main_->page_bound(); }, 5000));
  EXPECT_EQ(CallsOf("RLX_fnChangeHighlightAlertCont"), highlighted);
  const auto counts = CallsOf("RLX_fnSummaryContentAlerts");
  ASSERT_GE(counts.size(), 5u);
  EXPECT_EQ(counts[4], (std::vector<std::string>{"5"}));
  EXPECT_EQ(CallsOf("RLX_fnSetAlertLargeDescr"), (std::vector<std::vector<std::string>>{{"the last one"}}));
  // The kept calls came first; what the window sends once the page is
  // bound (the hardware text, the status) follows them.
  const auto& calls = headless::PageCalls(view);
  ASSERT_GE(calls.size(), 11u);
  EXPECT_EQ(calls[10].function, "RLX_fnSetAlertLargeDescr");
  EXPECT_FALSE(CallsOf("RLX_fnHWdataDisp").empty());
}

// Tells whether the connection table's lock is free while the page's
// application graph function runs (a failing page function reports back to
// the dialog from inside the call).
class LockProbeMain : public CDlgMain {
 public:
  LockProbeMain(CFirewallApp& app, CExternalDispatch& external) : CDlgMain(app, external), app_(app) {}
  bool probed = false;
  bool table_free = false;

 protected:
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override {
    if (header.code == platform::ui::kWvnScriptError &&
        reinterpret_cast<const platform::ui::WebViewNotify&>(header).function ==
            "RLX_fnDrawSummTrafficAppGraph") {
      probed = true;
      table_free = std::async(std::launch::async, [this] {
                     platform::CriticalSection& table = app_.ConnectionTable.Lock();
                     if (!table.TryEnter()) return false;
                     table.Leave();
                     return true;
                   }).get();
    }
    return CDlgMain::OnNotify(header);
  }

 private:
  CFirewallApp& app_;
};

TEST_F(DlgMainTest, TheApplicationGraphIsSentWithTheConnectionTableUnlocked) {
  headless::FakePage page;
  for (const char* name : kMainPageFunctionNames) page.functions.push_back(name);
  page.failing_functions = {"RLX_fnDrawSummTrafficAppGraph"};
  headless::SetFakePage("NorvanePersonalFirewall.html", page);
  auto probe = std::make_unique<LockProbeMain>(app_, external_);
  LockProbeMain* main = probe.get();
  main_ = std::move(probe);
  main_->SetProgramStarter([](const std::string&, const std::vector<std::string>&) { return 0; });
  ASSERT_TRUE(Start());
  ASSERT_TRUE(main->probed);
  EXPECT_TRUE(main->table_free);
}

TEST_F(DlgMainTest, ExactlyOneListIsVisibleForEachView) {
  ASSERT_TRUE(Start());
  for (int code = 0; code <= 6; ++code) {
    // The page sends "0" first, then the section's code.
    main_->ChangeCtrlType("0");
    main_->ChangeCtrlType(std::to_string(code));
    EXPECT_EQ(VisibleLists(), code == 0 ? 0 : 1) << code;
    if (code != 0) {
      EXPECT_TRUE(main_->ListForView(code)->visible()) << code;
    }
  }
  // Leaving the connections view clears the Activity information box.
  main_->ChangeCtrlType("1");
  main_->ChangeCtrlType("0");
  EXPECT_EQ(CallsOf("RLX_fnSetApplicationInfoCnts").back(), (std::vector<std::string>{"1", "1", ""}));
}

TEST_F(DlgMainTest, ListsKeepTheirMarginsAtAnySize) {
  ASSERT_TRUE(Start());
  main_->SetRectFromUser(platform::ui::Rect{0, 0, 1000, 700});
  const platform::ui::Rect alerts = main_->ListForView(5)->rect();
  EXPECT_EQ(alerts, (platform::ui::Rect{180, 140, 980, 590}));
  EXPECT_EQ(main_->ListForView(6)->rect(), (platform::ui::Rect{180, 140, 980, 660}));
  EXPECT_EQ(main_->min_size(), (platform::ui::Size{800, 600}));
}

TEST_F(DlgMainTest, AlertsArePolledAtOnceThenEvery15SecondsWhileShownAndEverySecondHidden) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(main_->alerts_period(), kAlertsPeriodHidden);
  main_->ChangeCtrlType("5");
  EXPECT_EQ(main_->alerts_period(), kAlertsPeriodAtOnce);
  Advance(2);
  EXPECT_EQ(main_->alerts_period(), kAlertsPeriodVisible);
  Advance(15000);
  EXPECT_EQ(main_->alerts_period(), kAlertsPeriodVisible);
  main_->ChangeCtrlType("0");
  EXPECT_EQ(main_->alerts_period(), kAlertsPeriodHidden);
  Advance(1000);
  EXPECT_EQ(main_->alerts_period(), kAlertsPeriodHidden);
}

TEST_F(DlgMainTest, NewsProgramStartsTenMillisecondsAfterTheLoadThenHourly) {
  news_start_result_ = -1;  // missing: a log line, never a box
  ASSERT_TRUE(Start());
  const std::size_t boxes = headless::MessageBoxes().size();
  Advance(9);
  EXPECT_TRUE(started_.empty());
  Advance(1);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(started_[0], CDlgMain::NewsProgramPath());
  // The installed rlxnews.exe in the program folder, not a file beside the
  // running program.
  EXPECT_EQ(started_[0],
            (prefix_.drive_c() / "Program Files/Norvane/Vudizevi Zadozazo/rlxnews.exe").string());
  // Also while the window is hidden.
  main_->Show(false);
  Advance(kNewsPeriod - 1);
  EXPECT_EQ(started_.size(), 1u);
  Advance(1);
  EXPECT_EQ(started_.size(), 2u);
  EXPECT_EQ(headless::MessageBoxes().size(), boxes);
}

TEST_F(DlgMainTest, TrayIconIsRetriedEvery100MsUntilTheDesktopHasANotificationArea) {
  headless::SetNotificationArea(false);
  ASSERT_TRUE(Start());
  Advance(100);
  Advance(100);
  EXPECT_FALSE(main_->tray().shown());
  headless::SetNotificationArea(true);
  Advance(100);
  ASSERT_TRUE(main_->tray().shown());
  EXPECT_EQ(main_->tray().icon().tip(), "Norvane Vudizevi Zadozazo running...");
  // A double click shows a hidden window.
  main_->Show(false);
  main_->tray().icon().UserDoubleClick();
  platform::ui::PumpPendingMessages();
  EXPECT_TRUE(main_->visible());
}

// The tray menu's check follows Operating, and its level commands write
// both modes and move the slider.
TEST_F(DlgMainTest, TrayMenuChecksTheLevelAndChangesIt) {
  ASSERT_TRUE(Start());
  Advance(100);
  ASSERT_TRUE(main_->tray().shown());
  struct Case {
    int command;
    std::int32_t operating;
    std::uint32_t net_mode;
    const char* slider;
    int checked;
  };
  const Case cases[] = {{ID_SECURITY_LOW, 1, 2, "2", ID_SECURITY_LOW},
                        {ID_SECURITY_HIGH, 2, 1, "0", ID_SECURITY_HIGH},
                        {ID_SECURITY_CUSTOM, 0, 4, "1", ID_SECURITY_CUSTOM}};
  for (const Case& c : cases) {
    headless::QueueMenuChoice(c.command);
    main_->tray().icon().UserRightButtonUp();
    platform::ui::PumpPendingMessages();
    EXPECT_EQ(app_.Operating, c.operating);
    EXPECT_EQ(StoredDword(kAppCtrlKey, "Operating"), static_cast<std::uint32_t>(c.operating));
    EXPECT_EQ(StoredDword(kNetCtrlKey, "Mode"), c.net_mode);
    EXPECT_EQ(CallsOf("RLX_fnInitializeFirewallStatus").back(), (std::vector<std::string>{c.slider}));
    // The next right click shows the new level checked.
    main_->tray().icon().UserRightButtonUp();
    platform::ui::PumpPendingMessages();
    const auto& menu = headless::ShownMenus().back();
    ASSERT_FALSE(menu.items.empty());
    const auto& levels = menu.items[0].popup->items();
    for (const auto& item : levels) EXPECT_EQ(item.checked, item.id == c.checked) << item.text;
    EXPECT_TRUE(menu.items[3].is_default);
  }
}

TEST_F(DlgMainTest, ModeButtonsChangeOnlyOperating) {
  ASSERT_TRUE(Start());
  platform::ui::SendMessage(main_->hwnd(), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(ID_BLOCK_ALL, 0));
  EXPECT_EQ(app_.Operating, 2);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "Operating"), 2u);
  EXPECT_EQ(StoredDword(kNetCtrlKey, "Mode"), 4u);
  EXPECT_EQ(main_->status_text(), platform::res::LoadString(57687));  // the missing agent wins
  // The button of the mode is held down, the other two released.
  for (const auto& [id, pressed] :
       {std::pair{IDC_BUTTON_ACTIVE, 0}, {IDC_BUTTON_INACTIVE, 0}, {IDC_BUTTON_BLOCK_ALL, 1}}) {
    EXPECT_EQ(main_->Item<platform::ui::Button>(id)->check(), pressed) << id;
  }
  // A click on a hidden button changes the mode as its command does.
  main_->Item<platform::ui::Button>(IDC_BUTTON_ACTIVE)->UserClick();
  platform::ui::PumpPendingMessages();
  EXPECT_EQ(app_.Operating, 0);
}

// The command runs the sheet given by the editors layer with the two values
// the host-name refresh reads set for as long as it is open.
TEST_F(DlgMainTest, SettingsRunsTheSheetWithTheRefreshHeldOff) {
  int runs = 0;
  const std::uint32_t count_before = SettingsEditCount;
  CEditorSet editors;
  editors.settings = [&](platform::ui::Window* owner, CExternalDispatch& external) {
    ++runs;
    EXPECT_EQ(owner, main_.get());
    EXPECT_EQ(&external, &external_);
    EXPECT_TRUE(SettingsSheetOpen);
    EXPECT_EQ(SettingsEditCount, count_before + 1);
  };
  main_ = std::make_unique<CDlgMain>(app_, external_, std::move(editors));
  ASSERT_TRUE(Start());
  platform::ui::SendMessage(main_->hwnd(), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(ID_SETTINGS, 0));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(SettingsSheetOpen);
  EXPECT_EQ(SettingsEditCount, count_before + 2);
}

TEST_F(DlgMainTest, ExitDeclinedChangesNothing) {
  ASSERT_TRUE(Start());
  app_.Operating = 2;
  rlx_test::StoreDword(kAppCtrlKey, "Operating", 2);
  headless::QueueMessageBoxAnswer(platform::ui::kIdNo);
  main_->OnAppExit();
  EXPECT_FALSE(platform::ui::QuitRequested());
  EXPECT_EQ(StoredDword(kAppCtrlKey, "Operating"), 2u);
  EXPECT_EQ(StoredDword(kNetCtrlKey, "Mode"), 4u);
}

TEST_F(DlgMainTest, ExitKeepsTheStoredModes) {
  ASSERT_TRUE(Start());
  main_->fnSetFirewallStatus("1");  // closed
  Advance(100);
  ASSERT_TRUE(main_->tray().shown());
  headless::QueueMessageBoxAnswer(platform::ui::kIdYes);
  main_->OnAppExit();
  EXPECT_TRUE(platform::ui::QuitRequested());
  EXPECT_EQ(app_.Operating, 2);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "Operating"), 2u);
  EXPECT_EQ(StoredDword(kNetCtrlKey, "Mode"), 1u);
  EXPECT_FALSE(main_->tray().shown());
}

// A stop signal (kill, Ctrl+C, end of session) runs Exit without its
// question; Exit chosen afterwards asks nothing and does nothing more.
TEST_F(DlgMainTest, AStopSignalExitsWithoutAskingAndOnlyOnce) {
  ASSERT_TRUE(Start());
  main_->fnSetFirewallStatus("1");  // closed
  Advance(100);
  ASSERT_TRUE(main_->tray().shown());
  const std::size_t boxes = headless::MessageBoxes().size();
  platform::ui::PostMessage(main_->hwnd(), WM_RLX_ENDSESSION);
  platform::ui::PumpPendingMessages();
  EXPECT_TRUE(platform::ui::QuitRequested());
  EXPECT_EQ(headless::MessageBoxes().size(), boxes);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "Operating"), 2u);
  EXPECT_EQ(StoredDword(kNetCtrlKey, "Mode"), 1u);
  EXPECT_FALSE(main_->tray().shown());
  main_->OnAppExit();
  EXPECT_EQ(headless::MessageBoxes().size(), boxes);
}

// A stop signal while the engine link is still starting waits for the
// start; then the console ends at once, without the start-up report's box
// (here: the agent is missing).
TEST_F(DlgMainTest, AStopSignalDuringTheEngineStartExitsWhenTheStartHasFinished) {
  ASSERT_TRUE(main_->CreateMainWindow());
  // The link's result reaches the window only through its queue: the
  // window has not heard of it yet.
  ASSERT_FALSE(main_->initialised());
  platform::ui::SendMessage(main_->hwnd(), WM_RLX_ENDSESSION);
  EXPECT_FALSE(platform::ui::QuitRequested());
  platform::ui::RunLoopForTest([this] { return main_->initialised(); }, 5000);
  EXPECT_TRUE(main_->initialised());
  EXPECT_TRUE(platform::ui::QuitRequested());
  // The loop ends as the console's does; what is still queued may run in a
  // later nested loop (a box of the shutdown) and must show nothing.
  platform::ui::RunMessageLoop();
  platform::ui::PumpPendingMessages();
  EXPECT_TRUE(headless::MessageBoxes().empty());
  EXPECT_EQ(StoredDword(kAppCtrlKey, "Operating"), 0u);
}

// Without a notification area a hidden window could not be brought back:
// closing minimises it instead, and the log says so once.
TEST_F(DlgMainTest, WithoutANotificationAreaClosingMinimisesAndSaysSoOnce) {
  headless::SetNotificationArea(false);
  ASSERT_TRUE(Start());
  Advance(100);
  ASSERT_FALSE(main_->tray().shown());
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) {
    platform::ui::PostMessage(main_->hwnd(), platform::ui::kWmClose);
    platform::ui::PumpPendingMessages();
    EXPECT_TRUE(main_->visible()) << i;
    EXPECT_TRUE(main_->minimized()) << i;
    platform::ui::PostMessage(main_->hwnd(), WM_RLX_SHOWAPP);
    platform::ui::PumpPendingMessages();
    EXPECT_FALSE(main_->minimized()) << i;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string said = "no notification area";
  ASSERT_NE(log.find(said), std::string::npos) << log;
  EXPECT_EQ(log.find(said, log.find(said) + 1), std::string::npos) << log;
  // Once the icon is there, closing hides again.
  headless::SetNotificationArea(true);
  Advance(100);
  ASSERT_TRUE(main_->tray().shown());
  platform::ui::PostMessage(main_->hwnd(), platform::ui::kWmClose);
  platform::ui::PumpPendingMessages();
  EXPECT_FALSE(main_->visible());
}

TEST_F(DlgMainTest, EnterEscAndTheCloseBoxOnlyHide) {
  ASSERT_TRUE(Start());
  // The tray icon, which brings a hidden window back, is there.
  Advance(100);
  ASSERT_TRUE(main_->tray().shown());
  EXPECT_TRUE(headless::PressKey(*main_, platform::ui::kVkEscape, true));
  EXPECT_TRUE(main_->visible());
  headless::PressKey(*main_, platform::ui::kVkReturn, false);
  EXPECT_TRUE(main_->visible());
  platform::ui::PostMessage(main_->hwnd(), platform::ui::kWmClose);
  platform::ui::PumpPendingMessages();
  EXPECT_FALSE(main_->visible());
  EXPECT_TRUE(main_->exists());
  platform::ui::PostMessage(main_->hwnd(), WM_RLX_SHOWAPP);
  platform::ui::PumpPendingMessages();
  EXPECT_TRUE(main_->visible());
}

TEST_F(DlgMainTest, F1AsksThePageAndTheSectionPicksTheTopic) {
  ASSERT_TRUE(Start());
  headless::PressKey(*main_, platform::ui::kVkF1, true);
  EXPECT_EQ(CallsOf("RLX_CallHelpSection").size(), 1u);
  struct Case {
    const char* section;
    const char* subsection;
    const char* page;
  };
  const Case cases[] = {
      {"0", "7", "help/Firewall Basics.html"},
      {"2", "3", "help/Alerts.html"},
      {"3", "2", "help/Application  Control  Rule  Attributes.html"},
      {"3", "4", "help/Advanced Configuration  settings.html"},
      {"3", "9", "help/Firewall Basics.html"},  // no such subsection: no topic page
      {"4", "", "help/About.html"},
  };
  for (const Case& c : cases) {
    main_->fnF1Pressed(c.section, c.subsection);
    EXPECT_EQ(main_->help().page(), c.page) << c.section << "/" << c.subsection;
    EXPECT_TRUE(main_->help().visible());
  }
  const std::size_t boxes = headless::MessageBoxes().size();
  main_->fnF1Pressed("9", "0");
  ASSERT_EQ(headless::MessageBoxes().size(), boxes + 1);
  EXPECT_EQ(headless::MessageBoxes().back().text, "Wrong values passed to help function!");
  EXPECT_EQ(main_->help().page(), "help/Firewall Basics.html");
}

// Esc in the help page hides the window like its close box; the next
// topic shows it again.
TEST_F(DlgMainTest, EscHidesTheHelpWindow) {
  ASSERT_TRUE(Start());
  main_->fnF1Pressed("2", "3");
  ASSERT_TRUE(main_->help().visible());
  EXPECT_TRUE(headless::PressKey(main_->help(), platform::ui::kVkEscape, true));
  EXPECT_FALSE(main_->help().visible());
  EXPECT_TRUE(main_->help().exists());
  main_->fnF1Pressed("0", "7");
  EXPECT_TRUE(main_->help().visible());
  EXPECT_EQ(main_->help().page(), "help/Firewall Basics.html");
}

TEST_F(DlgMainTest, SettingsPanelValuesOutsideTheirLimitsAreNotStored) {
  ASSERT_TRUE(Start());
  const std::string good = "60|20|50|20|50|20|50|5|120|1|1|30|90|0|1|1";
  const char* const bad[] = {
      "70000|20|50|20|50|20|50|5|120|1|1|30|90|0|1|1",  // a threshold beyond 16 bits
      "60|20|50|20|50|20|50|5|120|1|1|0|90|0|1|1",      // MaxNum 0
      "60|20|50|20|50|20|50|5|120|1|1|30|90000|0|1|1",  // MaxWait beyond a day
      "60|20|-5|20|50|20|50|5|120|1|1|30|90|0|1|1",     // not a number
      "60|20|50|20|50|20|50|5|120|2|1|30|90|0|1|1",     // a switch that is not 0 or 1
      "60|20|50",                                       // too few fields
  };
  for (const char* fields : bad) {
    const std::size_t boxes = headless::MessageBoxes().size();
    main_->fnCfgMiscPassValues("1", fields);
    EXPECT_EQ(headless::MessageBoxes().size(), boxes + 1) << fields;
    EXPECT_EQ(StoredDword(kNetCtrlKey, "ThSyn"), 0xFFFFu) << fields;
  }
  main_->fnCfgMiscPassValues("1", good);
  EXPECT_EQ(StoredDword(kNetCtrlKey, "ThSyn"), 60u);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "MaxNum"), 30u);
  // The network engine's mode is written back as it was.
  EXPECT_EQ(StoredDword(kNetCtrlKey, "Mode"), 4u);
}

// The Advanced panel and the Settings sheet's Prompts page store some of
// the same values. The panel is filled again when the sheet closes (and
// when a learning run ends), and its Apply stores only the fields the user
// changed there, so neither editor undoes the other.
TEST_F(DlgMainTest, AdvancedPanelShowsWhatTheSheetStoredAndAppliesOnlyItsOwnChanges) {
  CEditorSet editors;
  editors.settings = [](platform::ui::Window*, CExternalDispatch&) {
    rlx_test::StoreDword(kAppCtrlKey, "MaxNum", 25);  // the Prompts page's Apply
  };
  editors.learn = [](CLearnHost&, LearnFlow, const std::string&) {
    rlx_test::StoreDword(kAppCtrlKey, "MaxNum", 40);  // the learning wizard's prompt values
  };
  main_ = std::make_unique<CDlgMain>(app_, external_, std::move(editors));
  ASSERT_TRUE(Start());
  EXPECT_EQ(CallsOf("RLX_fnCfgMiscSetInitialValues").back(),
            (std::vector<std::string>{"50|20|50|20|50|20|50|5|120|1|0|20|120|0|1|1"}));
  platform::ui::SendMessage(main_->hwnd(), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(ID_SETTINGS, 0));
  EXPECT_EQ(CallsOf("RLX_fnCfgMiscSetInitialValues").back(),
            (std::vector<std::string>{"50|20|50|20|50|20|50|5|120|1|0|25|120|0|1|1"}));

  // Stored behind the panel's back: a number, one prompt switch and the
  // time to pause a program, which the panel does not show.
  rlx_test::StoreDword(kAppCtrlKey, "MaxNum", 30);
  rlx_test::StoreDword(kAppCtrlKey, "TcpIn", 0);
  rlx_test::StoreDword(kAppCtrlKey, "MaxAppWait", 77);
  main_->fnCfgMiscPassValues("1", "60|20|50|20|50|20|50|5|120|1|1|25|120|0|1|1");
  EXPECT_EQ(StoredDword(kNetCtrlKey, "ThSyn"), 60u);
  EXPECT_EQ(StoredDword(kNetCtrlKey, "Options"), 6u);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "MaxNum"), 30u);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "TcpIn"), 0u);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "TcpOut"), 1u);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "MaxAppWait"), 77u);
  // The panel shows what is stored now.
  EXPECT_EQ(CallsOf("RLX_fnCfgMiscSetInitialValues").back(),
            (std::vector<std::string>{"60|20|50|20|50|20|50|5|120|1|1|30|120|0|1|0"}));
  // A field the user changes is stored, MaxAppWait following MaxWait.
  main_->fnCfgMiscPassValues("1", "60|20|50|20|50|20|50|5|120|1|1|30|100|0|1|0");
  EXPECT_EQ(StoredDword(kAppCtrlKey, "MaxWait"), 100u);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "MaxAppWait"), 200u);
  EXPECT_EQ(StoredDword(kAppCtrlKey, "TcpOut"), 1u);
  // So does a run of the learning wizard.
  main_->fnRunWizard("1");
  EXPECT_EQ(CallsOf("RLX_fnCfgMiscSetInitialValues").back(),
            (std::vector<std::string>{"60|20|50|20|50|20|50|5|120|1|1|40|100|0|1|0"}));
}

TEST_F(DlgMainTest, LearningCommandsReachTheLearnFlows) {
  std::vector<std::string> runs;
  CEditorSet editors;
  editors.learn = [&](CLearnHost& host, LearnFlow flow, const std::string& category) {
    EXPECT_EQ(&host, static_cast<CLearnHost*>(main_.get()));
    runs.push_back(std::to_string(static_cast<int>(flow)) + ":" + category);
  };
  main_ = std::make_unique<CDlgMain>(app_, external_, editors);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(runs.empty());  // the engines are missing: no run continues
  for (const char* category : {"1", "2", "3", "7", "9", "8"}) main_->fnRunWizard(category);
  const std::pair<int, std::int32_t> commands[] = {
      {ID_LEARN_APPLICATION, 0}, {ID_LEARN_BOOT, 0},   {ID_CONTINUE_LEARNING, 0}, {ID_CONTINUE_LEARNING, 2},
      {ID_CONTINUE_LEARNING, 3}, {ID_LEARN_PRESET, 0}, {ID_FIRST_RUN, 0}};
  for (const auto& [id, state] : commands) {
    app_.Mode = state;
    platform::ui::SendMessage(main_->hwnd(), platform::ui::kWmCommand, platform::ui::MakeWParam(id, 0));
  }
  const auto k = [](LearnFlow flow, const char* category = "") {
    return std::to_string(static_cast<int>(flow)) + ":" + category;
  };
  EXPECT_EQ(runs,
            (std::vector<std::string>{k(LearnFlow::kCategoryWizard, "1"), k(LearnFlow::kLearnBootMode),
                                      k(LearnFlow::kCategoryWizard, "3"), k(LearnFlow::kCategoryWizard, "7"),
                                      k(LearnFlow::kCategoryWizard, "9"), k(LearnFlow::kPresetWizard),
                                      k(LearnFlow::kLearnApplication), k(LearnFlow::kLearnBootMode),
                                      k(LearnFlow::kContinueBootLearning), k(LearnFlow::kContinueLearning),
                                      k(LearnFlow::kPresetWizard), k(LearnFlow::kFirstRunWizard)}));
}

TEST_F(DlgMainTest, MenuBarEnablesContinueLearningInLearningStatesTwoAndThree) {
  ASSERT_TRUE(Start());
  for (std::int32_t state : {0, 2, 3, 4}) {
    app_.Mode = state;
    main_->OpenMenuBarItem(2);
    const auto& items = headless::ShownMenus().back().items;
    const auto it = std::find_if(items.begin(), items.end(), [](const platform::ui::MenuItem& item) {
      return item.id == ID_CONTINUE_LEARNING;
    });
    ASSERT_NE(it, items.end());
    EXPECT_EQ(it->enabled, state == 2 || state == 3) << state;
  }
  // A chosen item reaches the window as its command.
  headless::QueueMenuChoice(ID_APP_EXIT);
  headless::QueueMessageBoxAnswer(platform::ui::kIdNo);
  const std::size_t boxes = headless::MessageBoxes().size();
  EXPECT_EQ(main_->OpenMenuBarItem(0), ID_APP_EXIT);
  EXPECT_EQ(headless::MessageBoxes().size(), boxes + 1);
}

}  // namespace

namespace {

// fnCfgAddNew "3", "4" and "5" open the editors layer's dialogs that the
// set hands over, over the main window; without them they do nothing.
TEST_F(DlgMainTest, AddNewOpensTheProgramAndZoneDialogsOfTheEditorSet) {
  std::vector<std::string> opened;
  CEditorSet set;
  set.add_program = [&](bool allowed, platform::ui::Window* owner) {
    opened.push_back(allowed ? "allowed" : "banned");
    EXPECT_EQ(owner, main_.get());
  };
  set.add_zone = [&](platform::ui::Window* owner) {
    opened.push_back("zone");
    EXPECT_EQ(owner, main_.get());
  };
  main_ = std::make_unique<CDlgMain>(app_, external_, set);
  for (const char* code : {"3", "4", "5", "6", ""}) main_->fnCfgAddNew(code);
  EXPECT_EQ(opened, (std::vector<std::string>{"allowed", "banned", "zone"}));

  main_ = std::make_unique<CDlgMain>(app_, external_);
  for (const char* code : {"3", "4", "5"}) main_->fnCfgAddNew(code);
  EXPECT_TRUE(headless::MessageBoxes().empty());
}

}  // namespace
