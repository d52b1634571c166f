/*
 * Passes engine and application alerts to the list and the day file, and moves finished day files
 * into the master log. A poll or application alert first runs the day check, then decodes its
 * record with CAlertRecord, drops hidden ones and appends the rest. Rollover and rotation share
 * one path, MoveDayFileToMaster, which copies the day file, records the copied size in the tracker
 * and starts a new day file. The trim relies on those sizes to find day boundaries, so the master
 * log and tracker must change together. The methods nest under one recursive lock.
 */
#include "core/alerts/alert_logs.h"

#include <array>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "core/alerts/alert_tracker.h"
#include "core/util/logs_folder.h"
#include "core/util/product.h"
#include "core/util/run_program.h"

using platform::File;
using platform::OpenMode;
using platform::SeekOrigin;
using platform::Status;

namespace {

// Blocks of the copies between the logs.
constexpr std::size_t kCopyBlock = 40000;

struct SizeChoice {
  std::string_view selection;
  std::uint64_t limit;
};
// Limits in bytes: 0x500000 is 5 * 1,048,576 = 5,242,880. TrimMasterAlertsLog compares them with
// the whole master file, header included.
constexpr std::array<SizeChoice, 6> kSizeChoices = {{{"0", 0x500000},
                                                    {"1", 0xA00000},
                                                    {"2", 0xF00000},
                                                    {"3", 0x1900000},
                                                    {"4", 0x3200000},
                                                    {"5", 0x6400000}}};

// Compares calendar dates, not elapsed time: 23:59 and 00:01 two minutes later differ, and so does
// a date that lies in the future.
bool SameDay(const platform::BrokenDownTime& a, const platform::BrokenDownTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Expects bare "\n" endings; text that already has CR LF would come out as CR CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Stamps a file just written with the process clock's time.
void StampNow(File& file) { file.SetModificationTime(platform::UnixTimeMs()); }

// The length of the leading lines that begin with "#".
std::uint64_t HeaderLinesSize(File& file, std::uint64_t file_size) {
  // Reading moves the file position, so WriteTrimmedMaster seeks back to 0 before copying. The + 1
  // counts the line's newline; a last line without one would overshoot by a byte, hence the cap at
  // the file size.
  std::uint64_t size = 0;
  std::string line;
  while (file.ReadLine(&line) && !line.empty() && line[0] == '#') size += line.size() + 1;
  return std::min(size, file_size);
}

// Copies `count` bytes (or up to the end) from `from` to `write`; returns the
// bytes written, stopping at the first failure.
template <typename WriteFn>
std::uint64_t CopyBlocks(File& from, std::uint64_t count, WriteFn&& write) {
  const auto block = std::make_unique<char[]>(kCopyBlock);
  std::uint64_t copied = 0;
  while (copied < count) {
    std::size_t got = 0;
    // The last block is cut to what remains: a count of 100000 is copied as 40000, 40000 and
    // 20000.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBlock, count - copied));
    // A successful read of 0 bytes means the file ended early; without this test the loop would
    // not finish.
    if (from.Read(block.get(), want, &got) != platform::kSuccess || got == 0) break;
    if (!write(block.get(), got)) break;
    copied += got;
  }
  return copied;
}

}  // namespace

// The first line takes 57 characters with a four-digit year, well inside the buffer. It does not
// begin with "#", so an archived day that follows the master header ends the count in
// HeaderLinesSize.
std::string DayAlertsLogHeader(const platform::BrokenDownTime& t) {
  char first[96];
  std::snprintf(first, sizeof(first), "Year-Month-Day Hour-Minute-Seconds : %04d-%02d-%02d %02d:%02d:%02d ", t.year,
                t.month, t.day, t.hour, t.minute, t.second);
  return std::string(first) +
         "\nDescription: Dailly Log File \n#Version: 1.0\n\nReporter, Attack Type, Severity, Short Description, "
         "Long Description, Date/Time\n\n";
}

// Each line must begin with "#", because HeaderLinesSize recognises the part a trim has to keep by
// that character.
std::string MasterAlertsLogHeader() {
  return std::string("#Software: ") + kProductCaption +
         " 1.0\n#Version: 1.0\n#Description: Contains TDI and NDIS level alerts information.\n";
}

CAlertLogs::CAlertLogs(std::string folder, AlertListSink* list) : folder_(std::move(folder)), list_(list) {}

std::uint64_t CAlertLogs::master_size_limit() const {
  std::lock_guard lock(poll_lock_);
  return master_size_limit_;
}

void CAlertLogs::set_trim_progress(std::function<void(std::uint64_t)> progress) {
  std::lock_guard lock(poll_lock_);
  trim_progress_ = std::move(progress);
}

std::size_t CAlertLogs::PollAlerts(const std::function<bool(InspectAlertRecord*)>& next_alert,
                                   std::size_t max_alerts) {
  std::lock_guard lock(poll_lock_);
  // Must come before the day file is opened: a rollover deletes and recreates that file and
  // empties the list, so the new alerts have to arrive after it.
  CheckAlertDayRollover();
  File day;
  const bool logging = OpenDayFileForAppend(&day);
  std::string lines;
  std::size_t taken = 0;
  InspectAlertRecord record{};
  CAlertRecord alert;
  while (taken < max_alerts && next_alert(&record)) {
    // Hidden records count too: 500 records with 480 shown return 500, which tells the caller that
    // more may wait.
    ++taken;
    alert.SetFromNetworkEvent(record);
    if (!alert.shown()) continue;
    list_->AppendAlert(alert);
    lines += alert.ToLogLine();
  }
  // Without a day file the alerts were still taken and listed; just the logging is skipped.
  if (!logging) return taken;
  // One write for the whole poll. The stamp gives the file the date that CheckAlertDayRollover
  // later compares with today.
  if (!lines.empty() && day.Write(lines) == platform::kSuccess) StampNow(day);
  std::uint64_t size = 0;
  const bool sized = day.Size(&size) == platform::kSuccess;
  // Closed first because the rotation opens the same path again, then deletes and recreates it.
  day.Close();
  if (sized && size >= kDayFileRotateSize) RotateOversizeAlerts();
  return taken;
}

// A hidden alert leaves before any file is touched. The size is not checked here; a day file that
// grows past the limit through application alerts is rotated by a later poll.
void CAlertLogs::AddAppAlert(const EngineEvent& event, std::string_view application_path,
                             std::string_view parent_path) {
  std::lock_guard lock(poll_lock_);
  CAlertRecord alert;
  alert.SetFromAppEvent(event, application_path, parent_path);
  if (!alert.shown()) return;
  CheckAlertDayRollover();
  File day;
  const bool logging = OpenDayFileForAppend(&day);
  list_->AppendAlert(alert);
  if (logging && day.Write(alert.ToLogLine()) == platform::kSuccess) StampNow(day);
}

void CAlertLogs::CheckAlertDayRollover() {
  std::lock_guard lock(poll_lock_);
  File day;
  const Status opened = day.Open(TodayLogPath(), OpenMode::kRead);
  if (opened == platform::kErrorFileNotFound || opened == platform::kErrorPathNotFound) {
    // Without a day file (the folder missing or not writable) the list keeps
    // its alerts; it is emptied only when a new day really begins.
    if (StartDayFile()) list_->ClearAlerts();
    return;
  }
  std::int64_t modified = 0;
  // Any other failure, such as a file that cannot be opened for now, changes nothing, and the next
  // check tries again.
  if (opened != platform::kSuccess || day.ModificationTime(&modified) != platform::kSuccess) return;
  day.Close();
  platform::Clock& clock = platform::CurrentClock();
  // Both times are converted to local time, so the day changes at local midnight. A clock set back
  // to an earlier date archives the file as well.
  if (!SameDay(clock.ToLocal(modified), clock.ToLocal(clock.UnixTimeMs()))) ArchiveTodayAlerts();
}

void CAlertLogs::ArchiveTodayAlerts() { MoveDayFileToMaster(true); }

void CAlertLogs::RotateOversizeAlerts() { MoveDayFileToMaster(false); }

// The order protects the alerts: copy, record, and delete the day file last, once all of it is in
// the master log. The flag matters just when the day file turns out to be missing: a day change
// then empties the list, a rotation leaves it.
void CAlertLogs::MoveDayFileToMaster(bool clear_list_without_day_file) {
  std::lock_guard lock(poll_lock_);
  File master;
  if (OpenMaster(&master) != platform::kSuccess) return;
  File day;
  const Status opened = day.Open(TodayLogPath(), OpenMode::kRead);
  if (opened == platform::kErrorFileNotFound || opened == platform::kErrorPathNotFound) {
    if (StartDayFile() && clear_list_without_day_file) list_->ClearAlerts();
    return;
  }
  std::uint64_t day_size = 0;
  // An empty file, as ClearTodayAlertsLog leaves it, would add nothing to the master log but a
  // tracker record of size 0.
  if (opened != platform::kSuccess || day.Size(&day_size) != platform::kSuccess || day_size == 0) return;
  if (master.Seek(0, SeekOrigin::kEnd) != platform::kSuccess) return;
  const std::uint64_t appended = CopyBlocks(day, day_size, [&](const char* data, std::size_t size) {
    return master.Write(data, size) == platform::kSuccess;
  });
  master.Close();
  day.Close();
  // The tracker describes what the master log holds, a short copy included.
  if (appended > 0) AppendTrackerRecord(appended);
  // A day file that could not be copied whole stays for the next attempt.
  if (appended < day_size) return;
  list_->ClearAlerts();
  platform::DeleteFile(TodayLogPath());
  StartDayFile();
}

Status CAlertLogs::OpenMaster(File* master) {
  // Asked before the file is created, since afterwards it exists in either case and a new log
  // could not be told from an old one.
  const bool existed = platform::FileExists(MasterLogPath());
  if (!existed) CreateFileForEveryone(MasterLogPath(), true);
  // Binary: the day files it receives already end their lines with CR LF.
  const Status status = master->Open(MasterLogPath(), OpenMode::kWrite);
  if (status != platform::kSuccess) return status;
  std::uint64_t size = 0;
  if (!existed && master->Size(&size) == platform::kSuccess && size == 0) {
    return master->Write(WithCrLf(MasterAlertsLogHeader()));
  }
  return platform::kSuccess;
}

// A failed header write still returns true: the file exists and can take alerts, which is what
// callers ask.
bool CAlertLogs::StartDayFile() {
  CreateFileForEveryone(TodayLogPath(), true);
  File day;
  if (day.Open(TodayLogPath(), OpenMode::kCreateAlways, File::kText) != platform::kSuccess) return false;
  if (day.Write(DayAlertsLogHeader(platform::LocalNow())) == platform::kSuccess) StampNow(day);
  return true;
}

bool CAlertLogs::OpenDayFileForAppend(File* day) {
  return day->Open(TodayLogPath(), OpenMode::kWrite, File::kText) == platform::kSuccess &&
         day->Seek(0, SeekOrigin::kEnd) == platform::kSuccess;
}

// Writes at the last whole record boundary: after two records and five stray bytes, the new record
// starts right behind the second. The date stored is that of the move, so a Monday file archived
// on Tuesday is recorded under Tuesday.
void CAlertLogs::AppendTrackerRecord(std::uint64_t size) {
  CreateFileForEveryone(TrackerLogPath(), true);
  File tracker;
  if (tracker.Open(TrackerLogPath(), OpenMode::kWrite) != platform::kSuccess) return;
  std::uint64_t length = 0;
  if (tracker.Size(&length) != platform::kSuccess) return;
  // A record cut short by a crash is overwritten, so the records stay aligned.
  if (tracker.Seek(static_cast<std::int64_t>(length - length % kTrackerRecordSize), SeekOrigin::kBegin) !=
      platform::kSuccess)
    return;
  const platform::BrokenDownTime now = platform::LocalNow();
  const TrackerRecord record{static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX)),
                             static_cast<std::uint32_t>(now.day), static_cast<std::uint32_t>(now.month),
                             static_cast<std::uint32_t>(now.year)};
  tracker.Write(EncodeTrackerRecords({&record, 1}));
}

