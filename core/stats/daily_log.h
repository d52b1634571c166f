// The daily connection log: while the AppCtrl value LogFile is set, a text
// file per local calendar day in the Logs folder, named "%Y%m%d.log", with
// a line for every opened, changed and closed connection and for every
// traffic-totals event. Each open of the file writes a five-line header.
//
// The file object has its own lock, DailyLogLock, held for every use of
// the file; where ConnectionTableLock is needed too it is taken after
// DailyLogLock, never the other way round.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/monitor/conn_record.h"
#include "core/wire/app_engine_records.h"
#include "platform/base/clock.h"

// Opens today's log when it is closed (also after a day on which the open
// failed); nothing when it is open. Start-up and the Settings page.
void EnableDailyLog();
// Makes sure the open file is today's: at the first call on another local
// day the old file gets close lines for every connection and "Closing
// log", and today's file is opened (or the log stays closed when it
// cannot be). Run first by every write.
void OpenDailyLog();
// When the log is open: a close line for every connection of
// LogsConnectionTable(), "Closing log", and the file is closed.
void CloseDailyLog();
bool DailyLogOpen();

// The line of an opened ("open") or changed ("change") connection, from
// the event's address, port, bits and byte count and the table's program
// path; nothing when the table does not hold `connection_id`.
void LogConnectionEvent(std::uint32_t connection_id, std::string_view action, const EngineEvent& event);
// The close line of a connection still in the table.
void LogConnectionClose(std::uint32_t connection_id);
// The totals line (bytes in, bytes out), flushed.
void LogTrafficTotals(std::uint32_t bytes_in, std::uint32_t bytes_out);

// The close line of `record` at local time `time`, with its "\n":
// "close", the address or "first-last", the port or "first-last", the
// protocol text, the bytes and the program path.
std::string FormatCloseLine(const platform::BrokenDownTime& time, const CConnRecord& record);
// "%Y-%m-%d %H:%M:%S".
std::string FormatLogTime(const platform::BrokenDownTime& time);
