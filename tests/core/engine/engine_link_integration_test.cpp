// The engine records, the agent client and the network-engine device
// against the stand-in engines over real sockets in a temporary prefix.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/util/file_sha1.h"
#include "core/wire/agent_client.h"
#include "core/wire/network_engine_device.h"
#include "platform/base/bytes.h"
#include "platform/fs/path_map.h"
#include "platform/io/device.h"
#include "platform/registry/reg_key.h"
#include "tests/support/stand_in_engines.h"

namespace {

// Gives the expected digest from the program's own hashing code. Finish has to come before
// CopyDigest, since it completes the hash.
Sha1Digest DigestByCore(const std::string& path) {
  CFileSha1 sha1;
  EXPECT_TRUE(sha1.DigestFile(path));
  sha1.Finish();
  Sha1Digest digest{};
  sha1.CopyDigest(digest.data());
  return digest;
}

TEST(AgentIntegrationTest, VersionScriptedProcessesAndFileDigests) {
  rlx_test::ScopedStandInEngines stand_in;
  std::filesystem::create_directories(stand_in.prefix().drive_c() / "App");
  // The temporary stream is closed at the end of this statement, so the whole content is on disk
  // before the agent hashes the file.
  std::ofstream(stand_in.prefix().drive_c() / "App" / "app.exe") << "program bytes";
  // The parent path names no file on disk, which lets the test tell a known path from an available
  // digest.
  stand_in.engines().agent().AddProcess(4242, "C:\\App\\app.exe", "C:\\Missing\\parent.exe", 7);

  platform::PipeClient pipe;
  ASSERT_EQ(platform::kSuccess, OpenAgentPipe(&pipe));
  AgentVersion version;
  ASSERT_TRUE(AgentQueryVersion(pipe, &version));
  EXPECT_EQ(1u, version.major);
  EXPECT_EQ(0u, version.minor);

  AgentProcessInfo info;
  // The 7 matches the value given to AddProcess, and the 1 asks for digests. The next test passes
  // 0 there and gets none.
  ASSERT_TRUE(AgentQueryProcess(pipe, 4242, 7, 1, &info));
  EXPECT_EQ(1u, info.found);
  EXPECT_EQ("C:\\App\\app.exe", info.program_path);
  EXPECT_EQ(1u, info.program_digest_valid);
  EXPECT_EQ(DigestByCore("C:\\App\\app.exe"), info.program_digest);  // same digest as the console computes
  // The path is reported although the file does not exist; only the digest is marked invalid.
  EXPECT_EQ("C:\\Missing\\parent.exe", info.parent_path);
  EXPECT_EQ(0u, info.parent_digest_valid);

  // The path differs from the file on disk in case and must still be found. The "-" in the
  // parent's place yields no parent digest.
  ASSERT_TRUE(AgentQueryFileDigests(pipe, "C:\\app\\APP.EXE", "-", &info));
  EXPECT_EQ(1u, info.program_digest_valid);
  EXPECT_EQ(0u, info.parent_digest_valid);
  EXPECT_EQ(DigestByCore("C:\\App\\app.exe"), info.program_digest);
}

TEST(AgentIntegrationTest, RealHostProcessInWindowsFormAndTwoClientsAtOnce) {
  rlx_test::ScopedStandInEngines stand_in;
  platform::PipeClient first;
  platform::PipeClient second;
  // Both pipes stay open together and are used in turn, so the agent has to serve a second client
  // while the first is still connected.
  ASSERT_EQ(platform::kSuccess, OpenAgentPipe(&first));
  ASSERT_EQ(platform::kSuccess, OpenAgentPipe(&second));
  AgentProcessInfo mine;
  AgentProcessInfo parent;
  // No process was scripted here, so the answer has to come from the host's real process table.
  ASSERT_TRUE(AgentQueryProcess(first, static_cast<std::uint32_t>(getpid()), 0, 0, &mine));
  ASSERT_TRUE(AgentQueryProcess(second, static_cast<std::uint32_t>(getppid()), 0, 0, &parent));
  // The expected path is taken from the host directly and mapped with the same path rules,
  // independently of the agent.
  const std::string expected =
      platform::MapToWindows(std::filesystem::read_symlink("/proc/self/exe")).value();
  EXPECT_EQ(expected, mine.program_path);
  // rfind with position 0 looks only at the start, so this tests for the prefix "Z:\".
  EXPECT_EQ(0, mine.program_path.rfind("Z:\\", 0));
  // The parent seen as a process of its own and the parent reported for this process must have the
  // same path.
  EXPECT_EQ(parent.program_path, mine.parent_path);
  EXPECT_EQ(0u, mine.program_digest_valid);  // not asked for
}

TEST(AppEngineIntegrationTest, ReadPendsUntilEventsAndWritesAreRecorded) {
  rlx_test::ScopedStandInEngines stand_in;
  platform::Device device;
  ASSERT_EQ(platform::kSuccess, device.Open(kEngineDeviceName));
  platform::Event read_done;
  platform::DeviceCall read(&read_done);
  // No event exists yet, so the call stays pending and read_done is signalled later, once an event
  // arrives.
  ASSERT_EQ(platform::kErrorIoPending, device.Control(IOCTL_ENGINE_READ, {}, kReadBatchBufferSize, &read));

  // A write goes out while the read waits.
  const std::vector<EngineCommand> batch{
      EngineCommand::ClientHello(), EngineCommand::ClientStart(),
      EngineCommand::FromItem(AppVerdict(5, 6, kVerdictAllowOnce, 2, 80, 80, 1, 1).Encode())};
  ASSERT_EQ(platform::kSuccess, device.ControlSync(IOCTL_ENGINE_WRITE, EncodeWriteBatch(batch), {}, nullptr));
  // The text shows each field surviving the encoding: code 33 is kVerdictAllowOnce, and the
  // address value 1 prints as 0.0.0.1.
  EXPECT_EQ("ok\nhello\nstart\nverdict tag1=5 tag2=6 code=33 proto=2 ports=80-80 addrs=0.0.0.1-0.0.0.1",
            stand_in.engines().Execute("commands"));

  // 25 events: the waiting read takes 21, the next read the other 4.
  for (int i = 0; i < 25; ++i) stand_in.engines().Execute("close id=" + std::to_string(i));
  // Waiting first ensures the read has completed before its result is fetched.
  ASSERT_EQ(platform::kSuccess, read_done.Wait(platform::kInfinite));
  std::vector<std::uint8_t> buffer(kReadBatchBufferSize);
  std::uint32_t bytes = 0;
  ASSERT_EQ(platform::kSuccess, read.GetResult(buffer, &bytes, false));
  const auto events = DecodeReadBatch(buffer, bytes);
  // Event 0 completes the pending read at once, before the others are queued. The next read takes
  // a full batch of 21, ids 1 to 21, and the last one gets ids 22 to 24: 1 + 21 + 3 = 25.
  ASSERT_EQ(1u, events.size());  // the first event alone reached the waiting read
  EXPECT_EQ(0u, events[0].ClosedConnectionId());
  ASSERT_EQ(platform::kSuccess, device.ControlSync(IOCTL_ENGINE_READ, {}, buffer, &bytes));
  EXPECT_EQ(21u, DecodeReadBatch(buffer, bytes).size());
  ASSERT_EQ(platform::kSuccess, device.ControlSync(IOCTL_ENGINE_READ, {}, buffer, &bytes));
  const auto rest = DecodeReadBatch(buffer, bytes);
  ASSERT_EQ(3u, rest.size());
  // The last id in the last place shows that nothing was lost or reordered across the three reads.
  EXPECT_EQ(24u, rest[2].ClosedConnectionId());
}

TEST(AppEngineIntegrationTest, ClosingTheHandleCancelsAWaitingRead) {
  rlx_test::ScopedStandInEngines stand_in;
  {
    // The inner scope ends the first handle and its read before the device is opened again.
    platform::Device device;
    ASSERT_EQ(platform::kSuccess, device.Open(kEngineDeviceName));
    platform::DeviceCall read;
    ASSERT_EQ(platform::kErrorIoPending, device.Control(IOCTL_ENGINE_READ, {}, kReadBatchBufferSize, &read));
    // The read is still outstanding here. Closing must complete it with an abort, or whoever waits
    // for its result would hang.
    device.Close();
    EXPECT_EQ(platform::kErrorOperationAborted, read.GetResult({}, nullptr, false));
  }
  // The event is kept for the next console rather than lost in the dead read.
  platform::Device device;
  ASSERT_EQ(platform::kSuccess, device.Open(kEngineDeviceName));
  // Raised while no read is waiting, so the event has to be queued until the read below asks for
  // it.
  stand_in.engines().Execute("nomem");
  std::vector<std::uint8_t> buffer(kReadBatchBufferSize);
  std::uint32_t bytes = 0;
  ASSERT_EQ(platform::kSuccess, device.ControlSync(IOCTL_ENGINE_READ, {}, buffer, &bytes));
  const auto events = DecodeReadBatch(buffer, bytes);
  // Exactly one event: the aborted read neither swallowed it nor left one of its own behind.
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(7, events[0].Type());
}

TEST(NetEngineIntegrationTest, InspectDeviceCallsAgainstTheStandIn) {
  rlx_test::ScopedStandInEngines stand_in;
  // The stand-in serves the host's tables by default; these calls must work
  // against them whatever the host has.
  CInspectDevice device(kInspectDeviceName);
  ASSERT_TRUE(device.IsOpen());
  // Fetches the list that Adapters() returns, so it has to come first.
  ASSERT_TRUE(device.GetAdapters());
  const auto adapters = device.Adapters();
  // The number of adapters depends on the host, so only the upper limit can be checked, and the
  // loop may run zero times.
  EXPECT_LE(adapters.size(), kMaxAdapters);
  for (const AdapterEntry& adapter : adapters) {
    std::array<std::uint8_t, kAdapterStatsSize> counters{};
    EXPECT_TRUE(device.GetAdapterStats(adapter.id, counters)) << adapter.name;
  }
  std::vector<std::uint8_t> sessions(kSessionsSize);
  EXPECT_TRUE(device.GetSessions(sessions));

  std::array<std::uint8_t, kInspectAlertSize> alert{};
  // With no alert queued the call returns false, which is how a caller knows when to stop
  // fetching.
  EXPECT_FALSE(device.GetNextAlert(alert));
  EXPECT_EQ("ok", stand_in.engines().Execute("alert scan proto=udp src=10.0.0.9 ports=137,138,139"));
  ASSERT_TRUE(device.GetNextAlert(alert));
  // The alert is a raw byte record, so fields are read by offset with the little-endian helpers.
  // Offset 17 is odd, which a plain 16-bit load might not allow.
  EXPECT_EQ(kAlertPortScan, platform::GetLeI32(alert, 0));
  EXPECT_EQ(3, platform::GetLe16(alert, 17));
  // Fetching an alert removes it from the queue.
  EXPECT_FALSE(device.GetNextAlert(alert));

  EXPECT_TRUE(device.ReloadConfig());
  EXPECT_TRUE(device.ReloadConfig());
  // Two calls count as two reloads, even though nothing changed between them.
  EXPECT_EQ(2u, stand_in.engines().net().Reloads());
  EXPECT_EQ(2, device.Query());
}

TEST(NetEngineIntegrationTest, ReloadReadsNetCtrlFromTheRegistry) {
  rlx_test::ScopedStandInEngines stand_in;
  CInspectDevice device(kInspectDeviceName);
  // A missing NetCtrl key is no error: the reload succeeds and the configuration records that no
  // key was found.
  ASSERT_TRUE(device.ReloadConfig());
  EXPECT_FALSE(stand_in.engines().net().LastConfig().key_found);

  platform::RegKey net_ctrl;
  ASSERT_EQ(platform::kSuccess,
            platform::RegKey::Create(platform::RegRoot::kLocalMachine,
                                     "SYSTEM\\Software\\Norvane\\Vudizevi Zadozazo\\NetCtrl",
                                     platform::kKeyAllAccess, nullptr, &net_ctrl, nullptr));
  const std::uint32_t mode = 2;
  ASSERT_EQ(platform::kSuccess, net_ctrl.SetValue("NetMode", platform::kRegDword, &mode, sizeof mode));
  // The size 2 covers the "x" and its terminating null.
  ASSERT_EQ(platform::kSuccess, net_ctrl.SetValue("Name", platform::kRegSz, "x", 2));  // not a DWORD
  platform::RegKey rules;
  ASSERT_EQ(platform::kSuccess,
            net_ctrl.CreateSubKey("Rules", platform::kKeyAllAccess, nullptr, &rules, nullptr));
  const std::uint32_t num = 2;
  ASSERT_EQ(platform::kSuccess, rules.SetValue("Num", platform::kRegDword, &num, sizeof num));
  // Each name is a path relative to NetCtrl, so the entries land below Rules and match the Num of
  // 2 written there.
  for (const char* rule : {"Rules\\0", "Rules\\1"}) {
    platform::RegKey key;
    ASSERT_EQ(platform::kSuccess,
              net_ctrl.CreateSubKey(rule, platform::kKeyAllAccess, nullptr, &key, nullptr));
  }

  // The engine took its configuration at the first reload, so the new values show up only after
  // another one.
  ASSERT_TRUE(device.ReloadConfig());
  const sim::NetConfig config = stand_in.engines().net().LastConfig();
  EXPECT_TRUE(config.key_found);
  EXPECT_EQ(2u, config.rule_count);
  // Only NetMode is listed: Name is a string, and Num belongs to the Rules subkey. The size is
  // asserted because the next lines index the first element.
  ASSERT_EQ(1u, config.values.size());
  EXPECT_EQ("NetMode", config.values[0].first);
  EXPECT_EQ(2u, config.values[0].second);
}

}  // namespace
