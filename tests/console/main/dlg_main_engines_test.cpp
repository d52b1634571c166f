// The main window against the stand-in engines running in this process:
// what each mode change tells which engine, connection monitoring following
// the connections view, the restart-required start, the start at log-on
// ("sysrestart"), and Exit leaving both engines open while the stored
// modes stay.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "console/app/firewall_app.h"
#include "console/app/splash_window.h"
#include "console/main/main_ids.h"
#include "console/prompt/dlg_app_prompt.h"
#include "core/wire/agent_records.h"
#include "platform/io/pipe_server.h"
#include "platform/io/unix_socket.h"
#include "tests/console/main/main_test_fixture.h"
#include "tests/support/stand_in_engines.h"

namespace {

namespace headless = platform::ui::headless;
using rlx_test::StoreDword;
using rlx_test::StoredDword;

std::vector<std::string> Lines(const std::string& answer) {
  std::vector<std::string> lines;
  std::istringstream in(answer);
  for (std::string line; std::getline(in, line);) {
    if (line != "ok") lines.push_back(line);
  }
  return lines;
}

class DlgMainEnginesTest : public rlx_test::MainDialogFixture {
 protected:
  sim::Engines& engines() { return stand_in_.engines(); }
  // The commands the application engine received since the last call.
  std::vector<std::string> TakeCommands() {
    const std::vector<std::string> commands = Lines(engines().Execute("commands"));
    engines().Execute("clear");
    return commands;
  }
  // Waits (bounded by dispatches, not by time) until the application engine
  // has received `line`.
  bool Received(const std::string& line) {
    return platform::ui::RunLoopForTest(
        [&] {
          const auto commands = Lines(engines().Execute("commands"));
          return std::find(commands.begin(), commands.end(), line) != commands.end();
        },
        20000);
  }
  // The NetCtrl Mode that the network engine read at its last reload.
  std::string ModeAtLastReload() {
    for (const std::string& line : Lines(engines().Execute("netconfig"))) {
      if (line.starts_with("Mode=")) return line.substr(5);
    }
    return "";
  }
  int Reloads() {
    const std::string status = engines().Execute("status");
    const std::size_t at = status.find("reloads=");
    return at == std::string::npos ? -1 : std::stoi(status.substr(at + 8));
  }

  rlx_test::ScopedStandInEngines stand_in_;
};

TEST_F(DlgMainEnginesTest, ConnectedStartShowsNoBoxAndTellsTheEngines) {
  ASSERT_TRUE(Start());
  platform::ui::PumpPendingMessages();
  EXPECT_EQ(main_->connect_result(), kEngineConnected);
  EXPECT_TRUE(headless::MessageBoxes().empty());
  EXPECT_TRUE(main_->visible());
  EXPECT_EQ(main_->status_text(), platform::res::LoadString(57738));
  EXPECT_TRUE(Received("settings lists=0"));
  EXPECT_GE(Reloads(), 1);
  // A fast start opens no splash dialog, also once its moment has passed.
  Advance(kSlowStartDelay);
  EXPECT_FALSE(main_->splash_dialog().exists());
  EXPECT_FALSE(main_->splash_ready());
}

TEST_F(DlgMainEnginesTest, RestartRequiredShowsItsBoxAndEnds) {
  app_.Mode = 1;
  ASSERT_TRUE(main_->CreateMainWindow());
  platform::ui::RunLoopForTest([] { return platform::ui::QuitRequested(); }, 5000);
  EXPECT_TRUE(platform::ui::QuitRequested());
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless::MessageBoxes()[0].text,
            "Please restart the computer before using Norvane Vudizevi Zadozazo.");
}

