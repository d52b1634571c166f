// The RLX program asked to end from outside: SIGTERM (then more stop
// signals while it ends) or the session manager's end of the session runs
// the same orderly exit as Exit, so the statistics files are saved whole
// and the daily log gets its close lines.
// The program runs on the test's display against the stand-in engines of the
// test, in a temporary prefix.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "core/config/config_keys.h"
#include "core/stats/bandwidth_log.h"
#include "core/stats/reports_log.h"
#include "core/util/registry_values.h"
#include "platform/base/bytes.h"
#include "platform/base/clock.h"
#include "platform/registry/reg_key.h"
#include "tests/support/fake_session_manager.h"
#include "tests/support/stand_in_engines.h"
#include "tests/support/ui_display.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls `done` every 10 ms of real time, at most `attempts` times:
// readiness, not timing, is what counts.
bool PollUntil(const std::function<bool()>& done, int attempts = 6000) {
  for (int i = 0; i < attempts; ++i) {
    if (done()) return true;
    platform::SystemClock().Sleep(10);
  }
  return done();
}

class ConsoleStopSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
      if (rlx_test::InCi()) FAIL() << "no display in CI: the console program needs Xvfb";
      GTEST_SKIP() << "no display";
    }
    // The daily log is kept, so its close lines can be seen.
    platform::RegKey key;
    ASSERT_EQ(platform::kSuccess, platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey,
                                                           platform::kKeyAllAccess, nullptr, &key, nullptr));
    ASSERT_EQ(platform::kSuccess, WriteRegDword(key, "LogFile", 1));
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts the console with the prefix of the stand-in engines.
  void StartConsole() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string(*entry).rfind("RLX_PREFIX=", 0) != 0) environment.emplace_back(*entry);
    }
    environment.push_back("RLX_PREFIX=" + stand_in_.prefix().root().string());
    environment.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
    // The toolkit's accessibility bridge stays off a test's private bus.
    environment.push_back("NO_AT_BRIDGE=1");
    // The web process sandbox cannot start for root inside a container.
    if (geteuid() == 0) environment.push_back("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1");
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = RLX_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    ASSERT_EQ(0, posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()));
  }

  // Whether the console has ended; its wait status in *status.
  bool Ended(int* status) {
    if (pid_ <= 0) return true;
    if (waitpid(pid_, status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

  fs::path LogsFolder() const {
    return stand_in_.prefix().drive_c() / "Program Files" / "Norvane" / "Vudizevi Zadozazo" / "Logs";
  }

  // The text of today's daily log ("YYYYMMDD.log"); empty while there is
  // none.
  std::string DailyLogText() const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(LogsFolder(), error)) {
      const std::string name = entry.path().filename().string();
      const bool dated =
          name.size() == 12 && name.ends_with(".log") &&
          std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; });
      if (dated) return ReadAll(entry.path());
    }
    return "";
  }

  void AwaitConsoleWithAConnection();
  void ExpectOrderlyExit(int status);

  rlx_test::ScopedStandInEngines stand_in_;
  pid_t pid_ = -1;
};

// A statistics file as the console writes it: the version word first and
// the file's trailer word last.
void ExpectWholeStatsFile(const fs::path& path, std::uint32_t trailer) {
  SCOPED_TRACE(path.string());
  const std::string bytes = ReadAll(path);
  ASSERT_GE(bytes.size(), 8u);
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(kStatsFileVersion, platform::GetLe32(data, 0));
  EXPECT_EQ(trailer, platform::GetLe32(data, data.size() - 4));
}

// Waits until the console's engine link is up and it has one live
// connection, which the daily log notes now and closes at exit. The
// statistics files may have been saved along the way: they are removed, so
// that only the exit writes them again.
void ConsoleStopSignalsTest::AwaitConsoleWithAConnection() {
  // The engine link is up once the console has sent its first settings.
  ASSERT_TRUE(PollUntil([&] {
    return stand_in_.engines().Execute("commands").find("settings lists=0") != std::string::npos;
  })) << stand_in_.engines().Execute("commands");
  stand_in_.engines().Execute("process 500 \"C:\\Program Files\\App\\app.exe\" C:\\Windows\\explorer.exe");
  stand_in_.engines().Execute("open id=3 pid=500 proto=tcp-out port=443 addr=93.184.216.34 bytes=100");
  ASSERT_TRUE(PollUntil([&] { return DailyLogText().find(" open 93.184.216.34 443 ") != std::string::npos; }))
      << DailyLogText();
  fs::remove(LogsFolder() / "reports.log");
  fs::remove(LogsFolder() / "bandwidth.log");
}

// What the orderly exit leaves: the console ended by itself, the engine
// told once that monitoring is off (as at Exit), both statistics files
// whole, and the daily log ending with the connection's close line and
// "Closing log".
void ConsoleStopSignalsTest::ExpectOrderlyExit(int status) {
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, stand_in_.engines().Execute("commands").find("monitoring on=0"));
  ExpectWholeStatsFile(LogsFolder() / "reports.log", kReportsTrailer);
  ExpectWholeStatsFile(LogsFolder() / "bandwidth.log", kBandwidthTrailer);
  const std::string log = DailyLogText();
  const std::size_t close_line = log.find(" close 93.184.216.34 443 ");
  const std::size_t closing = log.find(" Closing log\r\n");
  ASSERT_NE(std::string::npos, close_line) << log;
  ASSERT_NE(std::string::npos, closing) << log;
  EXPECT_LT(close_line, closing);
  EXPECT_EQ(log.size(), closing + std::string(" Closing log\r\n").size()) << log;
}

TEST_F(ConsoleStopSignalsTest, SigtermRunsTheOrderlyExitAndFurtherSignalsDoNotCutItShort) {
  StartConsole();
  AwaitConsoleWithAConnection();
  ASSERT_EQ(0, kill(pid_, SIGTERM));
  // More stop signals, of every kind, for as long as the exit runs.
  const int more[] = {SIGTERM, SIGINT, SIGHUP};
  int sent = 0;
  int status = 0;
  ASSERT_TRUE(PollUntil([&] {
    if (Ended(&status)) return true;
    kill(pid_, more[sent++ % 3]);
    return false;
  }));
  EXPECT_GT(sent, 0);
  ExpectOrderlyExit(status);
}

// The desktop session's end as the session manager announces it (before
// the display goes away) runs the same exit; the console registered with
// the manager and answered both its questions.
TEST_F(ConsoleStopSignalsTest, TheSessionManagersEndOfSessionRunsTheOrderlyExit) {
  // A private session bus for the console; GTestDBus takes DISPLAY away
  // (against autolaunched buses), the console needs it back.
  const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  {
    rlx_test::FakeSessionManager manager;
    StartConsole();
    AwaitConsoleWithAConnection();
    ASSERT_TRUE(PollUntil([&] { return !manager.registered().empty(); }));
    EXPECT_EQ("RLX", manager.registered()[0]);
    manager.Emit("QueryEndSession");
    manager.Emit("EndSession");
    int status = 0;
    ASSERT_TRUE(PollUntil([&] { return Ended(&status); }));
    ExpectOrderlyExit(status);
    EXPECT_EQ(manager.responses(), (std::vector<std::string>{"ok", "ok"}));
  }
  g_test_dbus_down(bus);
  g_object_unref(bus);
}

}  // namespace
