/*
 * Writes connection events and traffic totals as text lines to a log file named after the local
 * date. EnableDailyLog turns logging on; from then on each logging call first lets OpenDailyLog
 * change files when the day has changed. The file and g_log_day are shared under DailyLogLock.
 * Public functions call each other while holding it, so the lock must allow the same thread to
 * enter again.
 */
#include "core/stats/daily_log.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "core/config/protocol_mask.h"
#include "core/stats/logs_connections.h"
#include "core/util/ipv4_text.h"
#include "core/util/logs_folder.h"
#include "core/util/number_text.h"
#include "platform/fs/file.h"
#include "platform/sync/critical_section.h"

namespace {

platform::CriticalSection DailyLogLock;
// Guarded by DailyLogLock.
platform::File g_file;
// Day of the month of the last attempt to open a file; -1 matches no day and so forces the next
// OpenDailyLog to open one.
int g_log_day = -1;

platform::BrokenDownTime LocalTimeNow() { return platform::CurrentClock().ToLocal(platform::UnixTimeMs()); }

std::string TimePrefix(const platform::BrokenDownTime& time) { return FormatLogTime(time) + " "; }

// A range with equal ends is written as one value: ports 80 to 80 give "80", 80 to 90 give
// "80-90".
template <typename T>
std::string Range(T first, T last, std::string (*format)(T)) {
  return first == last ? format(first) : format(first) + "-" + format(last);
}

std::string AddressText(std::uint32_t address) { return FormatIpAddress(address); }
std::string PortText(std::uint16_t port) { return FormatUShort(port); }

void WriteLine(const std::string& line) { g_file.Write(line); }

// The record of `connection_id` in the logs' table; false when it has none.
bool LookupRecord(std::uint32_t connection_id, CConnRecord* record) {
  // Without a table there is no record, and the callers then write no line.
  CConnectionTable* table = LogsConnectionTable();
  return table != nullptr && table->LookupConnection(connection_id, record);
}

}  // namespace

std::string FormatLogTime(const platform::BrokenDownTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute, time.second);
  return text;
}

std::string FormatCloseLine(const platform::BrokenDownTime& time, const CConnRecord& record) {
  return TimePrefix(time) + "close " + Range(record.first_address, record.last_address, AddressText) + " " +
         Range(record.first_port, record.last_port, PortText) + " " + ProtocolMaskText(record.bits) + " " +
         std::to_string(record.bytes) + " " + record.application_path + "\n";
}

void CloseDailyLog() {
  std::lock_guard guard(DailyLogLock);
  if (!g_file.IsOpen()) return;
  const platform::BrokenDownTime now = LocalTimeNow();
  if (CConnectionTable* table = LogsConnectionTable()) {
    // Lock order is DailyLogLock, then the table's lock, which is held for the whole walk so that
    // the records stay put.
    std::lock_guard table_lock(table->Lock());
    // Connections still in the table get a close line with their byte count so far, so the ending
    // file accounts for them too.
    table->ForEach([&](const CConnRecord& record) { WriteLine(FormatCloseLine(now, record)); });
  }
  WriteLine(TimePrefix(now) + "Closing log\n");
  g_file.Close();
}

void OpenDailyLog() {
  std::lock_guard guard(DailyLogLock);
  const platform::BrokenDownTime now = LocalTimeNow();
  if (now.day == g_log_day) return;
  // Set before the file is opened, so a failed open is not repeated by further calls on the same
  // day.
  g_log_day = now.day;
  // Finishes the previous day's file, if one is open, before g_file is used for the new one.
  CloseDailyLog();
  char name[16];
  std::snprintf(name, sizeof name, "%04d%02d%02d.log", now.year, now.month, now.day);
  const std::string path = GetLogsFolder() + name;
  CreateFileForEveryone(path, true);
  if (g_file.Open(path, platform::OpenMode::kWrite, platform::File::kText) != platform::kSuccess) return;
  // New lines go after what the file already holds, as after a restart on the same day; the header
  // lines are then written again.
  g_file.Seek(0, platform::SeekOrigin::kEnd);
  WriteLine("#Software: Sentarel Firewall 1.0\n");
  WriteLine("#Version: 1.0\n");
  WriteLine("#Date: " + FormatLogTime(now) + "\n");
  WriteLine("#Fields: date time action ip port protocol bytes application\n");
  WriteLine("#Fields: date time bytesIn bytesOut\n");
}

void EnableDailyLog() {
  std::lock_guard guard(DailyLogLock);
  if (g_file.IsOpen()) return;
  // Without this reset, turning the log on again on the day it was closed would return early in
  // OpenDailyLog and leave it closed.
  g_log_day = -1;
  OpenDailyLog();
}

bool DailyLogOpen() {
  std::lock_guard guard(DailyLogLock);
  return g_file.IsOpen();
}

void LogConnectionEvent(std::uint32_t connection_id, std::string_view action, const EngineEvent& event) {
  std::lock_guard guard(DailyLogLock);
  // A closed file means logging is off, and this call must not turn it on. The second check below
  // is needed because the change to a new day can fail to open its file.
  if (!g_file.IsOpen()) return;
  OpenDailyLog();
  if (!g_file.IsOpen()) return;
  CConnRecord record;
  if (!LookupRecord(connection_id, &record)) return;
  // Address, port, protocol and byte count come from the event; the record supplies just the
  // program path.
  WriteLine(TimePrefix(LocalTimeNow()) + std::string(action) + " " + FormatIpAddress(event.RemoteAddress()) + " " +
            FormatUShort(event.Port()) + " " + ProtocolMaskText(event.ProtocolBit()) + " " +
            std::to_string(event.OpenedByteCount()) + " " + record.application_path + "\n");
}

void LogConnectionClose(std::uint32_t connection_id) {
  std::lock_guard guard(DailyLogLock);
  if (!g_file.IsOpen()) return;
  OpenDailyLog();
  if (!g_file.IsOpen()) return;
  CConnRecord record;
  if (!LookupRecord(connection_id, &record)) return;
  // Here the whole line comes from the record, so it shows the address and port ranges and the
  // byte count held by the table.
  WriteLine(FormatCloseLine(LocalTimeNow(), record));
}

// These lines carry no action word and follow the second "#Fields" header: totals of 1500 and 700
// end the line with "1500 700" after date and time.
void LogTrafficTotals(std::uint32_t bytes_in, std::uint32_t bytes_out) {
  std::lock_guard guard(DailyLogLock);
  if (!g_file.IsOpen()) return;
  OpenDailyLog();
  if (!g_file.IsOpen()) return;
  // Writes go straight to the file, so the line is there for readers at
  // once; nothing is held back that a flush would have to push out.
  WriteLine(TimePrefix(LocalTimeNow()) + std::to_string(bytes_in) + " " + std::to_string(bytes_out) + "\n");
}
