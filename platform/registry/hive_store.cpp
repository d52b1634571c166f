// The statements of one hive's database: reading keys into a KeyTree
// (the root, one key, the whole hive), catching a tree up through the
// commit log, and the writes. Thread rules in hive_store.h: one thread at
// a time, the hive's.
#include "platform/registry/hive_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/registry/sqlite_columns.h"

namespace platform {
namespace {

// How many commits the log keeps: a process whose mirror is older than
// that reads the whole hive again.
constexpr std::int64_t kLogCommits = 4096;

// A commit that changed many keys logs them this many to a statement: a
// list rewrite changes thousands.
constexpr std::size_t kLogBatch = 64;

// "INSERT ... VALUES(?1, ?2), (?1, ?3), ...": the commit, then kLogBatch keys.
const std::string kLogChangesBatch = [] {
  std::string sql = "INSERT OR IGNORE INTO changes(seq, key) VALUES";
  for (std::size_t i = 0; i < kLogBatch; ++i) sql += (i == 0 ? "(?1, ?" : ", (?1, ?") + std::to_string(i + 2) + ")";
  return sql;
}();

}  // namespace

HiveStore::~HiveStore() {
  for (sqlite3_stmt* statement : {insert_key_, update_value_, add_value_, savepoint_, release_savepoint_,
                                  delete_value_, delete_values_, delete_key_, log_change_, log_changes_, prune_log_,
                                  log_range_, changed_keys_, key_row_, key_values_, key_children_}) {
    sqlite3_finalize(statement);
  }
  sqlite3_finalize(child_id_);
}

Status HiveStore::Step(sqlite3_stmt* statement) {
  int code = sqlite3_step(statement);
  sqlite3_reset(statement);
  return code == SQLITE_DONE ? kSuccess : file_.Fail(writer_, code, "write");
}

Status HiveStore::Open(const std::filesystem::path& file, mode_t mode) {
  if (Status s = file_.Open(file, mode); s != kSuccess) return s;
  reader_ = file_.reader();
  const Statement statements[] = {
      // Two sub-queries: each is one step down the index, where min() and
      // max() side by side would scan the table.
      {"SELECT (SELECT min(seq) FROM changes), (SELECT max(seq) FROM changes)", &log_range_},
      {"SELECT DISTINCT key FROM changes WHERE seq > ?1 ORDER BY key", &changed_keys_},
      {"SELECT parent, name, security FROM keys WHERE id = ?1", &key_row_},
      {"SELECT name, type, data, ord FROM vals WHERE key = ?1 ORDER BY ord", &key_values_},
      {"SELECT id, name FROM keys WHERE parent = ?1 ORDER BY name_fold", &key_children_},
      // Answered by the index of (parent, name_fold) alone.
      {"SELECT id FROM keys WHERE parent = ?1 AND name_fold = ?2", &child_id_},
  };
  return PrepareAll(reader_, statements);
}

Status HiveStore::PrepareAll(sqlite3* db, std::span<const Statement> statements) {
  for (const auto& [sql, statement] : statements) {
    if (*statement != nullptr) continue;  // prepared by an earlier, failed try
    if (Status s = file_.Prepare(db, sql, statement); s != kSuccess) return s;
  }
  return kSuccess;
}

Status HiveStore::OpenWriter() {
  if (writer_ != nullptr) return kSuccess;
  if (Status s = file_.OpenWriter(); s != kSuccess) return s;
  const Statement statements[] = {
      {"INSERT INTO keys(parent, name, name_fold, security) VALUES(?1, ?2, ?3, ?4)", &insert_key_},
      {"UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND name_fold = ?2", &update_value_},
      {"INSERT INTO vals(key, name_fold, name, type, data, ord) VALUES(?1, ?2, ?3, ?4, ?5, ?6)", &add_value_},
      {"SAVEPOINT step", &savepoint_},
      {"RELEASE step", &release_savepoint_},
      {"DELETE FROM vals WHERE key = ?1 AND name_fold = ?2", &delete_value_},
      {"DELETE FROM vals WHERE key = ?1", &delete_values_},
      {"DELETE FROM keys WHERE id = ?1", &delete_key_},
      {"INSERT OR IGNORE INTO changes(seq, key) VALUES(?1, ?2)", &log_change_},
      {kLogChangesBatch.c_str(), &log_changes_},
      {"DELETE FROM changes WHERE seq <= ?1", &prune_log_},
  };
  const Status status = PrepareAll(file_.writer(), statements);
  // Set once every statement is ready, so a failed open is tried again
  // by the next write.
  if (status == kSuccess) writer_ = file_.writer();
  return status;
}

// Every read of committed data runs inside one of these: what it reads
// then belongs to one commit.
struct ReadTransaction {
  sqlite3* db;
  ~ReadTransaction() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
};

Status HiveStore::LoadRoot(KeyTree* tree) {
  if (Status s = file_.Exec(reader_, "BEGIN"); s != kSuccess) return s;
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
  return code == SQLITE_OK ? kSuccess : file_.Fail(reader_, code, "read");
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
  if (code != SQLITE_DONE) return file_.Fail(reader_, code, "load");
  if (roots != 1) return file_.Fail(nullptr, SQLITE_CORRUPT, "load");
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
    node.name = ColumnText(keys, 2);
    node.security = ColumnBlob(keys, 3);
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
    node->second->values.Append(ColumnText(values, 1), static_cast<RegType>(sqlite3_column_int64(values, 2)),
                                ColumnBlob(values, 3), sqlite3_column_int64(values, 4));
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
  // Inserted (and so allocated) in the order a reader walks the tree,
  // depth first in name order: a list's entries and their keys then lie
  // one after the other in memory, and a read of a list larger than the
  // caches streams through it rather than jumping from one place to the
  // next. Keys no walk from the root reaches (a damaged hive) follow.
  std::vector<std::shared_ptr<KeyNode>> ordered;
  ordered.reserve(nodes.size());
  std::vector<std::int64_t> walk;
  if (code == SQLITE_OK) walk.push_back(loaded.root_id());
  while (!walk.empty()) {
    auto node = nodes.find(walk.back());
    walk.pop_back();
    if (node == nodes.end() || !node->second) continue;
    const ChildList& children = node->second->children;
    for (auto child = children.end(); child != children.begin();) walk.push_back((--child)->id);
    ordered.push_back(std::move(node->second));
  }
  for (auto& [id, node] : nodes) {
    if (node) ordered.push_back(std::move(node));
  }
  loaded.InsertAll(ordered);
  if (code != SQLITE_OK) {
    // Corruption found by our own checks has no SQLite message of its own.
    if ((code & 0xFF) == SQLITE_CORRUPT) return file_.Fail(nullptr, code, "load");
    return file_.Fail(reader_, code, "load");
  }
  loaded.set_seq(seq);
  loaded.set_complete(true);
  *tree = std::move(loaded);
  return kSuccess;
}

Status HiveStore::ReadKeyRow(std::int64_t id, KeyNode* node, bool* found) {
  *found = false;
  sqlite3_bind_int64(key_row_, 1, id);
  int code = sqlite3_step(key_row_);
  if (code == SQLITE_ROW) {
    *found = true;
    node->id = id;
    node->parent = sqlite3_column_int64(key_row_, 0);
    node->name = ColumnText(key_row_, 1);
    node->security = ColumnBlob(key_row_, 2);
    code = SQLITE_DONE;
  }
  sqlite3_reset(key_row_);
  return code == SQLITE_DONE ? kSuccess : file_.Fail(reader_, code, "read");
}

Status HiveStore::ReadKeyValues(std::int64_t id, KeyNode* node) {
  int code = SQLITE_OK;
  sqlite3_bind_int64(key_values_, 1, id);
  while ((code = sqlite3_step(key_values_)) == SQLITE_ROW) {
    node->values.Append(ColumnText(key_values_, 0),
                        static_cast<RegType>(sqlite3_column_int64(key_values_, 1)),
                        ColumnBlob(key_values_, 2), sqlite3_column_int64(key_values_, 3));
  }
  sqlite3_reset(key_values_);
  return code == SQLITE_DONE ? kSuccess : file_.Fail(reader_, code, "read");
}

Status HiveStore::ReadKeyChildren(std::int64_t id, KeyNode* node) {
  int code = SQLITE_OK;
  node->children = ChildList();
  sqlite3_bind_int64(key_children_, 1, id);
  while ((code = sqlite3_step(key_children_)) == SQLITE_ROW) {
    node->children.insert_or_assign(ColumnText(key_children_, 1), sqlite3_column_int64(key_children_, 0));
  }
  sqlite3_reset(key_children_);
  return code == SQLITE_DONE ? kSuccess : file_.Fail(reader_, code, "read");
}

Status HiveStore::FindPath(PathLookup* path) {
  path->id = path->from;
  for (std::string_view part : *path->parts) {
    const std::string fold = RegNameFold(part);
    sqlite3_bind_int64(child_id_, 1, path->id);
    BindText(child_id_, 2, fold);
    int code = sqlite3_step(child_id_);
    path->id = code == SQLITE_ROW ? sqlite3_column_int64(child_id_, 0) : 0;
    sqlite3_reset(child_id_);
    if (code != SQLITE_ROW && code != SQLITE_DONE) return file_.Fail(reader_, code, "read");
    if (path->id == 0) break;
  }
  return kSuccess;
}

Status HiveStore::ReadKey(std::int64_t id, KeyNode* node, bool* found) {
  if (Status s = ReadKeyRow(id, node, found); s != kSuccess || !*found) return s;
  if (Status s = ReadKeyValues(id, node); s != kSuccess) return s;
  return ReadKeyChildren(id, node);
}

Status HiveStore::ReadChangedKeys(const KeyTree& base, const std::vector<std::int64_t>& changed, KeyTree* next) {
  // Every key that a commit adds or removes is in the log with its
  // parent, and keys are never renamed or moved: so the sub-key lists of
  // the tree are mended from the changed keys' rows, and a changed key's
  // own list (thousands of names, for a list key that got one value) is
  // not read again. A key of the list that went without the tree holding
  // it (a partial tree) cannot be told by its parent; then the lists of
  // the changed keys the tree holds are read again.
  struct Row {
    KeyNode node;
    bool kept;  // the tree holds the key (a partial tree holds only some)
  };
  std::vector<Row> rows;
  bool unheld_gone = false;
  for (std::int64_t id : changed) {
    Row row{KeyNode(), base.complete() || base.Find(id) != nullptr};
    bool found = false;
    if (Status s = ReadKeyRow(id, &row.node, &found); s != kSuccess) return s;
    if (!found) {
      if (!row.kept) unheld_gone = true;
      next->RemoveKey(id);
      continue;
    }
    if (row.kept) {
      if (Status s = ReadKeyValues(id, &row.node); s != kSuccess) return s;
    }
    rows.push_back(std::move(row));
  }
  // The nodes first, then their links: a new key's parent may be new too.
  struct Link {
    std::int64_t parent;
    std::string name;
    std::int64_t id;
  };
  std::vector<Link> links;
  links.reserve(rows.size());
  for (Row& row : rows) {
    links.push_back(Link{row.node.parent, row.node.name, row.node.id});
    if (!row.kept) continue;
    if (unheld_gone) {
      if (Status s = ReadKeyChildren(row.node.id, &row.node); s != kSuccess) return s;
      next->SetKey(std::move(row.node));
    } else {
      next->SetKeyKeepingChildren(std::move(row.node));
    }
  }
  for (const Link& link : links) next->Link(link.parent, link.name, link.id);
  return kSuccess;
}

Status HiveStore::CatchUp(std::shared_ptr<const KeyTree>* tree, std::int64_t wanted, bool whole,
                          PathLookup* path) {
  if (Status s = file_.Exec(reader_, "BEGIN"); s != kSuccess) return s;
  ReadTransaction end{reader_};
  std::int64_t first = 0, last = 0;
  if (Status s = LogRange(&first, &last); s != kSuccess) return s;
  if (path != nullptr) {
    if (Status s = FindPath(path); s != kSuccess) return s;
    wanted = path->id;
  }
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
      if (code != SQLITE_DONE) return file_.Fail(reader_, code, "read");
      // Reading most keys one by one costs more than reading them all; a
      // partial tree reads only the changed keys it holds.
      partial = !base.complete() || changed.size() < std::max<std::size_t>(1000, base.size() / 2);
    }
    if (!partial) {
      Status s = base.complete() || whole ? LoadInRead(next.get()) : LoadRootInRead(next.get());
      if (s != kSuccess) return s;
    } else {
      *next = base;
      if (Status s = ReadChangedKeys(base, changed, next.get()); s != kSuccess) return s;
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

Status HiveStore::Begin() {
  if (Status s = OpenWriter(); s != kSuccess) return s;
  return file_.Exec(writer_, "BEGIN IMMEDIATE");
}

Status HiveStore::LogChanges(std::int64_t seq, const std::vector<std::int64_t>& keys) {
  std::size_t next = 0;
  for (; keys.size() - next >= kLogBatch; next += kLogBatch) {
    sqlite3_bind_int64(log_changes_, 1, seq);
    for (std::size_t i = 0; i < kLogBatch; ++i)
      sqlite3_bind_int64(log_changes_, static_cast<int>(i + 2), keys[next + i]);
    if (Status s = Step(log_changes_); s != kSuccess) return s;
  }
  for (std::int64_t key : std::span(keys).subspan(next)) {
    sqlite3_bind_int64(log_change_, 1, seq);
    sqlite3_bind_int64(log_change_, 2, key);
    if (Status s = Step(log_change_); s != kSuccess) return s;
  }
  if (seq <= kLogCommits) return kSuccess;
  sqlite3_bind_int64(prune_log_, 1, seq - kLogCommits);
  return Step(prune_log_);
}

Status HiveStore::Commit() { return file_.Exec(writer_, "COMMIT"); }

void HiveStore::Rollback() {
  if (writer_ != nullptr && !sqlite3_get_autocommit(writer_))
    sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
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
  const std::string fold = RegNameFold(value.name);
  if (!is_new) {
    // Rewriting a value the key has: one seek and one row, where an insert
    // that meets the row first would build and check it in vain. Should
    // the row be missing after all, the insert below adds it.
    sqlite3_bind_int64(update_value_, 1, key);
    BindText(update_value_, 2, fold);
    sqlite3_bind_int64(update_value_, 3, value.type);
    BindBlob(update_value_, 4, value.data);
    if (Status s = Step(update_value_); s != kSuccess) return s;
    if (sqlite3_changes(writer_) > 0) return kSuccess;
  }
  sqlite3_bind_int64(add_value_, 1, key);
  BindText(add_value_, 2, fold);
  BindText(add_value_, 3, value.name);
  sqlite3_bind_int64(add_value_, 4, value.type);
  BindBlob(add_value_, 5, value.data);
  sqlite3_bind_int64(add_value_, 6, value.order);
  return Step(add_value_);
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
