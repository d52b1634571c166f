// The stand-in engines driven by scenario files and their control socket,
// in the test process and as the rlx-engines program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "core/wire/app_engine_records.h"
#include "platform/base/bytes.h"
#include "platform/base/clock.h"
#include "platform/io/device.h"
#include "platform/io/unix_socket.h"
#include "platform/net/net_tables.h"
#include "platform/process/spawn.h"
#include "tests/support/stand_in_engines.h"

namespace {

// Sends one command over a connection of its own and returns the whole answer. A failed connection
// gives "no socket", while a failed send or receive gives an empty string. Callers can therefore
// poll with this before the engines listen, since neither text begins with "ok".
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

// Takes the events that one read returns and decodes only the byte count the device reported, not
// the whole buffer. The check is a non-fatal one because the fatal form cannot be used in a
// function that returns a value.
std::vector<EngineEvent> ReadBatch(platform::Device& device) {
  std::vector<std::uint8_t> buffer(kReadBatchBufferSize);
  std::uint32_t bytes = 0;
  EXPECT_EQ(platform::kSuccess, device.ControlSync(IOCTL_ENGINE_READ, {}, buffer, &bytes));
  return DecodeReadBatch(buffer, bytes);
}

// Eleven of the lines queue an engine event, from hello to nomem. The process and sleep lines
// queue none, and the two alerts go to the network engine's own queue, which is why they are
// counted apart from the batch.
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