// The real main window for the application object's whole life, with a
// step run inside the console's message loop once the window exists.
class ScriptedMainWindow : public CMainWindow {
 public:
  ScriptedMainWindow(CFirewallApp& app, CExternalDispatch& external, std::function<void(CDlgMain&)> script,
                     bool* splash_at_creation, int* programs_started)
      : main_(app, external),
        script_(std::move(script)),
        splash_at_creation_(splash_at_creation),
        programs_started_(programs_started) {
    main_.SetProgramStarter([this](const std::string&, const std::vector<std::string>&) {
      ++*programs_started_;
      return 0;
    });
  }
  bool CreateMainWindow() override {
    *splash_at_creation_ = CSplashBitmapWnd::instance() != nullptr;
    if (!main_.CreateMainWindow()) return false;
    platform::ui::PostTask(main_.hwnd(), [this] { script_(main_); });
    return true;
  }
  platform::ui::Hwnd MainWindowHandle() const override { return main_.MainWindowHandle(); }
  void DestroyMainWindow() override { main_.DestroyMainWindow(); }

 private:
  CDlgMain main_;
  std::function<void(CDlgMain&)> script_;
  bool* splash_at_creation_;
  int* programs_started_;
};

// Started at log-on with "sysrestart" (in any case) the console shows no
// splash window and shows its main window only when ShowWindow says so;
// hidden, it still finishes its start-up: the notification-area icon is in
// place (its double click shows the window) and the news program starts.
TEST_F(DlgMainEnginesTest, AStartAtLogOnShowsNoSplashAndTheWindowOnlyWithShowWindow) {
  const struct {
    const char* command_line;
    std::uint32_t show_window;
    bool splash;
    bool shown;
  } cases[] = {
      {"sysrestart", 0, false, false},
      {"SysRestart", 1, false, true},
      {"", 0, true, true},
  };
  EnableSplashScreen(TRUE);
  for (const auto& c : cases) {
    const std::string what = std::string("\"") + c.command_line + "\" ShowWindow " + std::to_string(c.show_window);
    StoreDword(kAppCtrlKey, "ShowWindow", c.show_window);
    bool splash = false;
    int programs_started = 0;
    bool bound = false;
    bool shown = true;
    bool tray = false;
    bool shown_by_tray = false;
    CFirewallApp app;
    app.InitInstance(c.command_line, [&](CFirewallApp& owner, CExternalDispatch& external) {
      return std::make_unique<ScriptedMainWindow>(
          owner, external,
          [&](CDlgMain& main) {
            bound = platform::ui::RunLoopForTest([&main] { return main.page_bound(); }, 20000);
            platform::ui::PumpPendingMessages();
            shown = main.visible();
            clock_.Advance(100);  // the icon's first try, the news program's delay
            platform::ui::PumpPendingMessages();
            tray = main.tray().shown();
            if (tray && !shown) {
              main.tray().icon().UserDoubleClick();
              platform::ui::PumpPendingMessages();
              shown_by_tray = main.visible();
            }
            platform::ui::PostQuitMessage(0);
          },
          &splash, &programs_started);
    });
    EXPECT_TRUE(bound) << what;
    EXPECT_EQ(splash, c.splash) << what;
    EXPECT_EQ(shown, c.shown) << what;
    EXPECT_TRUE(tray) << what;
    if (!c.shown) {
      EXPECT_TRUE(shown_by_tray) << what;
    }
    EXPECT_EQ(programs_started, 1) << what;
    EXPECT_EQ(CSplashBitmapWnd::instance(), nullptr) << what;
  }
  EnableSplashScreen(FALSE);
  EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(DlgMainEnginesTest, ConnectionMonitoringFollowsTheConnectionsView) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Received("settings lists=0"));
  TakeCommands();
  main_->ChangeCtrlType("0");
  main_->ChangeCtrlType("1");
  EXPECT_TRUE(Received("monitoring on=1"));
  main_->ChangeCtrlType("0");
  main_->ChangeCtrlType("5");
  EXPECT_TRUE(Received("monitoring on=0"));
}

