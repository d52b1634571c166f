// The database file of one hive: made whole under a private name when
// missing, checked to be one of our hives before anything is written,
// opened with a reader connection and, at the first write, a writer (WAL,
// durable commits, bounded waits for other processes' writers), and the
// reporting of every failure of the file (stderr, and
// FirstRegistryStoreFailure). The hive store runs its statements on the
// connections. Not thread-safe, but for OpenWalkReader and Fail; the hive
// serialises its use. Internal to platform/registry.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/status.h"
#include "platform/sync/lock_wait.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class HiveFile {
 public:
  HiveFile() = default;
  ~HiveFile();  // closes the connections; the statements on them go first
  HiveFile(const HiveFile&) = delete;
  HiveFile& operator=(const HiveFile&) = delete;

  // Opens the database `file` with its reader, creating it whole (schema
  // and root key, `mode`, which SQLite gives its -wal and -shm files too)
  // when there is none. kErrorBadDb for a file that is not one of our hives
  // (another program's database, an empty file, garbage) or is damaged;
  // the file is left as it is. kErrorAccessDenied when it cannot be opened
  // for writing, kErrorTimeout when other writers held it longer than the
  // busy time-out. Failures are also written to stderr.
  Status Open(const std::filesystem::path& file, mode_t mode);
  // Opens the writer, once: a process that only reads (a query of one
  // value) never pays for it.
  Status OpenWriter();

  // Writes go through the writer (null until OpenWriter); reads of
  // committed data through the reader, so a read never sees this process's
  // own uncommitted transaction.
  sqlite3* writer() const { return writer_; }
  sqlite3* reader() const { return reader_; }

  // A read-only connection of its own, for a long read that runs outside
  // the hive's lock (a walk of many keys); the caller closes it with
  // sqlite3_close. Any thread, once Open succeeded.
  Status OpenWalkReader(sqlite3** db) const;

  // SQLite's `code` for step `what` on `db` (null: the message of the code
  // alone) as a status, reported on stderr and recorded (a step that
  // stopped where it should not, with a success code, is a general
  // failure).
  // Any thread, once Open succeeded.
  Status Fail(sqlite3* db, int code, const char* what) const;
  Status Exec(sqlite3* db, const char* sql);
  Status Prepare(sqlite3* db, const char* sql, sqlite3_stmt** statement);

 private:
  // Writes a new hive to a private file and links it in as `file_`
  // unless another process got there first.
  Status Create(mode_t mode);
  // Checks that the open file is one of our hives; adopts a hive written
  // before hives were marked.
  Status CheckOwnHive();
  Status Damaged(const char* why) const;

  std::string file_;
  // The running busy wait of each connection (see WaitWhileBusy).
  std::optional<LockWaitBound> writer_wait_;
  std::optional<LockWaitBound> reader_wait_;
  sqlite3* writer_ = nullptr;
  sqlite3* reader_ = nullptr;
};

}  // namespace platform
