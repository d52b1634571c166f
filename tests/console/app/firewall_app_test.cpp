// The console's life against the stand-in engines: the start-up order seen
// by a fake main window, the shutdown order seen by the engine and in the
// Logs folder, a second console of the same user, and a main window that
// cannot be created.
#include "console/app/firewall_app.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <sstream>

#include "console/app/crash_handler.h"
#include "console/app/splash_window.h"
#include "core/config/config_keys.h"
#include "core/engine/engine_link.h"
#include "core/stats/daily_log.h"
#include "core/stats/stats_sink.h"
#include "platform/base/fake_clock.h"
#include "platform/fs/file.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/sync/stop_signals.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "resources/console_resources.h"
#include "resources/console_string_ids.h"
#include "tests/console/app/fake_main_window.h"
#include "tests/support/stand_in_engines.h"

namespace {

using rlx_test::FakeMainFactory;
using rlx_test::StartupSeen;
using rlx_test::ThreadsNamed;

class FirewallAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::InitUi());
    platform::ui::headless::Reset();
    platform::res::InstallResources(ConsoleResourceBundle());
  }
  void TearDown() override {
    RestoreSeTranslator();
    platform::ui::ShutdownUi();
    platform::ui::headless::Reset();
    platform::res::InstallResources({});
  }

  void SetAppCtrl(const std::string& name, std::uint32_t value) {
    platform::RegKey key;
    ASSERT_EQ(platform::kSuccess, platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey,
                                                          platform::kKeyAllAccess, nullptr, &key, nullptr));
    ASSERT_EQ(platform::kSuccess, key.SetValue(name, platform::kRegDword, &value, sizeof value));
  }

  int CommandLinesWith(const std::string& text) {
    std::istringstream lines(stand_in_.engines().Execute("commands"));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) count += line == text ? 1 : 0;
    return count;
  }

  bool LogsFileExists(const std::string& name) {
    return platform::FileExists("C:\\Program Files\\Norvane\\Vudizevi Zadozazo\\Logs\\" + name);
  }

  rlx_test::ScopedStandInEngines stand_in_;
  platform::FakeClock clock_;
  platform::ScopedClock scoped_clock_{clock_};
};

