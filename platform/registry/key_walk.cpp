// The depth-first read of a key tree from a hive's database. Thread rules
// in key_walk.h: the connection and statements belong to one call.
//
// One statement lists the sub-keys of a key with all their values and
// whether each has sub-keys of its own, in the order of the sub-keys'
// names; it is run once per key that has sub-keys, never for a key
// without, so a hive of many small keys costs little more than one pass
// over its rows. While a sub-key's own sub-keys are walked, the statement
// of its parent waits on its current row, one statement per level.
#include "platform/registry/key_walk.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry/sqlite_columns.h"

namespace platform {
namespace {

// The columns of kChildrenSql.
enum ChildColumn { kChildId, kChildName, kChildHasChildren, kValueName, kValueType, kValueData, kValueOrder };

// Sub-keys in name order (the order of EnumSubKey), each with its values
// (a row each; one row of NULL values for a key without any) in the
// order of the index, which the walk puts in written order.
constexpr char kChildrenSql[] =
    "SELECT k.id, k.name, EXISTS (SELECT 1 FROM keys c WHERE c.parent = k.id),"
    " v.name, v.type, v.data, v.ord"
    " FROM keys k LEFT JOIN vals v ON v.key = k.id WHERE k.parent = ?1 ORDER BY k.name_fold";

// The values of the key the walk starts at, in written order.
constexpr char kValuesSql[] = "SELECT name, type, data, ord FROM vals WHERE key = ?1";

// Whether the key exists, and has sub-keys.
constexpr char kKeySql[] = "SELECT EXISTS (SELECT 1 FROM keys c WHERE c.parent = ?1) FROM keys WHERE id = ?1";

struct Finalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// One key's values, gathered to be handed over in written order; the
// strings keep their room from key to key.
class KeyValues {
 public:
  void Clear() { count_ = 0; }
  void Add(std::string_view name, RegType type, std::string_view data, std::int64_t order) {
    if (count_ == values_.size()) values_.emplace_back();
    Value& value = values_[count_++];
    value.name.assign(name);
    value.data.assign(data);
    value.type = type;
    value.order = order;
  }
  Status HandOver(KeyWalkVisitor* visitor) {
    order_.clear();
    for (std::size_t i = 0; i < count_; ++i) order_.push_back(&values_[i]);
    std::sort(order_.begin(), order_.end(),
              [](const Value* a, const Value* b) { return a->order < b->order; });
    for (const Value* value : order_) {
      if (Status s = visitor->Value(value->name, value->type, value->data); s != kSuccess) return s;
    }
    return kSuccess;
  }

 private:
  struct Value {
    std::string name;
    std::string data;
    RegType type = kRegNone;
    std::int64_t order = 0;
  };
  std::vector<Value> values_;
  std::size_t count_ = 0;
  std::vector<const Value*> order_;
};

class Walk {
 public:
  Walk(const HiveFile& file, KeyWalkVisitor* visitor) : file_(file), visitor_(visitor) {}
  ~Walk() {
    levels_.clear();
    key_.reset();
    values_statement_.reset();
    if (db_ != nullptr && !sqlite3_get_autocommit(db_))
      sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  Status Run(std::int64_t key) {
    if (Status s = file_.OpenWalkReader(&db_); s != kSuccess) return s;
    if (Status s = Prepare(kKeySql, &key_); s != kSuccess) return s;
    if (Status s = Prepare(kValuesSql, &values_statement_); s != kSuccess) return s;
    // One read transaction: every key walked is of the same commit.
    if (int code = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr); code != SQLITE_OK)
      return file_.Fail(db_, code, "read");
    sqlite3_bind_int64(key_.get(), 1, key);
    int code = sqlite3_step(key_.get());
    const bool has_children = code == SQLITE_ROW && sqlite3_column_int(key_.get(), 0) != 0;
    sqlite3_reset(key_.get());
    if (code == SQLITE_DONE) return kErrorKeyDeleted;
    if (code != SQLITE_ROW) return file_.Fail(db_, code, "read");

    if (Status s = visitor_->Key(""); s != kSuccess) return s;
    values_.Clear();
    sqlite3_stmt* values = values_statement_.get();
    sqlite3_bind_int64(values, 1, key);
    while ((code = sqlite3_step(values)) == SQLITE_ROW) {
      values_.Add(ColumnText(values, 0), static_cast<RegType>(sqlite3_column_int64(values, 1)),
                  ColumnBlob(values, 2), sqlite3_column_int64(values, 3));
    }
    sqlite3_reset(values);
    if (code != SQLITE_DONE) return file_.Fail(db_, code, "read");
    if (Status s = values_.HandOver(visitor_); s != kSuccess) return s;
    if (has_children) {
      if (Status s = Descend(key, 0); s != kSuccess) return s;
    }
    return WalkLevels();
  }

