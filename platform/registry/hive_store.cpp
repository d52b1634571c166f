#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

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

// How many commits the log keeps: a process whose mirror is older than
// that reads the whole hive again.
constexpr std::int64_t kLogCommits = 4096;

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

// Bound without a copy: the bytes must live until the statement has run
// (Step resets it right after). Every statement's parameters are all bound
// again before each run, so what stays bound after a reset is never read.
void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void BindBlob(sqlite3_stmt* statement, int index, std::string_view bytes) {
  // A zero-length blob, not NULL, so an empty value stays an empty value.
  sqlite3_bind_blob(statement, index, bytes.data() ? bytes.data() : "", static_cast<int>(bytes.size()),
                    SQLITE_STATIC);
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

}  // namespace

Status FirstRegistryStoreFailure() { return first_failure.load(); }

HiveStore::~HiveStore() {
  for (sqlite3_stmt* statement : {insert_key_, put_value_, add_value_, savepoint_, release_savepoint_,
                                  delete_value_, delete_values_, delete_key_, log_change_, prune_log_,
                                  log_range_, changed_keys_, key_row_, key_values_, key_children_}) {
    sqlite3_finalize(statement);
  }
  sqlite3_close(reader_);
  sqlite3_close(writer_);
}

Status HiveStore::Damaged(const char* why) {
  std::fprintf(stderr, "registry: %s %s\n", file_.c_str(), why);
  std::fprintf(stderr, "registry: the hive %s is damaged; it is left in place for inspection\n",
               file_.c_str());
  return Record(kErrorBadDb);
}