// The list empties even when the file cannot be opened. The stamp dates the empty file today, so
// the next check does not take it for an older day.
void CAlertLogs::ClearTodayAlertsLog() {
  std::lock_guard lock(poll_lock_);
  CreateFileForEveryone(TodayLogPath(), true);
  File day;
  if (day.Open(TodayLogPath(), OpenMode::kCreateAlways) == platform::kSuccess) StampNow(day);
  day.Close();
  list_->ClearAlerts();
}

bool CAlertLogs::TrimMasterAlertsLog(std::string_view selection) {
  std::lock_guard lock(poll_lock_);
  // Text that matches no row leaves the limit alone, and the trim then goes on with the earlier
  // one.
  for (const SizeChoice& choice : kSizeChoices) {
    if (choice.selection == selection) master_size_limit_ = choice.limit;
  }
  if (master_size_limit_ == 0) return false;

  File master;
  std::uint64_t length = 0;
  if (master.Open(MasterLogPath(), OpenMode::kRead) != platform::kSuccess ||
      master.Size(&length) != platform::kSuccess || length < 2 || length <= master_size_limit_)
    return false;
  const std::uint64_t header_size = HeaderLinesSize(master, length);

  std::vector<std::uint8_t> tracker_bytes;
  File tracker;
  std::uint64_t tracker_size = 0;
  // Without the tracker the day boundaries are unknown, so the master log stays uncut.
  if (tracker.Open(TrackerLogPath(), OpenMode::kRead) != platform::kSuccess ||
      tracker.Size(&tracker_size) != platform::kSuccess)
    return false;
  tracker_bytes.resize(static_cast<std::size_t>(tracker_size));
  if (!tracker.ReadExact(tracker_bytes.data(), tracker_bytes.size())) return false;
  tracker.Close();
  const std::vector<TrackerRecord> records = ParseTrackerRecords(tracker_bytes);

  // Records are appended as days are archived, so the oldest come first. With a 100-byte header,
  // 3000 bytes to drop and a length of 9000, the new log keeps bytes 0-99 and 3100-8999.
  const AlertTrimPlan plan = DropOldestAlertDays(records, header_size, length, master_size_limit_);
  if (plan.dropped_days == 0) return false;
  // The master log goes first: if it cannot be replaced, the tracker is left untouched and still
  // describes the old log.
  if (!WriteTrimmedMaster(master, header_size, header_size + plan.drop_bytes, length)) return false;
  const std::vector<TrackerRecord> kept(records.begin() + static_cast<std::ptrdiff_t>(plan.dropped_days),
                                        records.end());
  platform::AtomicReplaceFile(TrackerLogPath(), EncodeTrackerRecords(kept));
  return true;
}