  // The device is opened only after the scenario has run, so the events must have waited in the
  // queue for a reader.
  platform::Device device;
  ASSERT_EQ(platform::kSuccess, device.Open(kEngineDeviceName));
  const auto events = ReadBatch(device);
  ASSERT_EQ(11u, events.size());
  // The types follow the order of the lines: hello 1, request 4, notice 2, open 8, traffic 10,
  // refuse 12, close 9, totals 11, enginenotice 14, parentinfo 15, nomem 7. A new event line in
  // the scenario needs its type at the same place here.
  const std::uint8_t types[] = {1, 4, 2, 8, 10, 12, 9, 11, 14, 15, 7};
  for (std::size_t i = 0; i < std::size(types); ++i) EXPECT_EQ(types[i], events[i].Type()) << i;
  EXPECT_EQ(7u, events[0].HelloBuild());
  EXPECT_EQ(9u, events[1].RequestTag1());
  // The first part of the address is the highest byte: 93 is 5D, 184 is B8, 216 is D8 and 34 is
  // 22.
  EXPECT_EQ(0x5DB8D822u, events[1].RemoteAddress());
  EXPECT_EQ(0x0001, events[1].RequestFlags());
  EXPECT_EQ(0x0003, events[2].RequestFlags());
  // The words after enginenotice are hex, so 0102 becomes the bytes 01 and 02, and the second of
  // them lies at offset 2 of the event.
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

// Goes both ways through the engines: a command on the socket becomes an event for the device's
// reader, and a batch written to the device is listed by the socket. The listing keeps the order
// of the batch, and clear empties it, so the next listing is a bare "ok".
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

// The count word and the length of the input must agree. Each refused input starts from one valid
// batch of three commands and changes either its length or its count, so the refusal can only come
// from that change.
TEST(AppEngineTest, AWriteIsTakenOnlyAtTheLengthOfItsCount) {
  rlx_test::ScopedStandInEngines stand_in;
  platform::Device device;
  ASSERT_EQ(platform::kSuccess, device.Open(kEngineDeviceName));
  const std::vector<EngineCommand> three{EngineCommand::ClientHello(), EngineCommand::ClientStart(),
                                         EngineCommand::SetMonitoring(1)};
  const std::vector<std::uint8_t> exact = EncodeWriteBatch(three);
  const auto with_size = [&](std::size_t size) {
    std::vector<std::uint8_t> input = exact;
    input.resize(size, 0);
    return input;
  };
  // Changing the first byte is enough because the count is stored low byte first and the counts
  // used here are below 256. The length stays that of three commands.
  const auto with_count = [&](std::uint32_t count) {
    std::vector<std::uint8_t> input = exact;
    input[0] = static_cast<std::uint8_t>(count);
    return input;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> input;
  } refused[] = {
      {"the whole 804-byte buffer", with_size(kWriteBatchBufferSize)},
      {"one byte more", with_size(exact.size() + 1)},
      {"one byte less", with_size(exact.size() - 1)},
      {"count word only", with_size(4)},
      {"no count word", with_size(3)},
      {"count 0", with_count(0)},
      {"count 21", with_count(21)},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(platform::kErrorInvalidParameter, device.ControlSync(IOCTL_ENGINE_WRITE, c.input, {}, nullptr))
        << c.what;
  }
  // A refused write must leave nothing behind, not even the commands that were whole. The
  // unchanged batch is then accepted, which shows that the starting input was good.
  EXPECT_TRUE(stand_in.engines().app().ReceivedCommands().empty());
  ASSERT_EQ(platform::kSuccess, device.ControlSync(IOCTL_ENGINE_WRITE, exact, {}, nullptr));
  EXPECT_EQ("ok\nhello\nstart\nmonitoring on=1", Control("commands"));
}

TEST(NetEngineTest, AnswersFromThePlatformsNetworkTables) {
  platform::FakeNetTables tables;
  tables.AddAdapter(
      {3, "eth0", "eth0", 0x0A000002, 0xFFFFFF00, {1, 2, 3, 4, 5, 6}, platform::kAdapterTypeEthernet});
  tables.AddAdapter({7, "ppp0", "ppp0", 0x0A000003, 0xFFFFFFFF, {}, platform::kAdapterTypePpp});
  // The first counter is 2^32 + 5, so its low 32 bits are 5. Clamping to the largest 32-bit value
  // would give a different result.
  tables.SetCounters(3, {0x100000005, 6, 7, 8, 9, 10, 11, 12});
  tables.AddSocket({6, 0x0A000002, 22, 0, 0, platform::TcpState::kListen});
  tables.AddSocket({6, 0x0A000002, 5000, 0x08080808, 443, platform::TcpState::kFinWait2});
  tables.AddSocket({17, 0x0A000002, 5353, 0, 0, platform::TcpState::kUnknown});
  tables.AddSocket({17, 0x0A000002, 5354, 0x08080808, 53, platform::TcpState::kUnknown});
  // The fake tables are installed before the engines start, so the engines answer from these rows
  // and not from the host's network.
  platform::ScopedNetTables installed(tables);
  rlx_test::ScopedStandInEngines stand_in;
  platform::Device device;
  ASSERT_EQ(platform::kSuccess, device.Open(std::string("\\\\.\\") + kInspectDeviceName));

  std::vector<std::uint8_t> table(kAdapterTableSize);
  std::uint32_t bytes = 0;
  // One buffer serves as input and output. The decoder is given the returned byte count, so unused
  // room in the table does not turn into adapters.
  ASSERT_EQ(platform::kSuccess, device.ControlSync(IOCTL_INSPECT_GET_ADAPTERS, table, table, &bytes));
  const auto adapters = DecodeAdapterTable(table, bytes);
  ASSERT_EQ(2u, adapters.size());
  EXPECT_EQ("eth0", adapters[0].name);
  EXPECT_EQ(3u, adapters[0].id);
  EXPECT_EQ((std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}), adapters[0].mac1);
  EXPECT_EQ(7u, adapters[1].id);
  // The second adapter was added without a hardware address, and that reads back as six zero
  // bytes.
  EXPECT_EQ((std::array<std::uint8_t, 6>{}), adapters[1].mac1);

