// A read-only SQLite database: the stand-in for the database provider the
// console reads its application database through. A query is prepared once,
// its parameters are bound as values (never spliced into the text), and its
// rows are read one at a time with every column as text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class ReadOnlyQuery;

// One open database file. Move-only; closes the file on destruction. One
// thread at a time per object.
class ReadOnlyDatabase {
 public:
  ReadOnlyDatabase() = default;
  ~ReadOnlyDatabase();
  ReadOnlyDatabase(ReadOnlyDatabase&& other) noexcept;
  ReadOnlyDatabase& operator=(ReadOnlyDatabase&& other) noexcept;
  ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
  ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

  // Opens `path` (Windows or host form) read-only; the file must exist and
  // be an SQLite database. False with *error set (the engine's message and
  // code) on failure; a missing file never creates one.
  bool Open(std::string_view path, std::string* error);
  bool is_open() const { return db_ != nullptr; }
  void Close();

  // Prepares `sql` (one statement), binds `params` to its ?1, ?2, ...
  // placeholders as texts and runs it to its first row. False with *error
  // when the statement cannot be prepared or bound, or the first step fails.
  bool Query(std::string_view sql, const std::vector<std::string>& params, ReadOnlyQuery* query,
             std::string* error);

 private:
  ::sqlite3* db_ = nullptr;
};

// The rows of one query, positioned on the current row.
class ReadOnlyQuery {
 public:
  ReadOnlyQuery() = default;
  ~ReadOnlyQuery();
  ReadOnlyQuery(const ReadOnlyQuery&) = delete;
  ReadOnlyQuery& operator=(const ReadOnlyQuery&) = delete;

  // True after the last row (or before any query ran).
  bool at_end() const { return stmt_ == nullptr || done_; }
  // Moves to the next row. False with *error on a failed step (then
  // at_end() is true).
  bool Next(std::string* error);
  // The current row's column called `name` as text (NULL as ""). False
  // when there is no current row or no column of that name.
  bool ColumnText(std::string_view name, std::string* text) const;

 private:
  friend class ReadOnlyDatabase;
  void Reset(::sqlite3_stmt* stmt);
  ::sqlite3_stmt* stmt_ = nullptr;
  bool done_ = true;
};

// Writes a new database file at `host_path` from the SQL text `sql`
// (replacing a file there): for the build step that makes the shipped
// database and for tests. False with *error on failure; nothing is left
// behind then.
bool BuildDatabaseFromSql(const std::string& host_path, const std::string& sql, std::string* error);

}  // namespace platform