TEST_F(FirewallAppTest, StartsInOrderAndShutsDownInOrder) {
  SetAppCtrl("MaxNum", 0);
  SetAppCtrl("LogFile", 1);
  StartupSeen seen;
  int name_threads_while_running = -1;
  CFirewallApp app;
  EXPECT_FALSE(app.InitInstance("", FakeMainFactory(seen, false, [&] {
    // The threads name themselves as they start: awaited, bounded.
    for (int i = 0; i < 1000 && name_threads_while_running != 2; ++i) {
      name_threads_while_running = ThreadsNamed("rlx-appnames") + ThreadsNamed("rlx-netnames");
      if (name_threads_while_running != 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    platform::ui::PostQuitMessage(0);
  })));

  // Start-up: everything before the main window had happened when it was
  // created.
  ASSERT_TRUE(seen.created);
  EXPECT_TRUE(seen.splash_shown);
  EXPECT_TRUE(seen.crash_handlers);
  EXPECT_TRUE(seen.logs_table_set);
  EXPECT_TRUE(seen.daily_log_open);
  EXPECT_TRUE(seen.stats_sink);
  EXPECT_EQ(1, seen.max_num);
  EXPECT_EQ(kEngineConnected, seen.connect_result);
  EXPECT_EQ(2, name_threads_while_running);

  // Shutdown: monitoring switched off exactly once, the host-name threads
  // and the engine link stopped, the daily log closed, both statistics
  // files saved, the splash and the main window gone.
  EXPECT_EQ(1, CommandLinesWith("monitoring on=0"));
  EXPECT_EQ(0, ThreadsNamed("rlx-appnames") + ThreadsNamed("rlx-netnames"));
  EXPECT_FALSE(EngineReaderRunning());
  EXPECT_FALSE(EngineWriterRunning());
  EXPECT_FALSE(DailyLogOpen());
  EXPECT_EQ(nullptr, dynamic_cast<CStatsSink*>(&CurrentMonitorSink()));
  EXPECT_TRUE(LogsFileExists("reports.log"));
  EXPECT_TRUE(LogsFileExists("bandwidth.log"));
  EXPECT_EQ(nullptr, CSplashBitmapWnd::instance());
  EXPECT_EQ(nullptr, app.main_window());
  EXPECT_TRUE(platform::ui::headless::MessageBoxes().empty());
}

// A stop signal ends the loop through the main window's exit, and the
// shutdown then saves and closes everything; one that came during the
// start-up is answered once the main window is there.
TEST_F(FirewallAppTest, AStopSignalRunsTheOrderlyShutdown) {
  struct Case {
    int signal;
    bool during_startup;
  };
  for (const Case c : {Case{SIGTERM, false}, Case{SIGHUP, true}, Case{SIGINT, false}}) {
    SCOPED_TRACE(c.signal);
    SetAppCtrl("LogFile", 1);
    platform::StopSignals stop;
    if (c.during_startup) {
      ASSERT_EQ(0, raise(c.signal));
    }
    StartupSeen seen;
    CFirewallApp app;
    auto in_loop = [&] {
      if (!c.during_startup) {
        EXPECT_EQ(0, raise(c.signal));
      }
      // The exit ends this loop; should it not come, the loop is ended for
      // the checks.
      platform::ui::RunLoopForTest([&] { return seen.end_session_requests > 0; }, 5000);
      platform::ui::PostQuitMessage(0);
    };
    EXPECT_FALSE(app.InitInstance("", FakeMainFactory(seen, false, in_loop), [&stop] { return &stop; }));
    ASSERT_TRUE(seen.created);
    EXPECT_EQ(1, seen.end_session_requests);
    EXPECT_EQ(1, CommandLinesWith("monitoring on=0"));
    EXPECT_FALSE(EngineReaderRunning());
    EXPECT_FALSE(DailyLogOpen());
    EXPECT_TRUE(LogsFileExists("reports.log"));
    EXPECT_TRUE(LogsFileExists("bandwidth.log"));
    EXPECT_EQ(nullptr, app.main_window());
    for (const char* name : {"reports.log", "bandwidth.log"})
      platform::DeleteFile(std::string("C:\\Program Files\\Norvane\\Vudizevi Zadozazo\\Logs\\") + name);
    stand_in_.engines().Execute("clear");
  }
}

TEST_F(FirewallAppTest, SysRestartInAnyCaseStartsWithoutTheSplash) {
  StartupSeen seen;
  CFirewallApp app;
  app.InitInstance("SysRestart", FakeMainFactory(seen));
  ASSERT_TRUE(seen.created);
  EXPECT_FALSE(seen.splash_shown);
}

TEST_F(FirewallAppTest, ASecondConsoleOfTheSameUserMakesTheFirstShowItselfAndEnds) {
  StartupSeen first;
  StartupSeen second;
  BOOL second_result = TRUE;
  CFirewallApp app;
  app.InitInstance("", FakeMainFactory(first, false, [&] {
    CFirewallApp again;
    second_result = again.InitInstance("", FakeMainFactory(second));
    // The request to show was posted before the second console ended.
    platform::ui::PostTask(app.main_window()->MainWindowHandle(), [] { platform::ui::PostQuitMessage(0); });
  }));
  EXPECT_FALSE(second_result);
  EXPECT_FALSE(second.created);
  EXPECT_EQ(1, first.show_requests);
  EXPECT_TRUE(platform::ui::headless::MessageBoxes().empty());
}

TEST_F(FirewallAppTest, AMainWindowThatCannotBeCreatedIsReportedAndEndsTheConsole) {
  // Were the loop entered anyway, this quit would end it, and the test
  // would see no report.
  platform::ui::PostQuitMessage(0);
  StartupSeen seen;
  CFirewallApp app;
  EXPECT_FALSE(app.InitInstance("", FakeMainFactory(seen, true)));
  ASSERT_TRUE(seen.created);
  const auto& boxes = platform::ui::headless::MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(platform::res::LoadString(kIdsMainWindowFailed), boxes[0].text);
  EXPECT_EQ(nullptr, CSplashBitmapWnd::instance());
  EXPECT_FALSE(DailyLogOpen());
}

}  // namespace