// Joins the ranges [0, header_size) and [from, to) of the old log. A short copy of either returns
// before Commit, so the old log stays in place.
bool CAlertLogs::WriteTrimmedMaster(File& master, std::uint64_t header_size, std::uint64_t from,
                                    std::uint64_t to) {
  platform::AtomicFileWriter out;
  if (out.Open(MasterLogPath()) != platform::kSuccess) return false;
  std::uint64_t written = 0;
  const auto write = [&](const char* data, std::size_t size) {
    if (out.Write(data, size) != platform::kSuccess) return false;
    written += size;
    if (trim_progress_) trim_progress_(written);
    return true;
  };
  if (master.Seek(0, SeekOrigin::kBegin) != platform::kSuccess ||
      CopyBlocks(master, header_size, write) != header_size)
    return false;
  if (master.Seek(static_cast<std::int64_t>(from), SeekOrigin::kBegin) != platform::kSuccess ||
      CopyBlocks(master, to - from, write) != to - from)
    return false;
  // The old log is closed before Commit puts the new file under the same path.
  master.Close();
  return out.Commit() == platform::kSuccess;
}

// The inner block ends the lock and closes the master log before the viewer starts, so polls are
// not held up and the viewer finds the file closed.
platform::Status CAlertLogs::ViewMasterAlertsLog() {
  std::vector<std::string> command;
  {
    std::lock_guard lock(poll_lock_);
    File master;
    const Status status = OpenMaster(&master);
    if (status != platform::kSuccess) return status;
    command = TextViewerCommand(MasterLogPath());
  }
  const std::vector<std::string> arguments(command.begin() + 1, command.end());
  return RunProgram(command[0], arguments, false) < 0 ? platform::kErrorFileNotFound : platform::kSuccess;
}
