// The alert logs in the Logs folder and the polling that fills them:
// "TodayAlertsLog.txt" (the alerts of the current day, text),
// "MasterAlertsLog.txt" (the archive of earlier days, text) and
// "TrackerAlertsLog.txt" (one record per archived day, see
// alert_tracker.h). The alerts list control owns one CAlertLogs and calls it
// from its timer and from the page's "View Log...", "Clear Log" and size
// selector; the logs tell the list what to show through AlertListSink.
//
// A day file is archived into the master log at the first poll on a later
// date and when it reaches 5 MiB; either way the bytes appended are recorded
// in the tracker, which the trim uses to drop whole days. Files are written
// in text mode (lines end with CR LF); the day file's modification time is
// set from the process clock whenever it is written, so its date is the
// clock's date.
//
// Thread-safety: every public member takes the poll lock (recursive), so
// polls, application alerts, rotation and trims never overlap. The sink is
// called with the poll lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/alerts/alert_record.h"
#include "core/wire/app_engine_records.h"
#include "core/wire/network_engine_records.h"
#include "platform/base/clock.h"
#include "platform/base/status.h"
#include "platform/fs/file.h"

inline constexpr char kTodayAlertsLogName[] = "TodayAlertsLog.txt";
inline constexpr char kMasterAlertsLogName[] = "MasterAlertsLog.txt";
inline constexpr char kTrackerAlertsLogName[] = "TrackerAlertsLog.txt";

// A day file of this size or more is moved into the master log after a poll.
inline constexpr std::uint64_t kDayFileRotateSize = 0x500000;
// At most this many alerts are taken per poll, so that a flood never holds
// the user-interface thread; the next tick takes the rest.
inline constexpr std::size_t kMaxAlertsPerPoll = 500;

// The alerts list as the logs see it.
class AlertListSink {
 public:
  virtual ~AlertListSink() = default;
  // A shown alert, to be added as the last row.
  virtual void AppendAlert(const CAlertRecord& alert) = 0;
  // The day file was started afresh or cleared: the list empties and
  // updates its counts.
  virtual void ClearAlerts() = 0;
};

// The six header lines of a new day file, created at `when` (local time),
// and (below) the three of a new master log; lines end with "\n" here and
// with CR LF in the files.
std::string DayAlertsLogHeader(const platform::BrokenDownTime& when);
std::string MasterAlertsLogHeader();

class CAlertLogs {
 public:
  // `folder`: the Logs folder with its trailing separator (GetLogsFolder();
  // Windows or host form). `list` must outlive this object. Missing files
  // are created with CreateFileForEveryone.
  CAlertLogs(std::string folder, AlertListSink* list);

  // One poll: the day-change check, then up to `max_alerts` records from
  // `next_alert` (which fills a record and returns true while the engine has
  // alerts waiting). Shown alerts go to the list and the day file; a day
  // file that has grown to kDayFileRotateSize is then rotated. Returns the
  // number of records taken: when it equals `max_alerts`, more may wait.
  std::size_t PollAlerts(const std::function<bool(InspectAlertRecord*)>& next_alert,
                         std::size_t max_alerts = kMaxAlertsPerPoll);
  // Records one application alert (when it is shown).
  void AddAppAlert(const EngineEvent& event, std::string_view application_path, std::string_view parent_path);

  // Archives the day file when its date is not today; creates it (and
  // empties the list) when it is missing. When it cannot be created the
  // list keeps its alerts: they are listed but not logged.
  void CheckAlertDayRollover();
  // Appends the day file to the master log (created with its header when
  // missing), records the bytes appended in the tracker, empties the list
  // and starts a new day file. An empty day file stays as it is.
  void ArchiveTodayAlerts();
  // The same for a day file that has reached its size limit.
  void RotateOversizeAlerts();
  // "Clear Log": empties the day file (no header) and the list; the master
  // log and the tracker stay.
  void ClearTodayAlertsLog();
  // The size selector: "0" 5 MiB, "1" 10, "2" 15, "3" 25, "4" 50, "5" 100;
  // any other text keeps the earlier limit (none at first). Then drops the
  // oldest archived days until the master log fits the limit, keeping its
  // header lines; the new log is written beside the old one and replaces it
  // in one step, so an interruption leaves the old log whole. True when the
  // log was trimmed.
  bool TrimMasterAlertsLog(std::string_view selection);
  // "View Log...": creates the master log with its header when missing and
  // opens it in the text viewer (TextViewerCommand). The failure to show:
  // the file error, or kErrorFileNotFound when no viewer could be started.
  platform::Status ViewMasterAlertsLog();

  std::uint64_t master_size_limit() const;
  std::string TodayLogPath() const { return folder_ + kTodayAlertsLogName; }
  std::string MasterLogPath() const { return folder_ + kMasterAlertsLogName; }
  std::string TrackerLogPath() const { return folder_ + kTrackerAlertsLogName; }

  // Called during a trim after each block written to the new log with the
  // bytes copied so far; lets a test stop a trim half-way.
  void set_trim_progress(std::function<void(std::uint64_t)> progress);

 private:
  void MoveDayFileToMaster(bool clear_list_without_day_file);
  platform::Status OpenMaster(platform::File* master);
  // Creates the day file anew with its header; false when it cannot be
  // created.
  bool StartDayFile();
  bool OpenDayFileForAppend(platform::File* day);
  void AppendTrackerRecord(std::uint64_t size);
  bool WriteTrimmedMaster(platform::File& master, std::uint64_t header_size, std::uint64_t from,
                          std::uint64_t to);

  const std::string folder_;
  AlertListSink* const list_;
  mutable std::recursive_mutex poll_lock_;
  std::uint64_t master_size_limit_ = 0;
  std::function<void(std::uint64_t)> trim_progress_;
};
