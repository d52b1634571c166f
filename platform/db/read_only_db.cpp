/*
 * Runs parameterised queries on an SQLite file opened read-only, and builds a database file from
 * SQL text. ReadOnlyDatabase owns the connection and ReadOnlyQuery owns the prepared statement.
 * Query prepares and binds a statement, hands it to the caller's query object and steps to the
 * first row; from there ColumnText reads the current row and Next moves on.
 */
#include "platform/db/read_only_db.h"

#include <sqlite3.h>

#include <cstdio>

#include "platform/fs/path_map.h"

namespace platform {
namespace {

// Without a handle there is no connection to ask, so the general text for the code is used.
std::string EngineError(sqlite3* db, int code) {
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return text + " (" + std::to_string(code) + ")";
}

}  // namespace

ReadOnlyDatabase::~ReadOnlyDatabase() { Close(); }

ReadOnlyDatabase::ReadOnlyDatabase(ReadOnlyDatabase&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }

ReadOnlyDatabase& ReadOnlyDatabase::operator=(ReadOnlyDatabase&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

bool ReadOnlyDatabase::Open(std::string_view path, std::string* error) {
  Close();
  const std::string host = HostPathOf(path).string();
  sqlite3* db = nullptr;
  // SQLITE_OPEN_READONLY makes a missing file an error instead of creating it. With
  // SQLITE_OPEN_NOMUTEX the connection is not locked by SQLite, so it and its queries must not be
  // used by two threads at once.
  const int code = sqlite3_open_v2(host.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) {
    *error = EngineError(db, code);
    // A failed open can still hand back a handle that has to be closed, after its error text has
    // been read.
    sqlite3_close(db);
    return false;
  }
  // The file is only known to be a database once something is read from
  // it: a stray file of another kind fails here rather than at the query.
  char* message = nullptr;
  const int check = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
  if (check != SQLITE_OK) {
    *error = (message != nullptr ? std::string(message) : EngineError(db, check)) + " (" +
             std::to_string(check) + ")";
    sqlite3_free(message);
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  return true;
}

void ReadOnlyDatabase::Close() {
  // Statements of this connection must be finalized first, because sqlite3_close refuses while one
  // is open.
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

bool ReadOnlyDatabase::Query(std::string_view sql, const std::vector<std::string>& params, ReadOnlyQuery* query,
                             std::string* error) {
  // Drops the earlier result first, so a failure below leaves the query without old rows.
  query->Reset(nullptr);
  if (db_ == nullptr) {
    *error = "Invalid Connection";
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  int code = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (code != SQLITE_OK) {
    *error = EngineError(db_, code);
    sqlite3_finalize(stmt);
    return false;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    // Parameters count from 1, so params[0] fills the first. SQLITE_TRANSIENT makes SQLite copy
    // the bytes, so params need not outlive this call.
    code = sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                             SQLITE_TRANSIENT);
    if (code != SQLITE_OK) {
      *error = EngineError(db_, code);
      sqlite3_finalize(stmt);
      return false;
    }
  }
  query->Reset(stmt);
  // The query already owns the statement, so a failing first step leaks nothing. An empty result
  // returns true with done_ set.
  return query->Next(error);
}

ReadOnlyQuery::~ReadOnlyQuery() { Reset(nullptr); }

void ReadOnlyQuery::Reset(sqlite3_stmt* stmt) {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
  stmt_ = stmt;
  done_ = stmt == nullptr;
}

bool ReadOnlyQuery::Next(std::string* error) {
  // Stepping past the end returns false and leaves *error untouched.
  if (stmt_ == nullptr || done_) return false;
  const int code = sqlite3_step(stmt_);
  if (code == SQLITE_ROW) return true;
  done_ = true;
  if (code == SQLITE_DONE) return true;
  *error = EngineError(sqlite3_db_handle(stmt_), code);
  return false;
}

bool ReadOnlyQuery::ColumnText(std::string_view name, std::string* text) const {
  if (at_end()) return false;
  const int columns = sqlite3_column_count(stmt_);
  for (int i = 0; i < columns; ++i) {
    const char* column = sqlite3_column_name(stmt_, i);
    if (column == nullptr || name != column) continue;
    // The text is fetched before its byte count, as the fetch may convert the value. NULL reads as
    // empty text.
    const unsigned char* value = sqlite3_column_text(stmt_, i);
    text->assign(value != nullptr ? reinterpret_cast<const char*>(value) : "",
                 static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
    return true;
  }
  return false;
}

bool BuildDatabaseFromSql(const std::string& host_path, const std::string& sql, std::string* error) {
  std::remove(host_path.c_str());
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(host_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* message = nullptr;
  if (code == SQLITE_OK) code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    *error = message != nullptr ? std::string(message) : EngineError(db, code);
    sqlite3_free(message);
    sqlite3_close(db);
    std::remove(host_path.c_str());
    return false;
  }
  return sqlite3_close(db) == SQLITE_OK;
}

}  // namespace platform
