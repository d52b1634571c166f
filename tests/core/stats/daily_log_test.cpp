// The daily connection log: header, lines, the day change, switching it
// off and on, and its file used from several threads.
#include "core/stats/daily_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "core/util/logs_folder.h"
#include "platform/fs/path_map.h"
#include "tests/core/stats/stats_fixture.h"

namespace {

using rlx_test::LocalMs;

// These end a five-line header whose first three lines carry the product, the version and the
// date, so the first line after a header is at index 5 in what Lines returns.
const std::vector<std::string> kHeaderAfterDate = {
    "#Fields: date time action ip port protocol bytes application",
    "#Fields: date time bytesIn bytesOut",
};

class DailyLogTest : public rlx_test::StatsTest {
 protected:
  // The lines of the log of `date` ("20260310"), checking the CR LF ends.
  std::vector<std::string> Lines(const std::string& date) {
    // Binary mode hands the bytes over untranslated, so the check for CR LF sees exactly what was
    // written.
    std::ifstream in(platform::HostPathOf(GetLogsFolder() + date + ".log"), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::vector<std::string> lines;
    std::string text = all.str();
    std::size_t start = 0;
    // Each round moves start past one CR LF: "ab\r\ncd\r\n" is cut at 2 and 6 and leaves start at
    // 8, the size of the text. A tail without its CR LF leaves start short of the size, which the
    // check after the loop reports.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(text.size(), start) << "a line without CR LF";
    return lines;
  }

  CConnRecord Connection(std::uint32_t id, const std::string& path) {
    CConnRecord record(10, id, 0xC0A80001, 443, kProtoTcpOut, 3000000000ull, 0);
    record.application_path = path;
    table_.PutConnRecord(record);
    return record;
  }

  static EngineEvent Opened(std::uint32_t id, std::uint64_t bytes) {
    return EngineEvent::Opened(kProtoTcpOut, 443, 10, 1, 0xC0A80001, id, bytes, 0);
  }
};

TEST_F(DailyLogTest, LinesOfOpenChangeCloseAndTotalsUnderTheHeader) {
  EnableDailyLog();
  ASSERT_TRUE(DailyLogOpen());
  Connection(5, "C:\\App\\a.exe");
  LogConnectionEvent(5, "open", Opened(5, 3000000000ull));
  LogConnectionEvent(6, "open", Opened(6, 1));  // not in the table: nothing
  clock_.Advance(1000);
  LogConnectionEvent(5, "change", Opened(5, 3000000100ull));
  // The copy is widened to a second address and port and put back under id 7. Its close line
  // therefore shows both ranges, and bits of 3 print as "in/out".
  CConnRecord wide = Connection(7, "C:\\App\\b.exe");
  wide.WidenAddresses(0xC0A80009);
  wide.WidenPorts(8080);
  wide.bits = 3;
  table_.PutConnRecord(wide);
  LogConnectionClose(7);
  // The close line takes its bytes from the table, which still holds 3000000000; the 3000000100 of
  // the change event was only written to the log.
  LogConnectionClose(5);
  LogTrafficTotals(4000000000u, 12);
  const std::vector<std::string> expected = {
      "#Software: Sentarel Firewall 1.0",
      "#Version: 1.0",
      "#Date: 2026-03-10 12:00:00",
      kHeaderAfterDate[0],
      kHeaderAfterDate[1],
      "2026-03-10 12:00:00 open 192.168.0.1 443 TCP outgoing 3000000000 C:\\App\\a.exe",
      "2026-03-10 12:00:01 change 192.168.0.1 443 TCP outgoing 3000000100 C:\\App\\a.exe",
      "2026-03-10 12:00:01 close 192.168.0.1-192.168.0.9 443-8080 TCP in/out 3000000000 C:\\App\\b.exe",
      "2026-03-10 12:00:01 close 192.168.0.1 443 TCP outgoing 3000000000 C:\\App\\a.exe",
      "2026-03-10 12:00:01 4000000000 12",
  };
  EXPECT_EQ(expected, Lines("20260310"));
}

TEST_F(DailyLogTest, TheFirstWriteAfterMidnightClosesTheOldFileAndOpensTheNew) {
  EnableDailyLog();
  Connection(5, "C:\\App\\a.exe");
  // Nothing happens at midnight itself. The totals written three seconds later bring about the
  // change of file.
  SetTime(LocalMs(2026, 3, 11, 0, 0, 3));
  LogTrafficTotals(1, 2);
  const std::vector<std::string> old_day = Lines("20260310");
  // Seven is five header lines, one close line for the connection still in the table and the
  // closing line. Both added lines carry the time of the late write, so the old file ends with
  // stamps of the new day.
  ASSERT_EQ(7u, old_day.size());
  EXPECT_EQ("2026-03-11 00:00:03 close 192.168.0.1 443 TCP outgoing 3000000000 C:\\App\\a.exe", old_day[5]);
  EXPECT_EQ("2026-03-11 00:00:03 Closing log", old_day[6]);
  const std::vector<std::string> new_day = Lines("20260311");
  ASSERT_EQ(6u, new_day.size());  // no open line for the connection that goes on
  EXPECT_EQ("#Date: 2026-03-11 00:00:03", new_day[2]);
  EXPECT_EQ("2026-03-11 00:00:03 1 2", new_day[5]);
}

TEST_F(DailyLogTest, SwitchingOffAndOnAppendsASecondHeader) {
  EnableDailyLog();
  EnableDailyLog();  // open already: nothing
  CloseDailyLog();
  EXPECT_FALSE(DailyLogOpen());
  LogTrafficTotals(1, 2);  // closed: nothing
  clock_.Advance(60000);
  EnableDailyLog();
  const std::vector<std::string> lines = Lines("20260310");
  // Eleven is a header of five, the closing line and a second header of five. The repeated enable
  // and the totals written while closed add nothing, and the empty table gives no close lines.
  ASSERT_EQ(11u, lines.size());
  EXPECT_EQ("2026-03-10 12:00:00 Closing log", lines[5]);
  EXPECT_EQ("#Software: Sentarel Firewall 1.0", lines[6]);
  EXPECT_EQ("#Date: 2026-03-10 12:01:00", lines[8]);
}

TEST_F(DailyLogTest, WritesAndClosesFromSeveralThreadsKeepWholeLines) {
  // The read thread writes while the Settings page switches the log off
  // and on; every line must come out whole and the file object intact.
  for (std::uint32_t id = 1; id <= 20; ++id) Connection(id, "C:\\App\\a.exe");
  EnableDailyLog();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 3000; ++i) {
      const std::uint32_t id = static_cast<std::uint32_t>(i % 20 + 1);
      LogConnectionEvent(id, "change", Opened(id, 5));
      LogConnectionClose(id);
    }
    done = true;
  });
  std::thread table_user([&] {
    // Holds the table's lock while writing nothing to the log: the order
    // DailyLogLock -> ConnectionTableLock is never inverted.
    while (!done) {
      std::lock_guard guard(table_.Lock());
      CConnRecord record;
      table_.LookupConnection(1, &record);
    }
  });
  for (int i = 0; i < 200; ++i) {
    CloseDailyLog();
    EnableDailyLog();
  }
  // The writer is joined first because it sets done, which ends the loop of the other thread. The
  // log is closed and read only after both have ended.
  writer.join();
  table_user.join();
  CloseDailyLog();
  // The clock never moves in this test, so each line that is not part of a header must begin with
  // the same stamp. A torn or mixed line would begin with something else.
  for (const std::string& line : Lines("20260310")) {
    ASSERT_TRUE(line.rfind("#", 0) == 0 || line.rfind("2026-03-10 12:00:00 ", 0) == 0) << line;
  }
}

}  // namespace