TEST_F(DlgMainEnginesTest, SliderTellsTheNetworkEngineAlwaysAndTheApplicationEngineOnChange) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Received("settings lists=0"));
  TakeCommands();
  const int reloads = Reloads();
  main_->fnSetFirewallStatus("3");  // Low: open
  EXPECT_EQ(Reloads(), reloads + 1);
  EXPECT_EQ(ModeAtLastReload(), "2");
  EXPECT_EQ(StoredDword(kAppCtrlKey, "Operating"), 1u);
  EXPECT_TRUE(Received("settings lists=0"));
  TakeCommands();
  // High twice: the second time only the network engine hears of it.
  main_->fnSetFirewallStatus("1");
  EXPECT_TRUE(Received("settings lists=0"));
  TakeCommands();
  main_->fnSetFirewallStatus("1");
  EXPECT_EQ(Reloads(), reloads + 3);
  EXPECT_EQ(ModeAtLastReload(), "1");
  ASSERT_TRUE(EngineWriterRunning());
  EXPECT_TRUE(WaitForSettingsSent(1000));
  EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(DlgMainEnginesTest, ExitLeavesBothEnginesOpenAndKeepsTheStoredModes) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Received("settings lists=0"));
  TakeCommands();
  main_->fnSetFirewallStatus("1");  // closed
  ASSERT_TRUE(Received("settings lists=0"));
  TakeCommands();
  // A slow engine: it reads the configuration for "settings changed" only
  // once the console waits for it to be taken (the 3 s bound of Exit), and
  // records what it read.
  std::mutex lock;
  std::vector<std::uint32_t> operating_read;
  const std::uint64_t exit_wait_deadline = clock_.TickMs() + 3000;
  engines().app().SetCommandObserver([&](const EngineCommand& command) {
    if (command.Type() != static_cast<std::uint8_t>(EngineCommandType::SettingsChanged)) return;
    clock_.AwaitWaiter(exit_wait_deadline);
    std::lock_guard guard(lock);
    operating_read.push_back(StoredDword(kAppCtrlKey, "Operating"));
  });
  headless::QueueMessageBoxAnswer(platform::ui::kIdYes);
  main_->OnAppExit();
  engines().app().SetCommandObserver(nullptr);
  // The engine took "settings changed" while the open mode was stored,
  // before Exit put the stored mode back.
  EXPECT_EQ(TakeCommands(), (std::vector<std::string>{"settings lists=0"}));
  EXPECT_EQ(operating_read, (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(ModeAtLastReload(), "2");
  EXPECT_EQ(StoredDword(kAppCtrlKey, "Operating"), 2u);
  EXPECT_EQ(StoredDword(kNetCtrlKey, "Mode"), 1u);
  EXPECT_EQ(app_.Operating, 2);
  EXPECT_TRUE(platform::ui::QuitRequested());
}

TEST_F(DlgMainEnginesTest, ARequestReachesThePromptAndItsMoreInformationClosesFromThePage) {
  headless::SetFakePage("AppPrompt.html", {{"RLX_fnSetInitialValues", "RLX_fnSetRequestDetails"}, {}});
  headless::SetFakePage("AppInfo.html",
                        {{"RLX_fnSetApplicationInfoCnts_window", "RLX_fnSetProgramIcon"}, {}});
  ASSERT_TRUE(Start());
  std::filesystem::create_directories(stand_in_.prefix().drive_c() / "App");
  std::ofstream(stand_in_.prefix().drive_c() / "App" / "app.exe") << "app";
  engines().agent().AddProcess(501, "C:\\App\\app.exe", "C:\\Windows\\explorer.exe", 1);
  engines().app().Inject({EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 443, 501, 1,
                                               0x5DB8D822, 7, 1007, 0x0001)});
  ASSERT_TRUE(platform::ui::RunLoopForTest([&] { return main_->prompt() && main_->prompt()->visible(); }, 20000));
  EXPECT_EQ(main_->prompt()->current_index(), 0);
  // The prompt's More Information (the page's "More Info...") is closed by
  // the main page's method with call type "1"; another call type leaves it.
  CDlgAppPrompt& prompt = *main_->prompt();
  bool open_after_other_caller = false;
  std::vector<std::string> info_args;
  headless::PageCallsExternal(*prompt.browser().view(), "fnPromptPortIPOptionsAllowDenySelection",
                              {headless::Str("4"), headless::Str("2")});
  platform::ui::PostTask(prompt.hwnd(), [&] {
    CDlgAppInfo& info = prompt.more_info();
    platform::ui::RunLoopUntil([&] {
      if (info.browser().view() == nullptr) return false;
      for (const auto& call : headless::PageCalls(*info.browser().view())) {
        if (call.function == "RLX_fnSetApplicationInfoCnts_window") info_args = call.args;
      }
      return !info_args.empty();
    });
    main_->fnMoreinfoOK("3");
    platform::ui::PumpPendingMessages();
    open_after_other_caller = info.exists();
    main_->fnMoreinfoOK("1");
  });
  platform::ui::PumpPendingMessages();
  EXPECT_TRUE(open_after_other_caller);
  EXPECT_FALSE(prompt.more_info().exists());
  // The application object's lookup answered for the program: neither the
  // database nor a version resource knows it.
  EXPECT_EQ(info_args, (std::vector<std::string>{"1", "C:\\Windows\\explorer.exe^File description not available!"}));
  EXPECT_TRUE(prompt.visible());
}