  std::vector<std::uint8_t> id(4);
  platform::PutLe32(id, 0, 3);
  std::vector<std::uint8_t> record(kAdapterStatsSize);
  AdapterCounters counters;
  ASSERT_EQ(platform::kSuccess, device.ControlSync(IOCTL_INSPECT_GET_ADAPTER_STATS, id, record, &bytes));
  ASSERT_TRUE(DecodeAdapterCounters(record, &counters));
  EXPECT_EQ((std::array<std::uint32_t, 4>{5, 6, 7, 8}), counters.first);  // cut to 32 bits
  EXPECT_EQ((std::array<std::uint32_t, 4>{9, 10, 11, 12}), counters.second);
  // Adapter 7 is in the adapter table but was given no counters. The request is refused instead of
  // being answered with zeros.
  platform::PutLe32(id, 0, 7);
  EXPECT_EQ(platform::kErrorInvalidParameter,
            device.ControlSync(IOCTL_INSPECT_GET_ADAPTER_STATS, id, record, &bytes));

  std::vector<std::uint8_t> snapshot(kSessionsSize);
  ASSERT_EQ(platform::kSuccess, device.ControlSync(IOCTL_INSPECT_GET_SESSIONS, {}, snapshot, &bytes));
  // The rows keep the order in which the sockets were added. The third field is the TCP state as
  // the record numbers it, 9 for listening and 4 for FinWait2, and 0 for UDP. The second field is
  // 1 only for the UDP socket that has a remote end; the TCP row with a remote end keeps 0.
  const std::vector<ConnStateEntry> expected{
      {6, 0, 9, 0x0A000002, 0, 22, 0},
      {6, 0, 4, 0x0A000002, 0x08080808, 5000, 443},
      {17, 0, 0, 0x0A000002, 0, 5353, 0},
      {17, 1, 0, 0x0A000002, 0x08080808, 5354, 53},
  };
  EXPECT_EQ(expected, DecodeSessions(snapshot, bytes));
}

TEST(ProgramTest, RlxEnginesServesAScenarioAndAnswersItsCommandLine) {
  rlx_test::ScopedTempPrefix prefix;
  const auto scenario = prefix.root() / "start.scenario";
  std::ofstream(scenario) << "hello\nalert scan src=10.0.0.9 ports=21,22\n";
  // The program gets the test's own prefix, so both processes arrive at the same control socket
  // path.
  std::uint32_t pid = 0;
  ASSERT_EQ(platform::kSuccess, platform::Spawn({RLX_ENGINES_PATH, "--prefix", prefix.root().string(),
                                                 "--scenario", scenario.string()},
                                                {}, &pid));
  // Wait until the program serves; readiness, not timing, is what counts.
  std::string status;
  for (int attempt = 0; attempt < 500; ++attempt) {
    status = Control("status");
    // An answer alone is not enough, since the scenario may still be running. The alert is its
    // last line, so once it is counted the hello before it has been queued too and the status
    // below is final.
    if (status.rfind("ok", 0) == 0 && status.find("alerts=1") != std::string::npos) break;
    platform::SystemClock().Sleep(10);
  }
  EXPECT_EQ("ok\nevents=1 reads=0 alerts=1 reloads=0 agent_requests=0", status);

  int exit_code = -1;
  // With ctl the program passes one command to the engines already running under that prefix. Its
  // exit status tells the outcome: 0 for an accepted command, 1 for one answered with an error.
  ASSERT_EQ(platform::kSuccess,
            platform::SpawnAndWait({RLX_ENGINES_PATH, "--prefix", prefix.root().string(), "ctl", "nomem"},
                                   &exit_code));
  EXPECT_EQ(0, exit_code);
  ASSERT_EQ(platform::kSuccess,
            platform::SpawnAndWait({RLX_ENGINES_PATH, "--prefix", prefix.root().string(), "ctl", "bogus"},
                                   &exit_code));
  EXPECT_EQ(1, exit_code);
  // The started program goes on serving after the ctl runs, so the test has to ask it to end.
  EXPECT_EQ(0, kill(static_cast<pid_t>(pid), SIGTERM));
}

}  // namespace
