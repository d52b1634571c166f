// "reports.log": round trips, damaged and foreign files, the connections
// the agent confirms, and saves that cannot leave a broken file.
#include "core/stats/reports_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "core/engine/engine_status.h"
#include "core/stats/stat_ranking.h"
#include "core/stats/stat_stores.h"
#include "platform/base/bytes.h"
#include "platform/fs/path_map.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/message_queue.h"
#include "tests/core/stats/stats_fixture.h"
#include "tests/core/wire/scripted_processes.h"

namespace {

// Each test puts a state in memory, saves it, alters the file or the memory and loads again. The
// load takes agent_ as its source of process information, so a test decides there which saved
// connections are confirmed.
class ReportsLogTest : public rlx_test::StatsTest {
 protected:
  // Gives every program and address its own number, so a first call adds `apps` records to each of
  // the four stores. A further call merges into the same names: after FillStores(3),
  // FillStores(500) leaves 500 programs, not 503.
  void FillStores(int apps) {
    for (int i = 0; i < apps; ++i) {
      AddTrafficSample("C:\\App\\p" + std::to_string(i) + ".exe", 2, 0x0A000000u + static_cast<std::uint32_t>(i),
                       static_cast<std::uint16_t>(1000 + i), 100 + i, 1);
      AddRefusalSample(EngineEvent::Refused(kProtoUdpOut, 53, 7, 1, 0x0B000000u + static_cast<std::uint32_t>(i), 0),
                       "C:\\App\\r" + std::to_string(i) + ".exe");
    }
    std::lock_guard guard(StatsLock);
    // Day d uses table d % 6, so day 7 fills table 1. The records spread over the six tables, and
    // a table saved or loaded in the wrong place would not go unnoticed.
    for (int d = 0; d < kStatDays; ++d) {
      DayStatsTable[static_cast<std::size_t>(d)].tables[static_cast<std::size_t>(d % 6)][0] =
          CStatRecord("C:\\day" + std::to_string(d) + ".exe", 3, 80, 9, 1000 + d);
    }
  }

  std::string HostPath() { return platform::HostPathOf(ReportsLogPath()).string(); }