// The engines without the stand-in's agent: the test's own agent holds its
// answer to the version question until the test lets it go.
class DlgMainSlowAgentTest : public rlx_test::MainDialogFixture {
 protected:
  static sim::EnginesOptions WithoutAgent() {
    sim::EnginesOptions options;
    options.agent = false;
    return options;
  }
  void TearDown() override {
    Release();
    agent_.Stop();
    rlx_test::MainDialogFixture::TearDown();
  }
  void Release() {
    if (!released_.exchange(true)) release_.set_value();
  }

  rlx_test::ScopedStandInEngines stand_in_{WithoutAgent()};
  platform::PipeServer agent_;
  std::promise<void> release_;
  std::atomic<bool> released_{false};
};

TEST_F(DlgMainSlowAgentTest, TheWindowAnswersWhileTheAgentIsAwaited) {
  std::shared_future<void> released = release_.get_future().share();
  // A bound in real time only so that a console that waits on its UI
  // thread fails here instead of hanging.
  ASSERT_EQ(agent_.Start(kAgentPipeName,
                         [released](std::span<const std::uint8_t>) {
                           released.wait_for(std::chrono::seconds(20));
                           return std::vector<std::uint8_t>{1, 2, 3};  // no version an agent gives
                         }),
            platform::kSuccess);
  EnableSplashScreen(TRUE);
  ShowSplashScreen(nullptr);
  ASSERT_NE(CSplashBitmapWnd::instance(), nullptr);
  ASSERT_TRUE(main_->CreateMainWindow());
  EXPECT_FALSE(main_->initialised());
  // The loop runs meanwhile: posted work is served and the splash shows the
  // link's progress.
  bool served = false;
  platform::ui::PostTask(main_->hwnd(), [&served] { served = true; });
  EXPECT_TRUE(platform::ui::RunLoopForTest([&served] { return served; }, 100));
  EXPECT_TRUE(platform::ui::RunLoopForTest(
      [] { return CSplashBitmapWnd::instance()->status_text() == "Connecting to service..."; }, 100));
  EXPECT_FALSE(main_->initialised());
  Release();
  ASSERT_TRUE(platform::ui::RunLoopForTest([this] { return main_->page_bound(); }, 20000));
  platform::ui::PumpPendingMessages();
  EXPECT_EQ(main_->connect_result(), kEngineAgentVersion);
  ASSERT_EQ(headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(headless::MessageBoxes()[0].text, platform::res::LoadString(57780));
  EXPECT_EQ(CSplashBitmapWnd::instance(), nullptr);  // hidden once the page is in
  EnableSplashScreen(FALSE);
}

// The stand-in's agent starts 5 s late: the link's first attempt fails and
// it pauses 10 s. 2 s in, the splash dialog opens over the splash window
// with the last status the link posted, takes the later ones, animates,
// and goes at the page's first load, when the main window shows.
//
// A clock whose Sleep waits for the test to move time, as every other
// wait does (the fake clock's own Sleep jumps ahead), so that the agent's
// late start and the link's pause happen in the order of the fake time.
class PausingClock : public rlx_test::DeadlineClock {
 public:
  void Sleep(std::uint32_t ms) override {
    const std::uint64_t deadline = TickMs() + ms;
    for (int slice; !released_ && (slice = PollTimeoutMs(deadline)) > 0;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
  }
  // From now on every Sleep returns at once: a test that stopped half-way
  // no longer moves the time its workers sleep on.
  void Release() { released_ = true; }

 private:
  std::atomic<bool> released_{false};
};

class DlgMainLateAgentTest : public rlx_test::MainDialogFixture {
 protected:
  static sim::EnginesOptions LateAgent() {
    sim::EnginesOptions options;
    options.agent_delay_ms = 5000;
    return options;
  }
  void TearDown() override {
    // A step that failed may leave the link asleep on this clock, and the
    // main window's end waits for the link's thread.
    pausing_.Release();
    MainDialogFixture::TearDown();
  }
  void Move(std::uint64_t ms) {
    pausing_.Advance(ms);
    platform::ui::PumpPendingMessages();
  }
  // Runs the loop until `done`, for at most 20 s of real time: the link's
  // thread moves in its own time, which a count of turns does not bound
  // while the splash's animation gives the loop work at every turn.
  static bool RunLoopWithin20s(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= give_up) return false;
      platform::ui::RunLoopForTest(done, 1);
    }
    return true;
  }
  PausingClock pausing_;
  platform::ScopedClock scoped_pausing_{pausing_};
  rlx_test::ScopedStandInEngines stand_in_{LateAgent()};
};