 private:
  // The sub-keys of one key on the current path, listed by its statement.
  struct Level {
    Statement statement;
    bool row_ready = false;  // its current row is the first of the next sub-key
    bool done = false;
    std::size_t path_size = 0;  // of the key whose sub-keys these are
  };

  Status Prepare(const char* sql, Statement* statement) {
    sqlite3_stmt* prepared = nullptr;
    int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
    statement->reset(prepared);
    return code == SQLITE_OK ? kSuccess : file_.Fail(db_, code, "prepare");
  }

  // Starts listing the sub-keys of `key`, whose path is `path_size` long.
  Status Descend(std::int64_t key, std::size_t path_size) {
    if (depth_ == levels_.size()) {
      levels_.emplace_back();
      if (Status s = Prepare(kChildrenSql, &levels_.back().statement); s != kSuccess) return s;
    }
    Level& level = levels_[depth_++];
    level.row_ready = false;
    level.done = false;
    level.path_size = path_size;
    sqlite3_bind_int64(level.statement.get(), 1, key);
    return kSuccess;
  }

  Status WalkLevels() {
    while (depth_ > 0) {
      Level& level = levels_[depth_ - 1];
      sqlite3_stmt* rows = level.statement.get();
      int code = SQLITE_ROW;
      if (!level.done && !level.row_ready) code = sqlite3_step(rows);
      if (level.done || code == SQLITE_DONE) {
        sqlite3_reset(rows);
        --depth_;
        continue;
      }
      if (code != SQLITE_ROW) return file_.Fail(db_, code, "read");
      // The next sub-key: its section, then its values, row after row
      // until the rows of the next sub-key begin.
      const std::int64_t id = sqlite3_column_int64(rows, kChildId);
      const bool has_children = sqlite3_column_int(rows, kChildHasChildren) != 0;
      path_.resize(level.path_size);
      if (!path_.empty()) path_ += '\\';
      path_ += ColumnText(rows, kChildName);
      if (Status s = visitor_->Key(path_); s != kSuccess) return s;
      values_.Clear();
      for (;;) {
        if (sqlite3_column_type(rows, kValueName) != SQLITE_NULL) {
          values_.Add(ColumnText(rows, kValueName),
                      static_cast<RegType>(sqlite3_column_int64(rows, kValueType)),
                      ColumnBlob(rows, kValueData), sqlite3_column_int64(rows, kValueOrder));
        }
        code = sqlite3_step(rows);
        if (code != SQLITE_ROW || sqlite3_column_int64(rows, kChildId) != id) break;
      }
      if (code != SQLITE_ROW && code != SQLITE_DONE) return file_.Fail(db_, code, "read");
      level.row_ready = code == SQLITE_ROW;
      level.done = code == SQLITE_DONE;
      if (Status s = values_.HandOver(visitor_); s != kSuccess) return s;
      // Descend may add a level, which moves `level`: nothing of it is
      // used after this.
      if (has_children) {
        if (Status s = Descend(id, path_.size()); s != kSuccess) return s;
      }
    }
    return kSuccess;
  }

  const HiveFile& file_;
  KeyWalkVisitor* visitor_;
  sqlite3* db_ = nullptr;
  Statement key_;
  Statement values_statement_;
  std::vector<Level> levels_;  // statements kept for reuse; the first depth_ are in use
  std::size_t depth_ = 0;
  std::string path_;
  KeyValues values_;
};

}  // namespace

Status WalkStoredTree(const HiveFile& file, std::int64_t key, KeyWalkVisitor* visitor) {
  return Walk(file, visitor).Run(key);
}

}  // namespace platform