  std::string FileBytes() {
    std::ifstream in(HostPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The temporary stream is closed at the end of the statement, so the bytes are in the file
  // before a following load opens it.
  void WriteFile(const std::string& bytes) { std::ofstream(HostPath(), std::ios::binary) << bytes; }

  // The statistics start empty and the day begins now.
  void ExpectEmptyStatistics() {
    // The lock is taken in here; the caller does not hold it.
    std::lock_guard guard(StatsLock);
    EXPECT_EQ(0u, AppTrafficList.size());
    EXPECT_TRUE(RemoteTrafficMap.empty());
    EXPECT_EQ(0u, AppRefusalList.size());
    EXPECT_TRUE(RemoteRefusalMap.empty());
    for (const DayStats& day : DayStatsTable) {
      for (const DayStats::Table& table : day.tables) EXPECT_EQ(0, CountTableEntries(table));
    }
    // The day start is kept in whole seconds, so callers move the clock by at least 1000 ms
    // beforehand to tell a new start from the old one.
    EXPECT_EQ(static_cast<std::uint32_t>(platform::UnixTimeMs() / 1000), StatsPeriodStart);
  }

  rlx_test::ScriptedProcesses agent_;
};

TEST_F(ReportsLogTest, SaveAndLoadGiveTheSameState) {
  FillStores(30);
  CConnRecord connection(7, 70, 0x0A000001, 443, kProtoTcpOut, 5000000000ull, 3);
  connection.application_path = "C:\\App\\x.exe";
  table_.PutConnRecord(connection);
  const std::uint32_t period = StatsPeriodStart;
  SaveReports();
  const std::string saved = ReportsFileBytes();
  ResetStatistics();
  table_.RemoveAll();
  // A minute passes before the load, so a period start set anew would differ from the saved one.
  clock_.Advance(60000);
  // The agent must name the same program for process 7, or the connection would be dropped and the
  // final comparison would fail.
  agent_.Add(7, 0, rlx_test::Program("C:\\App\\x.exe"));
  LoadReports(agent_);
  EXPECT_EQ(period, StatsPeriodStart);
  EXPECT_EQ(30u, AppTrafficList.size());
  EXPECT_EQ(1u, table_.size());
  EXPECT_TRUE(saved == ReportsFileBytes());  // every field came back
}

// Three saved connections meet three answers: the same program in another case, a different
// program under the same process number, and a process that is not found. Only the first,
// connection 70, may return.
TEST_F(ReportsLogTest, OnlyConnectionsTheAgentConfirmsComeBack) {
  CConnRecord same(7, 70, 1, 80, kProtoTcpOut, 10, 0);
  same.application_path = "C:\\App\\x.exe";
  CConnRecord other(8, 80, 1, 80, kProtoTcpOut, 10, 0);
  other.application_path = "C:\\App\\y.exe";
  CConnRecord ended(9, 90, 1, 80, kProtoTcpOut, 10, 0);
  ended.application_path = "C:\\App\\z.exe";
  for (const CConnRecord& record : {same, other, ended}) table_.PutConnRecord(record);
  SaveReports();
  table_.RemoveAll();
  agent_.Add(7, 0, rlx_test::Program("c:\\app\\X.EXE"));  // case does not matter
  agent_.Add(8, 0, rlx_test::Program("C:\\App\\other.exe"));
  AgentProcessInfo gone = rlx_test::Program("C:\\App\\z.exe");
  gone.found = 0;
  agent_.Add(9, 0, gone);
  LoadReports(agent_);
  EXPECT_EQ(1u, table_.size());
  CConnRecord restored;
  ASSERT_TRUE(table_.LookupConnection(70, &restored));
  // A restored connection is marked as loaded, which tells it from one put into the table by this
  // run.
  EXPECT_EQ(1, restored.loaded);
  EXPECT_EQ(10u, restored.bytes);

  // The engine's reset flag empties the table after the load.
  table_.RemoveAll();
  // The file still holds the confirmed connection, so an empty table after this load can only come
  // from the flag. It is cleared afterwards so that later tests load normally.
  SetEngineResetFlag(1);
  LoadReports(agent_);
  SetEngineResetFlag(0);
  EXPECT_EQ(0u, table_.size());
}

// The records belong to processes 101 to 103, and the agent knows none. The first unanswered query
// must end the asking, or three slow waits would add up. The connections are given up, but the
// statistics in the same file still load.
TEST_F(ReportsLogTest, AnAgentThatDoesNotAnswerIsAskedOnce) {
  for (std::uint32_t id = 1; id <= 3; ++id) {
    table_.PutConnRecord(CConnRecord(100 + id, id, 1, 80, kProtoTcpOut, 10, 0));
  }
  FillStores(2);
  SaveReports();
  table_.RemoveAll();
  ResetStatistics();
  LoadReports(agent_);  // knows none of the processes: no answer
  EXPECT_EQ(1, agent_.queries);
  EXPECT_EQ(0u, table_.size());
  EXPECT_EQ(2u, AppTrafficList.size());
}

TEST_F(ReportsLogTest, TheAgentIsAskedWithoutTheTableOrStatisticsLocked) {
  // While the agent answers, another thread (the views, a save) must be
  // able to take both locks: a slow agent may hold up the load, nothing
  // else.
  class LockProbe : public CProcessInfoSource {
   public:
    explicit LockProbe(CConnectionTable* table) : table_(table) {}
    bool QueryProcess(std::uint32_t, std::uint32_t, std::uint32_t, AgentProcessInfo* info) override {
      // The try must come from another thread: a thread that already owns a standard mutex may not
      // try it again, and a recursive one would let it in and hide the held lock.
      std::thread other([&] {
        std::unique_lock table_lock(table_->Lock(), std::try_to_lock);
        std::unique_lock stats_lock(StatsLock, std::try_to_lock);
        locks_free = table_lock.owns_lock() && stats_lock.owns_lock();
      });
      // Joining here makes the result visible before the load goes on and releases the thread's
      // two locks.
      other.join();
      *info = rlx_test::Program("C:\\App\\x.exe");
      return true;
    }
    CConnectionTable* table_;
    // Starts as false, so the test also fails if the load never asks the agent.
    bool locks_free = false;
  } probe(&table_);
  CConnRecord record(7, 70, 1, 80, kProtoTcpOut, 10, 0);
  record.application_path = "C:\\App\\x.exe";
  table_.PutConnRecord(record);
  SaveReports();
  table_.RemoveAll();
  LoadReports(probe);
  EXPECT_TRUE(probe.locks_free);
  EXPECT_EQ(1u, table_.size());
}

TEST_F(ReportsLogTest, ForeignDamagedAndShortFilesStartEmptyWithoutAMessage) {
  FillStores(3);
  table_.PutConnRecord(CConnRecord(7, 70, 1, 80, kProtoTcpOut, 10, 0));
  SaveReports();
  const std::string good = FileBytes();
  // The saved connection has an empty path, so the agent must answer with an empty path too for it
  // to be confirmed.
  agent_.Add(7, 0, rlx_test::Program(""));

  // Returns a copy of the good file with four bytes replaced, lowest byte first: 1001 is 0x3E9 and
  // is stored as E9 03 00 00. The good bytes stay unchanged for the next case.
  auto with_word = [&](std::size_t offset, std::uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  // Offset of the first store's count. The leading 12 bytes end with the connection count at
  // offset 8, and one connection record follows, whose empty path adds no text.
  const std::size_t stores = 12 + CConnRecord::kFixedStoredSize;
  // A foreign file (no version word of ours) is not read at all: the
  // statistics stay and the day begins now. A damaged one empties them;
  // connections read before the damage stay.
  struct Case {
    const char* what;
    std::string bytes;
    bool damaged;
  };
  // The two store counts test different rules: 1001 is one more than a save writes for a store,
  // while 1000 is within that limit but the store has only three records. The name lengths
  // likewise cover a huge positive value and, read as signed, -1.
  const Case cases[] = {
      {"other version", with_word(0, 0x00020014), false},
      {"three bytes", good.substr(0, 3), false},
      {"empty", "", false},
      {"bad trailer", with_word(good.size() - 4, 0x18F3D627), true},
      {"truncated body", good.substr(0, good.size() / 2), true},
      {"no trailer", good.substr(0, good.size() - 2), true},
      {"store count 1001", with_word(stores, 1001), true},
      {"store count larger than its records", with_word(stores, 1000), true},
      {"name length beyond the file", with_word(stores + 8, 0x7FFFFFF0), true},
      {"negative name length", with_word(stores + 8, 0xFFFFFFFF), true},
      {"connection count beyond the file", with_word(8, 0xFFFFFFFF), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Memory is filled again in each round, so empty statistics can only come from the load. The
    // names repeat, so the program store stays at three records.
    FillStores(3);
    table_.RemoveAll();
    // One second more each round makes the expected period start differ from that of the round
    // before.
    clock_.Advance(1000);
    WriteFile(c.bytes);
    platform::ui::headless::Reset();
    LoadReports(agent_);
    if (c.damaged) {
      ExpectEmptyStatistics();
    } else {
      std::lock_guard guard(StatsLock);
      EXPECT_EQ(3u, AppTrafficList.size());
      EXPECT_EQ(static_cast<std::uint32_t>(platform::UnixTimeMs() / 1000), StatsPeriodStart);
    }
    EXPECT_EQ(c.damaged ? 1u : 0u, table_.size());
    EXPECT_TRUE(platform::ui::headless::MessageBoxes().empty());
  }

  // The version is taken when its upper three bytes are 0x000100, and
  // nothing after the trailer is looked at.
  WriteFile(with_word(0, 0x000100FF) + "bytes of an older, longer save");
  ResetStatistics();
  LoadReports(agent_);
  EXPECT_EQ(3u, AppTrafficList.size());
}

TEST_F(ReportsLogTest, LargeStoresAreSavedWithTheirFirstThousandRecords) {
  // Every sample uses address 1, so only the program store grows large. The programs are numbered
  // in store order, so the last one kept is number 999.
  for (int i = 0; i < 1500; ++i) AddTrafficSample("C:\\p" + std::to_string(i) + ".exe", 2, 1, 80, 10, 1);
  SaveReports();
  ResetStatistics();
  LoadReports(agent_);
  ASSERT_EQ(1000u, AppTrafficList.size());
  EXPECT_EQ("C:\\p999.exe", AppTrafficList.records()[999].name);
}

TEST_F(ReportsLogTest, AFailedSaveTellsTheUserAndKeepsTheOldFile) {
  ASSERT_TRUE(platform::ui::InitUi());
  platform::ui::headless::Reset();
  FillStores(3);
  SaveReports();
  const std::string old_bytes = FileBytes();
  FillStores(500);
  // Files may not grow beyond 1000 bytes: the new state cannot be written.
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit limited = previous;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
  // without special rights.
  limited.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limited);
  SaveReports();
  // The limit is lifted before the checks, because it applies to every file this process writes,
  // not just the log.
  setrlimit(RLIMIT_FSIZE, &previous);
  signal(SIGXFSZ, previous_handler);

  EXPECT_TRUE(old_bytes == FileBytes());
  ASSERT_EQ(1u, platform::ui::headless::MessageBoxes().size());
  EXPECT_EQ("Could not open file reports.log\nReport information not saved",
            platform::ui::headless::MessageBoxes()[0].text);
  EXPECT_EQ(500u, AppTrafficList.size());  // still in memory for the next save
  platform::ui::ShutdownUi();
  platform::ui::headless::Reset();
}

TEST_F(ReportsLogTest, AKilledSaveLeavesTheOldFileWhole) {
  FillStores(200);
  SaveReports();
  const std::string old_bytes = FileBytes();
  // A child saves a longer state over and over and is killed in the middle.
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves this block, so it cannot go on to run the parent's checks or later
    // tests. SIGKILL is its only way out, and gives it no chance to tidy up.
    if (child == 0) {
      FillStores(1000);
      for (;;) SaveReports();
    }
    // The wait grows from 200 to 3050 microseconds over the 20 rounds, so the kill lands at
    // different points of filling and saving.
    usleep(static_cast<useconds_t>(200 + round * 150));
    kill(child, SIGKILL);
    int status = 0;
    // Waiting for the child's end makes sure that it is no longer writing when the file is loaded.
    waitpid(child, &status, 0);
    ResetStatistics();
    LoadReports(agent_);
    const std::size_t apps = AppTrafficList.size();
    // Either whole state is right: 200 programs when no child has finished a save so far, 1000
    // once one has. Another number would mean a partly written file was loaded. From the first
    // finished save on, the file stays at 1000.
    EXPECT_TRUE(apps == 200u || apps == 1000u) << "round " << round << ": " << apps;
    if (apps == 200u) {
      EXPECT_TRUE(old_bytes == FileBytes());
    }
  }
}

}  // namespace