TEST_F(DlgMainLateAgentTest, SlowStartShowsTheSplashDialogUntilThePageIsIn) {
  EnableSplashScreen(TRUE);
  ShowSplashScreen(nullptr);
  ASSERT_TRUE(main_->CreateMainWindow());
  ASSERT_TRUE(pausing_.AwaitWaitOf(10000));  // the link pauses after its first attempt
  platform::ui::PumpPendingMessages();
  EXPECT_FALSE(main_->splash_dialog().exists());
  Move(kSlowStartDelay);
  CDlgSplash& splash = main_->splash_dialog();
  ASSERT_TRUE(splash.exists());
  EXPECT_TRUE(main_->splash_ready());  // told at once, without waiting
  EXPECT_EQ(splash.rect(), CSplashBitmapWnd::instance()->rect());  // over the picture
  EXPECT_EQ(splash.status_text(), "Waiting for the application agent (attempt 2 of 12)...");
  EXPECT_TRUE(splash.indicator().animating());
  const int before = splash.indicator().position();
  Move(100);
  EXPECT_NE(splash.indicator().position(), before);

  // The agent is up at 5 s (its pipe's socket appears), the link's second
  // attempt follows at 10 s.
  Move(3000);
  std::filesystem::path pipe;
  ASSERT_EQ(platform::SocketPathFor(platform::SocketKind::kPipe, kAgentPipeName, &pipe), platform::kSuccess);
  // A bound in real time only so that a failure does not hang the test.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(pipe) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(std::filesystem::exists(pipe));
  Move(5000);
  ASSERT_TRUE(
      RunLoopWithin20s([&] { return !splash.exists() || splash.status_text() == "Initializing components..."; }));
  EXPECT_TRUE(splash.exists());
  ASSERT_TRUE(RunLoopWithin20s([this] { return main_->page_bound(); }));
  platform::ui::PumpPendingMessages();
  EXPECT_EQ(main_->connect_result(), kEngineConnected);
  EXPECT_FALSE(splash.exists());
  EXPECT_FALSE(splash.indicator().animating());
  EXPECT_EQ(CSplashBitmapWnd::instance(), nullptr);
  EXPECT_TRUE(main_->visible());
  EnableSplashScreen(FALSE);
}

}  // namespace
