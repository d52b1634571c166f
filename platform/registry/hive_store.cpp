#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// How long a write waits for writers in other processes before it fails
// with kErrorTimeout. Transactions of the system are short (a list
// rewrite takes milliseconds), so a longer wait means something is stuck.
constexpr int kBusyTimeoutMs = 10000;

constexpr mode_t kHiveFileMode = 0664;

// Keys: parent 0 marks the root. AUTOINCREMENT keeps ids of deleted keys
// from coming back, so a handle to a deleted key never reaches a new one.
// Values live in one clustered table per key and folded name; `ord` keeps
// the order in which a key's values were first written.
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
    "INSERT INTO keys(parent, name, name_fold, security)"
    " SELECT 0, '', '', NULL WHERE NOT EXISTS (SELECT 1 FROM keys WHERE parent = 0);";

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
      return kErrorBadFormat;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
      return kErrorAccessDenied;
    case SQLITE_NOMEM:
      return kErrorNotEnoughMemory;
    case SQLITE_FULL:
    case SQLITE_IOERR:
      return kErrorWriteFault;
    case SQLITE_CONSTRAINT:
      return kErrorAlreadyExists;
    default:
      return kErrorGenFailure;
  }
}

std::string_view Text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? std::string_view(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
              : std::string_view();
}

std::string_view Blob(sqlite3_stmt* statement, int column) {
  const void* blob = sqlite3_column_blob(statement, column);
  return blob ? std::string_view(static_cast<const char*>(blob),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
              : std::string_view();
}

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void BindBlob(sqlite3_stmt* statement, int index, std::string_view bytes) {
  // A zero-length blob, not NULL, so an empty value stays an empty value.
  sqlite3_bind_blob(statement, index, bytes.data() ? bytes.data() : "", static_cast<int>(bytes.size()),
                    SQLITE_TRANSIENT);
}

}  // namespace

HiveStore::~HiveStore() {
  for (sqlite3_stmt* statement : {insert_key_, put_value_, delete_value_, delete_values_, delete_key_}) {
    sqlite3_finalize(statement);
  }
  sqlite3_close(reader_);
  sqlite3_close(writer_);
}

