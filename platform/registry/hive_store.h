// The SQLite database behind one hive: opening it (WAL, durable commits,
// bounded waits for other writers), loading it whole into a KeyTree, and
// the few statements that change it. Two connections: writes go through
// one, and whole-hive loads read committed data through the other, so a
// load never sees this process's own uncommitted transaction. Not
// thread-safe; the hive serialises its use. Internal to platform/registry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/status.h"
#include "platform/registry/key_tree.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class HiveStore {
 public:
  HiveStore() = default;
  ~HiveStore();
  HiveStore(const HiveStore&) = delete;
  HiveStore& operator=(const HiveStore&) = delete;

  // Opens or creates the database `file` (mode 0664 when created) with its
  // schema and root key. kErrorBadFormat for a file that is not a hive or
  // is damaged (the file is left as it is), kErrorAccessDenied when it
  // cannot be opened for writing, kErrorTimeout when other writers held it
  // longer than the busy time-out. Failures are also written to stderr.
  Status Open(const std::filesystem::path& file);

  // Reads every key and value as committed, in one read transaction.
  Status Load(KeyTree* tree);

  // BEGIN IMMEDIATE: takes the database's write lock, waiting at most the
  // busy time-out for writers in other processes.
  Status Begin();
  Status Commit();  // durable (synchronous=FULL) before it returns
  void Rollback();
  // Nested atomic step inside a transaction.
  Status Savepoint();
  Status ReleaseSavepoint();
  void RollbackToSavepoint();

  Status InsertKey(std::int64_t parent, std::string_view name, std::string_view security, std::int64_t* id);
  Status PutValue(std::int64_t key, const StoredValue& value);
  Status DeleteValue(std::int64_t key, std::string_view name);
  // The key's row and all its values.
  Status DeleteKey(std::int64_t key);
  // All values of the key.
  Status DeleteValues(std::int64_t key);

 private:
  // Whether the schema and the root key are there already.
  Status HasRoot(bool* found);
  Status Exec(sqlite3* db, const char* sql);
  Status Prepare(const char* sql, sqlite3_stmt** statement);
  Status Step(sqlite3_stmt* statement);
  Status Fail(sqlite3* db, int code, const char* what);

  std::string file_;
  sqlite3* writer_ = nullptr;
  sqlite3* reader_ = nullptr;
  sqlite3_stmt* insert_key_ = nullptr;
  sqlite3_stmt* put_value_ = nullptr;
  sqlite3_stmt* delete_value_ = nullptr;
  sqlite3_stmt* delete_values_ = nullptr;
  sqlite3_stmt* delete_key_ = nullptr;
};

}  // namespace platform
