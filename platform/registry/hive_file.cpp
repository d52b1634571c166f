// Opening, creating and checking a hive's database file, and the report
// of its failures. Thread rules in hive_file.h: one thread at a time (the
// hive's); the failure record is an atomic, read from any thread.
#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/registry/sqlite_columns.h"
#include "platform/registry/store_failure.h"

namespace platform {
namespace {

// SQLite's busy handler, in place of its own busy time-out: a write (or,
// rarely, a read) that finds the database locked by another process waits
// at most kOtherProcessLockWaitMs on the platform clock and then fails with
// kErrorTimeout. Transactions of the system are short (a list rewrite
// takes milliseconds), so a longer wait means something is stuck, or a
// member of the prefix's group holds the lock bytes of the -shm file. The
// platform clock lets a test end the wait by moving a fake clock.
// `tries`: how often SQLite has called for this wait already.
int WaitWhileBusy(void* wait, int tries) {
  auto& bound = *static_cast<std::optional<LockWaitBound>*>(wait);
  if (tries == 0) bound.emplace();
  return bound->PauseBeforeRetry() ? 1 : 0;
}

// Marks our hives in the database header, so that another program's
// database at a hive's path is refused rather than written into.
constexpr int kHiveApplicationId = 0x524C5852;

// Keys: parent 0 marks the root. AUTOINCREMENT keeps ids of deleted keys
// from coming back, so a handle to a deleted key never reaches a new one.
// Values live in one clustered table per key and folded name; `ord` keeps
// the order in which a key's values were first written. `changes` is the
// commit log: commit `seq` changed the keys listed with it; the highest
// seq is the hive's last commit.
constexpr const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " name_fold TEXT NOT NULL,"
    " security BLOB,"
    " UNIQUE(parent, name_fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL,"
    " name_fold TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " ord INTEGER NOT NULL,"
    " PRIMARY KEY(key, name_fold)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS changes("
    " seq INTEGER NOT NULL,"
    " key INTEGER NOT NULL,"
    " PRIMARY KEY(seq, key)) WITHOUT ROWID;"
    "INSERT INTO keys(parent, name, name_fold, security)"
    " SELECT 0, '', '', NULL WHERE NOT EXISTS (SELECT 1 FROM keys WHERE parent = 0);"
    "PRAGMA application_id = 1380735058;";
static_assert(kHiveApplicationId == 1380735058);

Status StatusFromSqlite(int code) {
  switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return kSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kErrorTimeout;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
      return kErrorBadDb;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      return kErrorAccessDenied;
    case SQLITE_NOMEM:
      return kErrorNotEnoughMemory;
    case SQLITE_FULL:  // the unix VFS's answer to ENOSPC
      return kErrorDiskFull;
    case SQLITE_IOERR:
      return kErrorIoDevice;
    case SQLITE_CONSTRAINT:
      return kErrorAlreadyExists;
    default:
      return kErrorGenFailure;
  }
}

// The first failure of any hive of this process (see
// FirstRegistryStoreFailure); kSuccess until one fails.
std::atomic<Status> first_failure{kSuccess};

// Every failure a hive store reports passes here on its way out.
Status Record(Status status) {
  Status none = kSuccess;
  if (status != kSuccess) first_failure.compare_exchange_strong(none, status);
  return status;
}

// Ends the writer's transaction, if one is open, without its changes.
void RollbackWriter(sqlite3* writer) {
  if (!sqlite3_get_autocommit(writer)) sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace

Status FirstRegistryStoreFailure() { return first_failure.load(); }

HiveFile::~HiveFile() {
  sqlite3_close(reader_);
  sqlite3_close(writer_);
}

Status HiveFile::Damaged(const char* why) const {
  std::fprintf(stderr, "registry: %s %s\n", file_.c_str(), why);
  std::fprintf(stderr, "registry: the hive %s is damaged; it is left in place for inspection\n",
               file_.c_str());
  return Record(kErrorBadDb);
}

Status HiveFile::Fail(sqlite3* db, int code, const char* what) const {
  Status status = StatusFromSqlite(code);
  if (status == kSuccess) status = kErrorGenFailure;  // a step that stopped where it should not
  // The connection's message is the detail only while it still belongs to
  // `code`: any later call on the connection replaces it, a successful one
  // with "not an error".
  const bool message_is_codes = db != nullptr && (sqlite3_errcode(db) & 0xFF) == (code & 0xFF);
  std::fprintf(stderr, "registry: %s %s: %s\n", what, file_.c_str(),
               message_is_codes ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  Record(status);
  if (status == kErrorBadDb) {
    std::fprintf(stderr, "registry: the hive %s is damaged; it is left in place for inspection\n",
                 file_.c_str());
  }
  return status;
}

Status HiveFile::Exec(sqlite3* db, const char* sql) {
  int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return code == SQLITE_OK ? kSuccess : Fail(db, code, sql);
}

Status HiveFile::Prepare(sqlite3* db, const char* sql, sqlite3_stmt** statement) {
  int code = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
  return code == SQLITE_OK ? kSuccess : Fail(db, code, "prepare");
}

Status HiveFile::Create(mode_t mode) {
  // Built under a private name and linked in whole, so no process ever
  // finds a hive without its schema, and an empty file at a hive's path is
  // always a damaged one.
  std::string temp = file_ + ".new-" + std::to_string(getpid());
  auto remove_temp = [&] {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((temp + suffix).c_str());
  };
  remove_temp();
  int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    int error = errno;
    std::fprintf(stderr, "registry: cannot create %s: %s\n", temp.c_str(), std::strerror(error));
    return Record(StatusFromErrno(error));
  }
  // Whatever the umask: SQLite makes the -wal and -shm files with the
  // database's own mode, so this one decides who can reach the hive.
  fchmod(fd, mode);
  close(fd);
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code == SQLITE_OK) code = sqlite3_exec(db, "PRAGMA synchronous=FULL; BEGIN", nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) code = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (code == SQLITE_OK)
    code = sqlite3_exec(db, "COMMIT; PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  Status status = code == SQLITE_OK ? kSuccess : Fail(db, code, "cannot create");
  sqlite3_close(db);
  if (status == kSuccess && link(temp.c_str(), file_.c_str()) != 0 && errno != EEXIST) {
    int error = errno;
    std::fprintf(stderr, "registry: cannot create %s: %s\n", file_.c_str(), std::strerror(error));
    status = Record(StatusFromErrno(error));
  }
  remove_temp();
  return status;
}

Status HiveFile::CheckOwnHive() {
  // One read transaction, so a process adopting the file meanwhile is
  // seen either before or after.
  int application_id = 0;
  std::vector<std::string> tables;
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_exec(reader_, "BEGIN", nullptr, nullptr, nullptr);
  // The first read of the header: a file that is not a database fails here.
  if (code == SQLITE_OK) code = sqlite3_prepare_v2(reader_, "PRAGMA application_id", -1, &statement, nullptr);
  if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
    application_id = sqlite3_column_int(statement, 0);
    code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  statement = nullptr;
  if (code == SQLITE_OK) {
    code = sqlite3_prepare_v2(reader_, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement,
                              nullptr);
  }
  while (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
    tables.emplace_back(ColumnText(statement, 0));
    code = SQLITE_OK;
  }
  if (code == SQLITE_DONE) code = SQLITE_OK;
  sqlite3_finalize(statement);
  // Reported before the read transaction ends, while the connection's
  // message still tells why the read failed.
  const Status read = code == SQLITE_OK ? kSuccess : Fail(reader_, code, "cannot read");
  sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr);
  if (read != kSuccess) return read;

  auto has = [&](const char* table) {
    return std::find(tables.begin(), tables.end(), table) != tables.end();
  };
  if (application_id == kHiveApplicationId) {
    if (has("keys") && has("vals") && has("changes")) return kSuccess;
    return Damaged("lacks the registry's tables");
  }
  bool only_ours = std::all_of(tables.begin(), tables.end(), [](const std::string& table) {
    return table == "keys" || table == "vals" || table == "changes" || table == "sqlite_sequence";
  });
  if (application_id != 0 || !only_ours || !has("keys") || !has("vals")) {
    return Damaged("is not a registry hive (another program's database)");
  }
  // A hive written before hives were marked: add the commit log and mark it.
  if (Status s = OpenWriter(); s != kSuccess) return s;
  if (Status s = Exec(writer_, "BEGIN IMMEDIATE"); s != kSuccess) return s;
  if (Status s = Exec(writer_, kSchema); s != kSuccess) {
    RollbackWriter(writer_);
    return s;
  }
  if (Status s = Exec(writer_, "COMMIT"); s != kSuccess) {
    RollbackWriter(writer_);
    return s;
  }
  return kSuccess;
}

Status HiveFile::Open(const std::filesystem::path& file, mode_t mode) {
  file_ = file.string();
  struct stat info {};
  if (stat(file_.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      int error = errno;
      std::fprintf(stderr, "registry: cannot open %s: %s\n", file_.c_str(), std::strerror(error));
      return Record(StatusFromErrno(error));
    }
    if (Status s = Create(mode); s != kSuccess) return s;
  } else if (info.st_size == 0) {
    return Damaged("is empty");
  }
  int code = sqlite3_open_v2(file_.c_str(), &reader_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) return Fail(reader_, code, "cannot open");
  sqlite3_busy_handler(reader_, WaitWhileBusy, &reader_wait_);
  // Nothing is written before the file is known to be ours.
  if (Status s = CheckOwnHive(); s != kSuccess) return s;
  return Exec(reader_, "PRAGMA synchronous=FULL;");
}

Status HiveFile::OpenWriter() {
  if (writer_ != nullptr) return kSuccess;
  int code = sqlite3_open_v2(file_.c_str(), &writer_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    Status status = Fail(writer_, code, "cannot open");
    sqlite3_close(writer_);
    writer_ = nullptr;
    return status;
  }
  sqlite3_busy_handler(writer_, WaitWhileBusy, &writer_wait_);
  // The writer checkpoints the log into the database once it holds 4096
  // pages (16 MiB) rather than SQLite's 1000: a rewrite of a list of
  // 10,000 rules changes about a thousand pages, so at 1000 each such
  // commit would also copy all of them into the database and sync it, in
  // the writer's path; at 4096 several rewrites share one checkpoint,
  // which copies each page once however often it changed.
  return Exec(writer_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=4096;");
}

Status HiveFile::OpenWalkReader(sqlite3** db) const {
  *db = nullptr;
  int code = sqlite3_open_v2(file_.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    Status status = Fail(*db, code, "cannot open");
    sqlite3_close(*db);
    *db = nullptr;
    return status;
  }
  // A reader of a WAL database waits only while another connection
  // rebuilds the index of the log; SQLite's own bounded wait does, as the
  // wait state of the busy handler above belongs to one connection.
  sqlite3_busy_timeout(*db, static_cast<int>(kOtherProcessLockWaitMs));
  return kSuccess;
}

}  // namespace platform