Status HiveStore::Fail(sqlite3* db, int code, const char* what) {
  Status status = StatusFromSqlite(code);
  if (status == kSuccess) status = kErrorGenFailure;  // a step that stopped where it should not
  std::fprintf(stderr, "registry: %s %s: %s\n", what, file_.c_str(),
               db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
  if (status == kErrorBadFormat) {
    std::fprintf(stderr, "registry: the hive %s is damaged; it is left in place for inspection\n",
                 file_.c_str());
  }
  return status;
}

Status HiveStore::Exec(sqlite3* db, const char* sql) {
  int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return code == SQLITE_OK ? kSuccess : Fail(db, code, sql);
}

Status HiveStore::Prepare(const char* sql, sqlite3_stmt** statement) {
  int code = sqlite3_prepare_v3(writer_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
  return code == SQLITE_OK ? kSuccess : Fail(writer_, code, "prepare");
}

Status HiveStore::Step(sqlite3_stmt* statement) {
  int code = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return code == SQLITE_DONE ? kSuccess : Fail(writer_, code, "write");
}

Status HiveStore::Open(const std::filesystem::path& file) {
  file_ = file.string();
  // Create the file ourselves so it gets 0664 whatever the umask; SQLite
  // gives its -wal and -shm files the database file's mode.
  int fd = open(file_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kHiveFileMode);
  if (fd >= 0) {
    fchmod(fd, kHiveFileMode);
    close(fd);
  } else if (errno != EEXIST) {
    int error = errno;
    std::fprintf(stderr, "registry: cannot create %s: %s\n", file_.c_str(), std::strerror(error));
    return StatusFromErrno(error);
  }
  for (sqlite3** db : {&writer_, &reader_}) {
    int code = sqlite3_open_v2(file_.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) return Fail(*db, code, "cannot open");
    sqlite3_busy_timeout(*db, kBusyTimeoutMs);
  }
  // The first statements read the header: a file that is not a database
  // fails here with SQLITE_NOTADB.
  if (Status s = Exec(writer_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"); s != kSuccess) return s;
  // A hive that has its root needs no write to open, so opening never
  // waits for another process's transaction.
  bool initialised = false;
  if (Status s = HasRoot(&initialised); s != kSuccess) return s;
  if (!initialised) {
    if (Status s = Exec(writer_, "BEGIN IMMEDIATE"); s != kSuccess) return s;
    if (Status s = Exec(writer_, kSchema); s != kSuccess) {
      Rollback();
      return s;
    }
    if (Status s = Exec(writer_, "COMMIT"); s != kSuccess) {
      Rollback();
      return s;
    }
  }
  if (Status s = Exec(reader_, "PRAGMA synchronous=FULL;"); s != kSuccess) return s;
  if (Status s =
          Prepare("INSERT INTO keys(parent, name, name_fold, security) VALUES(?1, ?2, ?3, ?4)", &insert_key_);
      s != kSuccess)
    return s;
  if (Status s =
          Prepare("INSERT INTO vals(key, name_fold, name, type, data, ord) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
                  " ON CONFLICT(key, name_fold) DO UPDATE SET type = excluded.type, data = excluded.data",
                  &put_value_);
      s != kSuccess)
    return s;
  if (Status s = Prepare("DELETE FROM vals WHERE key = ?1 AND name_fold = ?2", &delete_value_); s != kSuccess)
    return s;
  if (Status s = Prepare("DELETE FROM vals WHERE key = ?1", &delete_values_); s != kSuccess) return s;
  return Prepare("DELETE FROM keys WHERE id = ?1", &delete_key_);
}

Status HiveStore::HasRoot(bool* found) {
  *found = false;
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_prepare_v2(
      writer_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')", -1,
      &statement, nullptr);
  if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
    code = SQLITE_OK;
    *found = sqlite3_column_int(statement, 0) == 2;
  }
  sqlite3_finalize(statement);
  if (code != SQLITE_OK) return Fail(writer_, code, "cannot read");
  if (!*found) return kSuccess;
  code = sqlite3_prepare_v2(writer_, "SELECT 1 FROM keys WHERE parent = 0", -1, &statement, nullptr);
  if (code == SQLITE_OK) code = sqlite3_step(statement);
  *found = code == SQLITE_ROW;
  if (code == SQLITE_ROW || code == SQLITE_DONE) code = SQLITE_OK;
  sqlite3_finalize(statement);
  return code == SQLITE_OK ? kSuccess : Fail(writer_, code, "cannot read");
}

Status HiveStore::Load(KeyTree* tree) {
  KeyTree loaded;
  Status status = Exec(reader_, "BEGIN");
  if (status != kSuccess) return status;
  sqlite3_stmt* keys = nullptr;
  sqlite3_stmt* values = nullptr;
  int code = sqlite3_prepare_v2(reader_, "SELECT id, parent, name, security FROM keys", -1, &keys, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_prepare_v2(reader_, "SELECT key, name, type, data, ord FROM vals", -1, &values, nullptr);
  }
  auto& nodes = loaded.nodes();
  while (code == SQLITE_OK) {
    if ((code = sqlite3_step(keys)) != SQLITE_ROW) break;
    code = SQLITE_OK;
    KeyNode node;
    node.id = sqlite3_column_int64(keys, 0);
    node.parent = sqlite3_column_int64(keys, 1);
    node.name = Text(keys, 2);
    node.security = Blob(keys, 3);
    if (node.parent == 0) {
      if (loaded.root_id() != 0) code = SQLITE_CORRUPT;
      loaded.set_root_id(node.id);
    }
    nodes.emplace(node.id, std::make_shared<KeyNode>(std::move(node)));
  }
  if (code == SQLITE_DONE) code = SQLITE_OK;
  while (code == SQLITE_OK) {
    if ((code = sqlite3_step(values)) != SQLITE_ROW) break;
    code = SQLITE_OK;
    auto node = nodes.find(sqlite3_column_int64(values, 0));
    if (node == nodes.end()) {
      code = SQLITE_CORRUPT;  // a value of no key
      break;
    }
    node->second->values.push_back(
        StoredValue{std::string(Text(values, 1)), static_cast<RegType>(sqlite3_column_int64(values, 2)),
                    std::string(Blob(values, 3)), sqlite3_column_int64(values, 4)});
  }
  if (code == SQLITE_DONE) code = SQLITE_OK;
  sqlite3_finalize(keys);
  sqlite3_finalize(values);
  if (code == SQLITE_OK && loaded.root_id() == 0) code = SQLITE_CORRUPT;
  for (auto it = nodes.begin(); code == SQLITE_OK && it != nodes.end(); ++it) {
    KeyNode& node = *it->second;
    std::sort(node.values.begin(), node.values.end(),
              [](const StoredValue& a, const StoredValue& b) { return a.order < b.order; });
    if (node.parent == 0) continue;
    auto parent = nodes.find(node.parent);
    if (parent == nodes.end()) {
      code = SQLITE_CORRUPT;  // a key whose parent is gone
      break;
    }
    parent->second->children.emplace(node.name, node.id);
  }
  sqlite3_exec(reader_, "COMMIT", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) {
    // Corruption found by our own checks has no SQLite message of its own.
    if ((code & 0xFF) == SQLITE_CORRUPT) return Fail(nullptr, code, "load");
    return Fail(reader_, code, "load");
  }
  *tree = std::move(loaded);
  return kSuccess;
}

Status HiveStore::Begin() { return Exec(writer_, "BEGIN IMMEDIATE"); }

Status HiveStore::Commit() { return Exec(writer_, "COMMIT"); }

void HiveStore::Rollback() {
  if (!sqlite3_get_autocommit(writer_)) sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
}

Status HiveStore::Savepoint() { return Exec(writer_, "SAVEPOINT step"); }

Status HiveStore::ReleaseSavepoint() { return Exec(writer_, "RELEASE step"); }

void HiveStore::RollbackToSavepoint() {
  sqlite3_exec(writer_, "ROLLBACK TO step; RELEASE step;", nullptr, nullptr, nullptr);
}

Status HiveStore::InsertKey(std::int64_t parent, std::string_view name, std::string_view security,
                            std::int64_t* id) {
  sqlite3_bind_int64(insert_key_, 1, parent);
  BindText(insert_key_, 2, name);
  BindText(insert_key_, 3, RegNameFold(name));
  if (security.empty()) {
    sqlite3_bind_null(insert_key_, 4);
  } else {
    BindBlob(insert_key_, 4, security);
  }
  Status status = Step(insert_key_);
  if (status == kSuccess) *id = sqlite3_last_insert_rowid(writer_);
  return status;
}

Status HiveStore::PutValue(std::int64_t key, const StoredValue& value) {
  sqlite3_bind_int64(put_value_, 1, key);
  BindText(put_value_, 2, RegNameFold(value.name));
  BindText(put_value_, 3, value.name);
  sqlite3_bind_int64(put_value_, 4, value.type);
  BindBlob(put_value_, 5, value.data);
  sqlite3_bind_int64(put_value_, 6, value.order);
  return Step(put_value_);
}

Status HiveStore::DeleteValue(std::int64_t key, std::string_view name) {
  sqlite3_bind_int64(delete_value_, 1, key);
  BindText(delete_value_, 2, RegNameFold(name));
  return Step(delete_value_);
}

Status HiveStore::DeleteValues(std::int64_t key) {
  sqlite3_bind_int64(delete_values_, 1, key);
  return Step(delete_values_);
}

Status HiveStore::DeleteKey(std::int64_t key) {
  if (Status s = DeleteValues(key); s != kSuccess) return s;
  sqlite3_bind_int64(delete_key_, 1, key);
  return Step(delete_key_);
}

}  // namespace platform