Status HiveStore::Fail(sqlite3* db, int code, const char* what) {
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

Status HiveStore::Exec(sqlite3* db, const char* sql) {
  int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return code == SQLITE_OK ? kSuccess : Fail(db, code, sql);
}

Status HiveStore::Prepare(sqlite3* db, const char* sql, sqlite3_stmt** statement) {
  int code = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
  return code == SQLITE_OK ? kSuccess : Fail(db, code, "prepare");
}

Status HiveStore::Step(sqlite3_stmt* statement) {
  int code = sqlite3_step(statement);
  sqlite3_reset(statement);
  return code == SQLITE_DONE ? kSuccess : Fail(writer_, code, "write");
}

Status HiveStore::Create(mode_t mode) {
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

Status HiveStore::CheckOwnHive() {
  // One read transaction, so a process adopting the file meanwhile is
  // seen either before or after.
  int application_id = 0;
  std::vector<std::string> tables;
  sqlite3_stmt* statement = nullptr;
  int code = sqlite3_exec(writer_, "BEGIN", nullptr, nullptr, nullptr);
  // The first read of the header: a file that is not a database fails here.
  if (code == SQLITE_OK) code = sqlite3_prepare_v2(writer_, "PRAGMA application_id", -1, &statement, nullptr);
  if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
    application_id = sqlite3_column_int(statement, 0);
    code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  statement = nullptr;
  if (code == SQLITE_OK) {
    code = sqlite3_prepare_v2(writer_, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement,
                              nullptr);
  }
  while (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
    tables.emplace_back(Text(statement, 0));
    code = SQLITE_OK;
  }
  if (code == SQLITE_DONE) code = SQLITE_OK;
  sqlite3_finalize(statement);
  // Reported before the read transaction ends, while the connection's
  // message still tells why the read failed.
  const Status read = code == SQLITE_OK ? kSuccess : Fail(writer_, code, "cannot read");
  sqlite3_exec(writer_, "COMMIT", nullptr, nullptr, nullptr);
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
  if (Status s = Exec(writer_, "BEGIN IMMEDIATE"); s != kSuccess) return s;
  if (Status s = Exec(writer_, kSchema); s != kSuccess) {
    Rollback();
    return s;
  }
  if (Status s = Exec(writer_, "COMMIT"); s != kSuccess) {
    Rollback();
    return s;
  }
  return kSuccess;
}

Status HiveStore::Open(const std::filesystem::path& file, mode_t mode) {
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
  for (auto [db, wait] : {std::pair{&writer_, &writer_wait_}, std::pair{&reader_, &reader_wait_}}) {
    int code = sqlite3_open_v2(file_.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) return Fail(*db, code, "cannot open");
    sqlite3_busy_handler(*db, WaitWhileBusy, wait);
  }
  // Nothing is written before the file is known to be ours.
  if (Status s = CheckOwnHive(); s != kSuccess) return s;
  if (Status s = Exec(writer_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"); s != kSuccess) return s;
  if (Status s = Exec(reader_, "PRAGMA synchronous=FULL;"); s != kSuccess) return s;
  struct {
    sqlite3* db;
    const char* sql;
    sqlite3_stmt** statement;
  } const statements[] = {
      {writer_, "INSERT INTO keys(parent, name, name_fold, security) VALUES(?1, ?2, ?3, ?4)", &insert_key_},
      {writer_,
       "INSERT INTO vals(key, name_fold, name, type, data, ord) VALUES(?1, ?2, ?3, ?4, ?5, ?6)"
       " ON CONFLICT(key, name_fold) DO UPDATE SET type = excluded.type, data = excluded.data",
       &put_value_},
      {writer_, "INSERT INTO vals(key, name_fold, name, type, data, ord) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
       &add_value_},
      {writer_, "SAVEPOINT step", &savepoint_},
      {writer_, "RELEASE step", &release_savepoint_},
      {writer_, "DELETE FROM vals WHERE key = ?1 AND name_fold = ?2", &delete_value_},
      {writer_, "DELETE FROM vals WHERE key = ?1", &delete_values_},
      {writer_, "DELETE FROM keys WHERE id = ?1", &delete_key_},
      {writer_, "INSERT OR IGNORE INTO changes(seq, key) VALUES(?1, ?2)", &log_change_},
      {writer_, "DELETE FROM changes WHERE seq <= ?1", &prune_log_},
      // Two sub-queries: each is one step down the index, where min() and
      // max() side by side would scan the table.
      {reader_, "SELECT (SELECT min(seq) FROM changes), (SELECT max(seq) FROM changes)", &log_range_},
      {reader_, "SELECT DISTINCT key FROM changes WHERE seq > ?1 ORDER BY key", &changed_keys_},
      {reader_, "SELECT parent, name, security FROM keys WHERE id = ?1", &key_row_},
      {reader_, "SELECT name, type, data, ord FROM vals WHERE key = ?1 ORDER BY ord", &key_values_},
      {reader_, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY name_fold", &key_children_},
  };
  for (const auto& [db, sql, statement] : statements) {
    if (Status s = Prepare(db, sql, statement); s != kSuccess) return s;
  }
  return kSuccess;
}

// Every read of committed data runs inside one of these: what it reads
// then belongs to one commit.
struct ReadTransaction {
  sqlite3* db;
  ~ReadTransaction() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
};

Status HiveStore::LoadRoot(KeyTree* tree) {
  if (Status s = Exec(reader_, "BEGIN"); s != kSuccess) return s;
  ReadTransaction end{reader_};
  return LoadRootInRead(tree);
}

Status HiveStore::LogRange(std::int64_t* first, std::int64_t* last) {
  *first = *last = 0;
  int code = sqlite3_step(log_range_);
  if (code == SQLITE_ROW) {
    *first = sqlite3_column_int64(log_range_, 0);
    *last = sqlite3_column_int64(log_range_, 1);
    code = SQLITE_OK;
  }
  sqlite3_reset(log_range_);
  return code == SQLITE_OK ? kSuccess : Fail(reader_, code, "read");
}

Status HiveStore::LoadRootInRead(KeyTree* tree) {
  std::int64_t first = 0, last = 0;
  if (Status s = LogRange(&first, &last); s != kSuccess) return s;
  // The root is the one key without a parent.
  std::int64_t root = 0;
  int roots = 0;
  int code = SQLITE_OK;
  sqlite3_bind_int64(key_children_, 1, 0);
  while ((code = sqlite3_step(key_children_)) == SQLITE_ROW) {
    root = sqlite3_column_int64(key_children_, 0);
    ++roots;
  }
  sqlite3_reset(key_children_);
  if (code != SQLITE_DONE) return Fail(reader_, code, "load");
  if (roots != 1) return Fail(nullptr, SQLITE_CORRUPT, "load");
  KeyNode node;
  bool found = false;
  if (Status s = ReadKey(root, &node, &found); s != kSuccess) return s;
  KeyTree loaded;
  loaded.set_complete(false);
  loaded.set_root_id(root);
  loaded.set_seq(last);
  loaded.SetKey(std::move(node));
  *tree = std::move(loaded);
  return kSuccess;
}

Status HiveStore::LoadInRead(KeyTree* tree) {
  KeyTree loaded;
  std::int64_t seq = 0;
  sqlite3_stmt* keys = nullptr;
  sqlite3_stmt* values = nullptr;
  int code = sqlite3_step(log_range_);
  if (code == SQLITE_ROW) {
    seq = sqlite3_column_int64(log_range_, 1);
    code = SQLITE_OK;
  }
  sqlite3_reset(log_range_);
  if (code == SQLITE_OK) {
    code = sqlite3_prepare_v2(reader_, "SELECT id, parent, name, security FROM keys", -1, &keys, nullptr);
  }
  if (code == SQLITE_OK) {
    code = sqlite3_prepare_v2(reader_, "SELECT key, name, type, data, ord FROM vals", -1, &values, nullptr);
  }
  std::unordered_map<std::int64_t, std::shared_ptr<KeyNode>> nodes;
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
    node->second->values.Append(Text(values, 1), static_cast<RegType>(sqlite3_column_int64(values, 2)),
                                Blob(values, 3), sqlite3_column_int64(values, 4));
  }
  if (code == SQLITE_DONE) code = SQLITE_OK;
  sqlite3_finalize(keys);
  sqlite3_finalize(values);
  if (code == SQLITE_OK && loaded.root_id() == 0) code = SQLITE_CORRUPT;
  for (auto it = nodes.begin(); code == SQLITE_OK && it != nodes.end(); ++it) {
    KeyNode& node = *it->second;
    node.values.SortByOrder();
    if (node.parent == 0) continue;
    auto parent = nodes.find(node.parent);
    if (parent == nodes.end()) {
      code = SQLITE_CORRUPT;  // a key whose parent is gone
      break;
    }
    parent->second->children.Append(node.name, node.id);
  }
  for (auto& [id, node] : nodes) node->children.Sort();
  for (auto& [id, node] : nodes) loaded.Insert(std::move(node));
  if (code != SQLITE_OK) {
    // Corruption found by our own checks has no SQLite message of its own.
    if ((code & 0xFF) == SQLITE_CORRUPT) return Fail(nullptr, code, "load");
    return Fail(reader_, code, "load");
  }
  loaded.set_seq(seq);
  loaded.set_complete(true);
  *tree = std::move(loaded);
  return kSuccess;
}

Status HiveStore::ReadKey(std::int64_t id, KeyNode* node, bool* found) {
  *found = false;
  sqlite3_bind_int64(key_row_, 1, id);
  int code = sqlite3_step(key_row_);
  if (code == SQLITE_ROW) {
    *found = true;
    node->id = id;
    node->parent = sqlite3_column_int64(key_row_, 0);
    node->name = Text(key_row_, 1);
    node->security = Blob(key_row_, 2);
    code = SQLITE_DONE;
  }
  sqlite3_reset(key_row_);
  if (code != SQLITE_DONE) return Fail(reader_, code, "read");
  if (!*found) return kSuccess;
  sqlite3_bind_int64(key_values_, 1, id);
  while ((code = sqlite3_step(key_values_)) == SQLITE_ROW) {
    node->values.Append(Text(key_values_, 0), static_cast<RegType>(sqlite3_column_int64(key_values_, 1)),
                        Blob(key_values_, 2), sqlite3_column_int64(key_values_, 3));
  }
  sqlite3_reset(key_values_);
  if (code != SQLITE_DONE) return Fail(reader_, code, "read");
  sqlite3_bind_int64(key_children_, 1, id);
  while ((code = sqlite3_step(key_children_)) == SQLITE_ROW) {
    node->children.insert_or_assign(Text(key_children_, 1), sqlite3_column_int64(key_children_, 0));
  }
  sqlite3_reset(key_children_);
  return code == SQLITE_DONE ? kSuccess : Fail(reader_, code, "read");
}

Status HiveStore::CatchUp(std::shared_ptr<const KeyTree>* tree, std::int64_t wanted, bool whole) {
  if (Status s = Exec(reader_, "BEGIN"); s != kSuccess) return s;
  ReadTransaction end{reader_};
  std::int64_t first = 0, last = 0;
  if (Status s = LogRange(&first, &last); s != kSuccess) return s;
  const KeyTree& base = **tree;
  const bool current = last == base.seq();
  const bool has_wanted = wanted == 0 || base.complete() || base.Find(wanted) != nullptr;
  if (current && has_wanted && (!whole || base.complete())) return kSuccess;

  auto next = std::make_shared<KeyTree>();
  if (current) {
    *next = base;
  } else {
    std::vector<std::int64_t> changed;
    // The log reaches back to the tree's state when it holds the next commit.
    bool partial = last > base.seq() && first <= base.seq() + 1;
    if (partial) {
      int code = SQLITE_OK;
      sqlite3_bind_int64(changed_keys_, 1, base.seq());
      while ((code = sqlite3_step(changed_keys_)) == SQLITE_ROW) {
        changed.push_back(sqlite3_column_int64(changed_keys_, 0));
      }
      sqlite3_reset(changed_keys_);
      if (code != SQLITE_DONE) return Fail(reader_, code, "read");
      // Reading most keys one by one costs more than reading them all; a
      // partial tree reads only the changed keys it holds.
      partial = !base.complete() || changed.size() < std::max<std::size_t>(1000, base.size() / 2);
    }
    if (!partial) {
      Status s = base.complete() || whole ? LoadInRead(next.get()) : LoadRootInRead(next.get());
      if (s != kSuccess) return s;
    } else {
      *next = base;
      for (std::int64_t id : changed) {
        // A key a partial tree does not hold is read when it is first read.
        if (!base.complete() && base.Find(id) == nullptr) continue;
        KeyNode node;
        bool found = false;
        if (Status s = ReadKey(id, &node, &found); s != kSuccess) return s;
        if (found) {
          next->SetKey(std::move(node));
        } else {
          next->RemoveKey(id);
        }
      }
      next->set_seq(last);
    }
  }
  if (whole && !next->complete()) {
    if (Status s = LoadInRead(next.get()); s != kSuccess) return s;
  }
  if (wanted != 0 && !next->complete() && next->Find(wanted) == nullptr) {
    KeyNode node;
    bool found = false;
    if (Status s = ReadKey(wanted, &node, &found); s != kSuccess) return s;
    if (found) next->SetKey(std::move(node));
  }
  *tree = std::move(next);
  return kSuccess;
}

Status HiveStore::Begin() { return Exec(writer_, "BEGIN IMMEDIATE"); }

Status HiveStore::LogChanges(std::int64_t seq, const std::vector<std::int64_t>& keys) {
  for (std::int64_t key : keys) {
    sqlite3_bind_int64(log_change_, 1, seq);
    sqlite3_bind_int64(log_change_, 2, key);
    if (Status s = Step(log_change_); s != kSuccess) return s;
  }
  if (seq <= kLogCommits) return kSuccess;
  sqlite3_bind_int64(prune_log_, 1, seq - kLogCommits);
  return Step(prune_log_);
}

Status HiveStore::Commit() { return Exec(writer_, "COMMIT"); }

void HiveStore::Rollback() {
  if (!sqlite3_get_autocommit(writer_)) sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Prepared once: a list rewrite takes one savepoint per entry it removes.
Status HiveStore::Savepoint() { return Step(savepoint_); }

Status HiveStore::ReleaseSavepoint() { return Step(release_savepoint_); }

void HiveStore::RollbackToSavepoint() {
  sqlite3_exec(writer_, "ROLLBACK TO step; RELEASE step;", nullptr, nullptr, nullptr);
}

Status HiveStore::InsertKey(std::int64_t parent, std::string_view name, std::string_view security,
                            std::int64_t* id) {
  sqlite3_bind_int64(insert_key_, 1, parent);
  const std::string fold = RegNameFold(name);
  BindText(insert_key_, 2, name);
  BindText(insert_key_, 3, fold);
  if (security.empty()) {
    sqlite3_bind_null(insert_key_, 4);
  } else {
    BindBlob(insert_key_, 4, security);
  }
  Status status = Step(insert_key_);
  if (status == kSuccess) *id = sqlite3_last_insert_rowid(writer_);
  return status;
}

Status HiveStore::PutValue(std::int64_t key, const StoredValue& value, bool is_new) {
  // A value the key does not have yet needs no look for one to replace.
  sqlite3_stmt* statement = is_new ? add_value_ : put_value_;
  const std::string fold = RegNameFold(value.name);
  sqlite3_bind_int64(statement, 1, key);
  BindText(statement, 2, fold);
  BindText(statement, 3, value.name);
  sqlite3_bind_int64(statement, 4, value.type);
  BindBlob(statement, 5, value.data);
  sqlite3_bind_int64(statement, 6, value.order);
  return Step(statement);
}

Status HiveStore::DeleteValue(std::int64_t key, std::string_view name) {
  const std::string fold = RegNameFold(name);
  sqlite3_bind_int64(delete_value_, 1, key);
  BindText(delete_value_, 2, fold);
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
