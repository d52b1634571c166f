// The statistics, the bandwidth history and the daily log fed by the engine
// read thread, against the stand-in engines: a scenario of opens, traffic,
// a close, a refusal and traffic totals ends in the stores and log lines
// it should.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/core_strings.h"
#include "core/engine/engine_link.h"
#include "core/stats/bandwidth_history.h"
#include "core/stats/daily_log.h"
#include "core/stats/logs_connections.h"
#include "core/stats/stat_stores.h"
#include "core/stats/stats_sink.h"
#include "core/util/logs_folder.h"
#include "platform/base/clock.h"
#include "platform/fs/path_map.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/headless/headless.h"
#include "tests/core/wire/main_window_recorder.h"
#include "tests/support/stand_in_engines.h"

namespace {

// Waits for the read thread; the bound only keeps a broken link from
// hanging the suite.
template <typename Predicate>
bool Eventually(Predicate done) {
  // The condition is tried before the first sleep, so one that already holds costs no wait. 20000
  // sleeps of at least 1 ms put the limit at 20 seconds or more.
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last try, since the condition may have come true during the final sleep.
  return done();
}

class StatsScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::ui::InitUi());
    platform::ui::headless::Reset();
    platform::res::ResourceBundle bundle;
    AddCoreStrings(&bundle.strings);
    platform::res::InstallResources(bundle);
    SetLogsConnectionTable(&connections_);
    ResetStatistics();
    ResetBandwidthHistory();
    SetMonitorSink(&sink_);
  }
  void TearDown() override {
    // The link goes down first, because it was given the connection table and the window's handle,
    // and its read thread feeds the sink. All three must still be there while it can run.
    ShutdownEngineLink();
    SetMonitorSink(nullptr);
    CloseDailyLog();
    SetLogsConnectionTable(nullptr);
    // Dropped here by hand: left to the destructor, the window would outlive the toolkit that is
    // shut down on the next line.
    window_.reset();
    platform::ui::ShutdownUi();
    platform::ui::headless::Reset();
    platform::res::InstallResources({});
  }

  // The daily log's lines without their time prefix.
  std::vector<std::string> LogLines() {
    // The file is named after the local date, so 10 March 2026 gives 20260310.log.
    const platform::BrokenDownTime today = platform::LocalNow();
    char name[16];
    std::snprintf(name, sizeof name, "%04d%02d%02d.log", today.year, today.month, today.day);
    std::ifstream in(platform::HostPathOf(GetLogsFolder() + name), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Header lines start with "#" and stay whole. The others lose their first 20 characters, the
      // date and time, which differ from run to run. Such a line must have at least 20 characters,
      // because substr throws when it starts past the end.
      lines.push_back(line.rfind('#', 0) == 0 ? line : line.substr(20));
    }
    return lines;
  }

  CStatsSink sink_;
  CConnectionTable connections_;
  std::unique_ptr<rlx_test::ScopedStandInEngines> stand_in_;
  std::unique_ptr<rlx_test::MainWindowRecorder> window_;
};

TEST_F(StatsScenarioTest, OpensTrafficClosesAndRefusalsEndInTheStoresAndTheLog) {
  // The engines come first because their prefix holds the drive on which the program file is then
  // written.
  stand_in_ = std::make_unique<rlx_test::ScopedStandInEngines>();
  std::filesystem::create_directories(stand_in_->prefix().drive_c() / "App");
  std::ofstream(stand_in_->prefix().drive_c() / "App" / "browser.exe") << "browser";
  const std::string program = "C:\\App\\browser.exe";
  // The events below carry only the process number 701. This entry ties it to the path that the
  // stores and log lines are expected to show.
  stand_in_->engines().agent().AddProcess(701, program, "", 1);
  EnableDailyLog();
  window_ = std::make_unique<rlx_test::MainWindowRecorder>();
  EngineLinkSetup setup;
  setup.main_window = window_->hwnd();
  setup.connections = &connections_;
  ASSERT_EQ(kEngineConnected, ConnectEngine(setup));

  // The byte counts of a connection are running totals, not increments. Connection 1 opens at
  // 1000, stands at 5000 after the traffic and closes at 6000, so the stores gain 1000, 4000 and
  // 1000. The address 0x0A000001 is 10.0.0.1.
  stand_in_->engines().app().Inject({
      EngineEvent::Opened(kProtoTcpOut, 443, 701, 1, 0x0A000001, 1, 1000, 0),
      EngineEvent::Traffic(443, 0x0A000001, 1, 5000),
      EngineEvent::Opened(kProtoTcpOut, 80, 701, 1, 0x0A000002, 2, 0, 0),
      EngineEvent::Closed(1, 6000),
      EngineEvent::Refused(kProtoUdpOut, 53, 701, 1, 0x0A000003, 0),
      EngineEvent::Totals({100, 200, 3, 4, 5, 6}),
  });
  // The totals are injected last, so their arrival in the history is the sign that the events
  // before them have been handled. The lock is taken anew for each try, which lets the read thread
  // write in between.
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard guard(BandwidthLock);
    return History5Min.samples(1)[0] == 200;
  }));

  {
    std::lock_guard guard(StatsLock);
    ASSERT_EQ(1u, AppTrafficList.size());
    const CStatRecord& app = AppTrafficList.records()[0];
    EXPECT_EQ(program, app.name);
    EXPECT_EQ(6000, app.bytes);  // 1000 opened + 4000 traffic + 1000 at the close
    EXPECT_EQ(1, app.count);     // the second connection moved no bytes
    ASSERT_EQ(1u, RemoteTrafficMap.size());
    EXPECT_EQ(6000, RemoteTrafficMap.at(0x0A000001).bytes);
    ASSERT_EQ(1u, AppRefusalList.size());
    EXPECT_EQ(program, AppRefusalList.records()[0].name);
    EXPECT_EQ(53, AppRefusalList.records()[0].first_port);
    ASSERT_EQ(1u, RemoteRefusalMap.count(0x0A000003));
  }
  // The third line is taken from the log itself and so matches whatever it says; at() throws if
  // the log has fewer than three lines. The refusal adds no line here, and of the six totals only
  // the first two are written.
  const std::vector<std::string> expected = {
      "#Software: Sentarel Firewall 1.0",
      "#Version: 1.0",
      LogLines().at(2),
      "#Fields: date time action ip port protocol bytes application",
      "#Fields: date time bytesIn bytesOut",
      "open 10.0.0.1 443 TCP outgoing 1000 " + program,
      "open 10.0.0.2 80 TCP outgoing 0 " + program,
      "close 10.0.0.1 443 TCP outgoing 6000 " + program,
      "100 200",
  };
  EXPECT_EQ(expected, LogLines());
}

}  // namespace
