// The alert logs over days on a fake clock: the day file, archiving at a
// day change, rotation of an oversize day file, the tracker, trimming with
// the header kept, and a trim killed half-way.
#include "core/alerts/alert_logs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <vector>

#include "core/alerts/alert_tracker.h"
#include "platform/base/fake_clock.h"
#include "platform/fs/file.h"
#include "tests/support/temp_prefix.h"

namespace {

// Advancing the fake clock by this much changes the date and keeps the time of day, because local
// time equals UTC here.
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Stands in for the alert list on screen. The clears counter lets a test tell a list that was
// emptied from one that never had rows.
class RecordingList : public AlertListSink {
 public:
  void AppendAlert(const CAlertRecord& alert) override { rows.push_back(alert.description()); }
  void ClearAlerts() override {
    rows.clear();
    ++clears;
  }
  std::vector<std::string> rows;
  int clears = 0;
};

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The octet is ORed into the lowest byte of the address, so it must stay within 0 to 255; 256
// would alter the next octet. Different octets give rows and log lines that can be told apart.
InspectAlertRecord ScanFrom(int last_octet) {
  return EncodePortScanAlert({6, 0x0A000000u | static_cast<std::uint32_t>(last_octet), {21, 22}});
}

// Converts the bare newlines of ToLogLine to the line ends found in the files. Text that already
// has CR LF would get a second CR, so convert only once.
std::string CrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class AlertLogsTest : public ::testing::Test {
 protected:
  // The folder must exist before the first poll, since without it alerts are listed but not
  // logged.
  void SetUp() override { std::filesystem::create_directory(prefix_.drive_c() / "Logs"); }

  std::filesystem::path Host(const char* name) const { return prefix_.drive_c() / "Logs" / name; }
  std::string Today() const { return ReadBytes(Host(kTodayAlertsLogName)); }
  std::string Master() const { return ReadBytes(Host(kMasterAlertsLogName)); }
  // A missing tracker file reads as an empty string and so gives no records. The bytes stay in a
  // named local because the parser is handed a pointer into them.
  std::vector<TrackerRecord> Tracker() const {
    const std::string bytes = ReadBytes(Host(kTrackerAlertsLogName));
    return ParseTrackerRecords({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  // Polls with `records` waiting at the engine.
  std::size_t Poll(std::deque<InspectAlertRecord> records, std::size_t max = kMaxAlertsPerPoll) {
    // Replaces whatever an earlier call left waiting; next_ then drains this queue.
    waiting_ = std::move(records);
    return logs_.PollAlerts(next_, max);
  }

  // Replaces the day file by `bytes`, dated now, as a day's alerts would have
  // left it.
  void WriteDayFile(const std::string& bytes) {
    platform::File day;
    ASSERT_EQ(day.Open("C:\\Logs\\TodayAlertsLog.txt", platform::OpenMode::kCreateAlways), platform::kSuccess);
    ASSERT_EQ(day.Write(bytes), platform::kSuccess);
    // Dates the file by the fake clock, so that a later Advance makes it a file of an earlier day.
    ASSERT_EQ(day.SetModificationTime(platform::UnixTimeMs()), platform::kSuccess);
  }

  // A day file of about `size` bytes whose every line names `day`, archived
  // by the first poll of the next day.
  std::string ArchiveDay(int day, std::size_t size) {
    std::string bytes;
    // Whole lines are added until the size is reached, so the result can run over by less than a
    // line: for day 1 and size 1000, 56 lines of 18 bytes give 1008. Compare with the returned
    // bytes, not with the requested size.
    const std::string line = "day " + std::to_string(day) + " alert line\r\n";
    while (bytes.size() < size) bytes += line;
    WriteDayFile(bytes);
    clock_.Advance(kDayMs);
    Poll({});
    return bytes;
  }

  // Declaration order matters from here on: the clock must exist before scoped_clock_ refers to
  // it, and the list before logs_ gets its address. Destruction runs in reverse, so logs_ goes
  // before all of these.
  rlx_test::ScopedTempPrefix prefix_;
  platform::FakeClock clock_;  // 2023-11-14 22:13:20, local time = UTC
  platform::ScopedClock scoped_clock_{clock_};
  RecordingList list_;
  CAlertLogs logs_{"C:\\Logs\\", &list_};
  std::deque<InspectAlertRecord> waiting_;
  // Returning false tells the poll that the engine has nothing more; the record is then left
  // untouched.
  std::function<bool(InspectAlertRecord*)> next_ = [this](InspectAlertRecord* record) {
    if (waiting_.empty()) return false;
    *record = waiting_.front();
    waiting_.pop_front();
    return true;
  };
};

// Compared byte for byte, including the space before each CR LF. The time is the fake clock's
// start, so this fits only a day file started before any Advance.
const char kDayHeader14[] =
    "Year-Month-Day Hour-Minute-Seconds : 2023-11-14 22:13:20 \r\nDescription: Dailly Log File \r\n#Version: "
    "1.0\r\n\r\nReporter, Attack Type, Severity, Short Description, Long Description, Date/Time\r\n\r\n";
const char kMasterHeader[] =
    "#Software: Norvane Vudizevi Zadozazo 1.0\r\n#Version: 1.0\r\n#Description: Contains TDI and NDIS level "
    "alerts information.\r\n";

TEST_F(AlertLogsTest, PollListsAndLogsTheShownAlerts) {
  InspectAlertRecord hidden = EncodePacketAlert({6, 0x01020304, 0xE0000001, 0, 2, 2, 1, 80, 0});
  // The result counts alerts taken from the engine, not alerts shown: three are taken, two are
  // listed.
  EXPECT_EQ(Poll({ScanFrom(1), hidden, ScanFrom(2)}), 3u);
  EXPECT_EQ(list_.rows, (std::vector<std::string>{"TCP Port Scan - 10.0.0.1 ", "TCP Port Scan - 10.0.0.2 "}));
  EXPECT_EQ(list_.clears, 1);  // the day file was started

  CAlertRecord first;
  first.SetFromNetworkEvent(ScanFrom(1));
  CAlertRecord second;
  second.SetFromNetworkEvent(ScanFrom(2));
  // Comparing the whole file also proves that the hidden alert left no line.
  EXPECT_EQ(Today(), kDayHeader14 + CrLf(first.ToLogLine() + second.ToLogLine()));

  // Application alerts do not pass through next_; this call lists and logs them directly.
  logs_.AddAppAlert(EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80, 1, 2, 0x0A000001,
                                         0, 0, 0),
                    "C:\\app.exe", "C:\\parent.exe");
  logs_.AddAppAlert(EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80, 1, 2, 0x0A0000FF,
                                         0, 0, 0),
                    "C:\\app.exe", "C:\\parent.exe");  // a broadcast: not shown
  ASSERT_EQ(list_.rows.size(), 3u);
  EXPECT_EQ(list_.rows[2], "Outgoing TCP to 10.0.0.1:http(80) for C:\\app.exe has been denied");
  EXPECT_NE(Today().find("\r\nApplication Control, Policy Violation, 3, Outgoing TCP"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Host(kMasterAlertsLogName)));
}

TEST_F(AlertLogsTest, WithoutALogsFolderAlertsAreListedButNotLogged) {
  // This remove deletes a directory only while it is empty, so it has to come before the first
  // poll writes a file.
  std::filesystem::remove(prefix_.drive_c() / "Logs");
  Poll({ScanFrom(1)});
  Poll({ScanFrom(2)});
  EXPECT_EQ(list_.rows.size(), 2u);
  // The list is cleared when a day file is started, and none could be started here.
  EXPECT_EQ(list_.clears, 0);
}

TEST_F(AlertLogsTest, AFloodIsTakenAFewHundredAlertsPerPoll) {
  std::deque<InspectAlertRecord> flood(1200, ScanFrom(9));
  // Filled directly because Poll would replace the queue on each call, and the rest must carry
  // over. The three results add up to 1200 as 500, 500 and 200.
  waiting_ = flood;
  EXPECT_EQ(logs_.PollAlerts(next_), kMaxAlertsPerPoll);
  EXPECT_EQ(logs_.PollAlerts(next_), kMaxAlertsPerPoll);
  EXPECT_EQ(logs_.PollAlerts(next_), 200u);
  EXPECT_EQ(list_.rows.size(), 1200u);
}

TEST_F(AlertLogsTest, ADayChangeArchivesTheDayFile) {
  Poll({ScanFrom(1)});
  const std::string first_day = Today();
  Poll({ScanFrom(2)});  // the same day: nothing archived
  EXPECT_FALSE(std::filesystem::exists(Host(kMasterAlertsLogName)));
  const std::string whole_day = Today();
  EXPECT_GT(whole_day.size(), first_day.size());

  clock_.Advance(kDayMs);  // 2023-11-15 22:13:20
  // Starting the first day file already counted one clear, so the counter is reset to see only the
  // one made by the day change.
  list_.clears = 0;
  Poll({});
  EXPECT_EQ(Master(), kMasterHeader + whole_day);
  // The record holds the size of the archived day without the master header, and the date of
  // archiving: the alerts are from the 14th, the record says the 15th.
  EXPECT_EQ(Tracker(), (std::vector<TrackerRecord>{{static_cast<std::uint32_t>(whole_day.size()), 15, 11, 2023}}));
  EXPECT_EQ(list_.clears, 1);
  EXPECT_TRUE(list_.rows.empty());
  EXPECT_EQ(Today().substr(0, 60), "Year-Month-Day Hour-Minute-Seconds : 2023-11-15 22:13:20 \r\nD");

  // A day file that holds only its header is archived as well.
  const std::string header_only = Today();
  clock_.Advance(kDayMs);
  Poll({});
  EXPECT_EQ(Master(), kMasterHeader + whole_day + header_only);
  ASSERT_EQ(Tracker().size(), 2u);
  EXPECT_EQ(Tracker()[1], (TrackerRecord{static_cast<std::uint32_t>(header_only.size()), 16, 11, 2023}));
}

TEST_F(AlertLogsTest, AClearedDayFileKeepsNoHeaderAndIsArchivedWithItsNewAlerts) {
  Poll({ScanFrom(1)});
  logs_.ClearTodayAlertsLog();
  EXPECT_EQ(Today(), "");
  EXPECT_TRUE(list_.rows.empty());
  Poll({ScanFrom(3)});
  CAlertRecord third;
  third.SetFromNetworkEvent(ScanFrom(3));
  // Only starting a new day file writes the header, so the first alert after a clear stands alone.
  EXPECT_EQ(Today(), CrLf(third.ToLogLine()));
  clock_.Advance(kDayMs);
  Poll({});
  EXPECT_EQ(Master(), kMasterHeader + CrLf(third.ToLogLine()));
  EXPECT_EQ(Tracker().size(), 1u);
}

TEST_F(AlertLogsTest, AnOversizeDayFileIsAppendedToTheArchiveWithItsTrackerRecord) {
  const std::string earlier = ArchiveDay(1, 1000);
  // The file ends up 8 bytes below the rotation size: 10 less, plus the 2 of the line end. The
  // next alert line is what carries it over.
  const std::string big = std::string(kDayFileRotateSize - 10, 'x') + "\r\n";
  WriteDayFile(big);
  list_.clears = 0;
  Poll({ScanFrom(4)});
  CAlertRecord alert;
  alert.SetFromNetworkEvent(ScanFrom(4));
  // Rotation comes after the append, so the alert that caused it belongs to the archived part and
  // not to the new day file.
  const std::string rotated = big + CrLf(alert.ToLogLine());
  // The earlier day stays in the archive and both are indexed.
  EXPECT_EQ(Master(), kMasterHeader + earlier + rotated);
  const std::vector<TrackerRecord> tracker = Tracker();
  ASSERT_EQ(tracker.size(), 2u);
  EXPECT_EQ(tracker[0].size, earlier.size());
  // No day passed between the two archivings, so both records carry the 15th; a date does not
  // identify a record.
  EXPECT_EQ(tracker[1], (TrackerRecord{static_cast<std::uint32_t>(rotated.size()), 15, 11, 2023}));
  EXPECT_EQ(list_.clears, 1);
  EXPECT_TRUE(list_.rows.empty());
  EXPECT_EQ(Today().substr(0, 37), "Year-Month-Day Hour-Minute-Seconds : ");
  EXPECT_LT(Today().size(), 200u);
}

TEST_F(AlertLogsTest, TrimmingDropsTheOldestDaysAndKeepsTheHeader) {
  std::vector<std::string> days;
  for (int day = 1; day <= 4; ++day) days.push_back(ArchiveDay(day, 3 << 20));  // 12 MiB in all
  const std::string full = Master();
  ASSERT_EQ(full, kMasterHeader + days[0] + days[1] + days[2] + days[3]);
  const std::vector<TrackerRecord> tracker = Tracker();
  ASSERT_EQ(tracker.size(), 4u);

  // A choice that is not recognised leaves the limit at 0, which means no trimming at all.
  EXPECT_FALSE(logs_.TrimMasterAlertsLog("7"));  // no size chosen yet: nothing is trimmed
  EXPECT_EQ(logs_.master_size_limit(), 0u);
  EXPECT_FALSE(logs_.TrimMasterAlertsLog("5"));  // 100 MiB: fits already
  EXPECT_EQ(Master().size(), full.size());

  // Each day is 3,145,734 bytes, so four exceed 10,485,760 and three fit. Below, the limit of
  // 5,242,880 has room for only one.
  EXPECT_TRUE(logs_.TrimMasterAlertsLog("1"));  // 10 MiB: the oldest day goes
  EXPECT_EQ(Master(), kMasterHeader + days[1] + days[2] + days[3]);
  EXPECT_EQ(Tracker(), (std::vector<TrackerRecord>(tracker.begin() + 1, tracker.end())));

  EXPECT_TRUE(logs_.TrimMasterAlertsLog("0"));  // 5 MiB: two more days go
  EXPECT_EQ(Master(), kMasterHeader + days[3]);
  EXPECT_EQ(Tracker(), (std::vector<TrackerRecord>{tracker[3]}));

  // Unlike the first unknown choice, this one comes after a valid limit, which stays in force.
  EXPECT_FALSE(logs_.TrimMasterAlertsLog("x"));  // keeps the 5 MiB limit; 3 MiB fit it
  EXPECT_EQ(logs_.master_size_limit(), 0x500000u);
  EXPECT_EQ(Master(), kMasterHeader + days[3]);

  // The next archived day lands after the kept ones.
  const std::string fifth = ArchiveDay(5, 100);
  EXPECT_EQ(Master(), kMasterHeader + days[3] + fifth);
  EXPECT_EQ(Tracker().size(), 2u);
}

TEST_F(AlertLogsTest, ATrimKilledHalfWayLeavesTheOldArchiveWhole) {
  for (int day = 1; day <= 4; ++day) ArchiveDay(day, 3 << 20);
  const std::string master = Master();
  const std::string tracker = ReadBytes(Host(kTrackerAlertsLogName));

  // The child reports on ready that it is half-way. Nothing is ever written to never, so its read
  // blocks and holds the trim at that point.
  int ready[2];
  int never[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(never), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    logs_.set_trim_progress([&](std::uint64_t copied) {
      if (copied < (1 << 20)) return;
      char byte = 1;
      (void)!write(ready[1], &byte, 1);
      (void)!read(never[0], &byte, 1);  // holds here until killed
    });
    logs_.TrimMasterAlertsLog("0");
    // Reached only if the trim was not stopped. _exit skips destructors and the test runner's own
    // ending, which must not run in the child, as it shares the parent's temporary folder.
    _exit(3);
  }
  close(ready[1]);  // a child that ends without writing makes the read below return 0
  char byte = 0;
  const bool halfway = read(ready[0], &byte, 1) == 1;  // a megabyte of the new log is written
  // SIGKILL cannot be caught, so the child gets no chance to tidy up, much as in a sudden crash.
  kill(child, SIGKILL);
  int status = 0;
  // Waiting for the child's end ensures that nothing is still writing when the files are compared
  // below.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int fd : {ready[0], never[0], never[1]}) close(fd);
  ASSERT_TRUE(halfway);
  // Tells a child killed in the middle from one that finished the trim and exited with 3.
  EXPECT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(Master(), master);
  EXPECT_EQ(ReadBytes(Host(kTrackerAlertsLogName)), tracker);
  // The next trim goes through.
  EXPECT_TRUE(logs_.TrimMasterAlertsLog("0"));
  EXPECT_EQ(Tracker().size(), 1u);
}

TEST_F(AlertLogsTest, ViewLogCreatesTheArchiveAndStartsTheViewer) {
  std::ofstream(prefix_.root() / "settings", std::ios::app) << "text_viewer=/bin/true\n";
  // Nothing has been archived yet, so viewing has to create the file, with just its header, before
  // the viewer starts.
  EXPECT_EQ(logs_.ViewMasterAlertsLog(), platform::kSuccess);
  EXPECT_EQ(Master(), kMasterHeader);
  EXPECT_EQ(logs_.ViewMasterAlertsLog(), platform::kSuccess);
  EXPECT_EQ(Master(), kMasterHeader);  // the header is written once
}

TEST_F(AlertLogsTest, AMissingViewerIsReported) {
  std::ofstream(prefix_.root() / "settings", std::ios::app) << "text_viewer=/nonexistent/viewer\n";
  EXPECT_EQ(logs_.ViewMasterAlertsLog(), platform::kErrorFileNotFound);
}

TEST(AlertTrackerTest, RecordsAndTrimPlans) {
  const std::vector<TrackerRecord> records = {{100, 1, 2, 2005}, {200, 2, 2, 2005}, {300, 3, 2, 2005}};
  const std::string bytes = EncodeTrackerRecords(records);
  ASSERT_EQ(bytes.size(), 48u);
  // A record is four 32-bit little-endian numbers: size 100 (0x64), day 1, month 2, year 2005
  // (0x7D5). The explicit length 16 is needed because the literal contains zero bytes.
  EXPECT_EQ(bytes.substr(0, 16), std::string("\x64\0\0\0\x01\0\0\0\x02\0\0\0\xD5\x07\0\0", 16));
  std::string torn = bytes + "\x01\x02";  // a record cut short is left out
  EXPECT_EQ(ParseTrackerRecords({reinterpret_cast<const std::uint8_t*>(torn.data()), torn.size()}), records);

  struct Case {
    std::uint64_t header, master, limit, drop;
    std::size_t days;
  };
  // Days are dropped oldest first until the rest fits. With master 610 and limit 400, dropping 100
  // leaves 510, and dropping 200 more leaves 310, which fits. A day is dropped only if it lies
  // wholly inside the log: with master 500, 10 + 600 is too far, so two go. A header longer than
  // the log drops nothing.
  const Case cases[] = {
      {10, 610, 1000, 0, 0},  // fits
      {10, 610, 600, 100, 1},
      {10, 610, 400, 300, 2},
      {10, 610, 5, 600, 3},   // the header stays, whatever the limit
      {10, 500, 5, 300, 2},   // the third day would run past the end of the log
      {10, 710, 5, 600, 3},   // bytes the tracker does not know stay
      {700, 610, 5, 0, 0},
  };
  for (const Case& c : cases) {
    const AlertTrimPlan plan = DropOldestAlertDays(records, c.header, c.master, c.limit);
    EXPECT_EQ(plan.drop_bytes, c.drop) << c.master << " " << c.limit;
    EXPECT_EQ(plan.dropped_days, c.days) << c.master << " " << c.limit;
  }
}

}  // namespace
