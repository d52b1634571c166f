// The stand-in engines driven by scenario files and their control socket,
// in the test process and as the rlx-engines program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "core/wire/app_engine_records.h"
#include "platform/base/clock.h"
#include "platform/io/device.h"
#include "platform/io/unix_socket.h"
#include "platform/process/spawn.h"
#include "tests/support/stand_in_engines.h"

namespace {

std::string Control(const std::string& line) {
  platform::UniqueFd fd;
  if (platform::ConnectMessageSocket(sim::ControlSocketPath(), &fd) != platform::kSuccess) return "no socket";
  const std::vector<std::uint8_t> message(line.begin(), line.end());
  std::vector<std::uint8_t> answer;
  if (platform::SendWholeMessage(fd.get(), message, platform::DeadlineAfter(5000)) != platform::kSuccess)
    return "";
  if (platform::ReceiveWholeMessage(fd.get(), 65536, &answer, platform::DeadlineAfter(5000)) !=
      platform::kSuccess) {
    return "";
  }
  return std::string(answer.begin(), answer.end());
}

std::vector<EngineEvent> ReadBatch(platform::Device& device) {
  std::vector<std::uint8_t> buffer(kReadBatchBufferSize);
  std::uint32_t bytes = 0;
  EXPECT_EQ(platform::kSuccess, device.ControlSync(IOCTL_ENGINE_READ, {}, buffer, &bytes));
  return DecodeReadBatch(buffer, bytes);
}

TEST(ScenarioTest, RunsEveryKindOfLineInOrder) {
  rlx_test::ScopedStandInEngines stand_in;
  const auto file = stand_in.prefix().root() / "demo.scenario";
  std::ofstream(file)
      << "# a demo\n"
         "hello major=1 minor=0 build=7\n"
         "process 500 \"C:\\Program Files\\App\\app.exe\" C:\\Windows\\explorer.exe\n"
         "request pid=500 proto=tcp-out port=443 addr=93.184.216.34 tag=9\n"
         "notice pid=500 proto=udp-out port=53 addr=8.8.8.8\n"
         "open id=3 pid=500 port=443 addr=93.184.216.34 bytes=100\n"
         "traffic id=3 port=443 addr=93.184.216.34 bytes=900\n"
         "refuse id=4 pid=500 proto=tcp-in port=23 addr=10.0.0.5\n"
         "close id=3 bytes=1000\n"
         "totals 1 2 3 4 5 6\n"
         "enginenotice 0102\n"
         "parentinfo pid=500 ptag=1\n"
         "nomem\n"
         "sleep 0\n"
         "alert packet proto=tcp src=10.0.0.5 dst=10.0.0.1 sport=4000 dport=23 rule=2 flags=0x02\n"
         "alert flood type=syn packets=5000 seconds=10 attackers=1.2.3.4,5.6.7.8\n";
  std::string error;
  ASSERT_TRUE(stand_in.engines().RunScenario(file, &error)) << error;
  EXPECT_EQ(2u, stand_in.engines().net().QueuedAlerts());

  platform::Device device;
  ASSERT_EQ(platform::kSuccess, device.Open(kEngineDeviceName));
  const auto events = ReadBatch(device);
  ASSERT_EQ(11u, events.size());
  const std::uint8_t types[] = {1, 4, 2, 8, 10, 12, 9, 11, 14, 15, 7};
  for (std::size_t i = 0; i < std::size(types); ++i) EXPECT_EQ(types[i], events[i].Type()) << i;
  EXPECT_EQ(7u, events[0].HelloBuild());
  EXPECT_EQ(9u, events[1].RequestTag1());
  EXPECT_EQ(0x5DB8D822u, events[1].RemoteAddress());
  EXPECT_EQ(0x0001, events[1].RequestFlags());
  EXPECT_EQ(0x0003, events[2].RequestFlags());
  EXPECT_EQ(2, events[8].bytes[2]);
}

TEST(ScenarioTest, StopsAtTheFirstBadLine) {
  rlx_test::ScopedStandInEngines stand_in;
  const auto file = stand_in.prefix().root() / "bad.scenario";
  std::ofstream(file) << "nomem\nrequest pid=1 addr=300.1.1.1\nnomem\n";
  std::string error;
  EXPECT_FALSE(stand_in.engines().RunScenario(file, &error));
  EXPECT_NE(std::string::npos, error.find(":2: error: bad addr=300.1.1.1")) << error;
  EXPECT_EQ(1u, stand_in.engines().app().QueuedEvents());  // the bad request was not half sent
}

TEST(ControlSocketTest, InjectsEventsAndReadsBackWhatTheConsoleSent) {
  rlx_test::ScopedStandInEngines stand_in;
  platform::Device device;
  ASSERT_EQ(platform::kSuccess, device.Open(kEngineDeviceName));
  EXPECT_EQ("ok\ntag=77", Control("request pid=1 port=80 tag=77"));
  EXPECT_EQ(1u, ReadBatch(device).size());
  const std::vector<EngineCommand> batch{EngineCommand::SettingsChanged(0), EngineCommand::SetMonitoring(1),
                                         EngineCommand::ForgetConnection(12)};
  ASSERT_EQ(platform::kSuccess, device.ControlSync(IOCTL_ENGINE_WRITE, EncodeWriteBatch(batch), {}, nullptr));
  EXPECT_EQ("ok\nsettings lists=0\nmonitoring on=1\nforget id=12", Control("commands"));
  EXPECT_EQ("ok", Control("verdicts"));
  EXPECT_EQ("ok", Control("clear"));
  EXPECT_EQ("ok", Control("commands"));
  EXPECT_EQ("error: unknown command frobnicate", Control("frobnicate"));
}

TEST(ProgramTest, RlxEnginesServesAScenarioAndAnswersItsCommandLine) {
  rlx_test::ScopedTempPrefix prefix;
  const auto scenario = prefix.root() / "start.scenario";
  std::ofstream(scenario) << "hello\nalert scan src=10.0.0.9 ports=21,22\n";
  std::uint32_t pid = 0;
  ASSERT_EQ(platform::kSuccess, platform::Spawn({RLX_ENGINES_PATH, "--prefix", prefix.root().string(),
                                                 "--scenario", scenario.string()},
                                                {}, &pid));
  // Wait until the program serves; readiness, not timing, is what counts.
  std::string status;
  for (int attempt = 0; attempt < 500; ++attempt) {
    status = Control("status");
    if (status.rfind("ok", 0) == 0 && status.find("alerts=1") != std::string::npos) break;
    platform::SystemClock().Sleep(10);
  }
  EXPECT_EQ("ok\nevents=1 reads=0 alerts=1 reloads=0 agent_requests=0", status);

  int exit_code = -1;
  ASSERT_EQ(platform::kSuccess,
            platform::SpawnAndWait({RLX_ENGINES_PATH, "--prefix", prefix.root().string(), "ctl", "nomem"},
                                   &exit_code));
  EXPECT_EQ(0, exit_code);
  ASSERT_EQ(platform::kSuccess,
            platform::SpawnAndWait({RLX_ENGINES_PATH, "--prefix", prefix.root().string(), "ctl", "bogus"},
                                   &exit_code));
  EXPECT_EQ(1, exit_code);
  EXPECT_EQ(0, kill(static_cast<pid_t>(pid), SIGTERM));
}

}  // namespace
