// The SQLite statements behind one hive: reading its database into a
// KeyTree whole or key by key, catching a tree up with the commits made
// since it was read, and the few statements that change it. The file and
// its two connections are a HiveFile (hive_file.h): writes go through one,
// opened with the first write, and reads of committed data through the
// other, so a read never sees this process's own uncommitted transaction. Not thread-safe; the hive
// serialises its use. Internal to platform/registry.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/registry/hive_file.h"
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

  // Opens the database `file` (see HiveFile::Open) and prepares the
  // reader's statements; the writer and its statements come with the first
  // Begin.
  Status Open(const std::filesystem::path& file, mode_t mode);
  HiveFile& file() { return file_; }

  // The key reached from key `from` through `parts`, looked up by parent
  // and folded name, one step of the index a part, so that none of the
  // keys on the way is read: `id` is set to it, or 0 when the path does not
  // lead to a key.
  struct PathLookup {
    std::int64_t from = 0;
    const std::vector<std::string_view>* parts = nullptr;
    std::int64_t id = 0;
  };

  // A partial tree of the last commit holding the root key alone; the
  // other keys are loaded when they are first read (CatchUp's `wanted`).
  Status LoadRoot(KeyTree* tree);
  // Brings *tree up to the latest commit, all in one read transaction:
  // unchanged when it is current and holds what is asked, else a copy with
  // the keys that later commits changed read again (or the whole hive,
  // when the commit log no longer reaches back to it or most of the tree
  // changed; a partial tree then starts again from the root). A partial
  // tree reads again only the changed keys it holds. Then, in the same
  // transaction, so at the same commit: the key `wanted` (when not 0 and
  // not held yet; it stays missing when it does not exist), and every key
  // when `whole`, which makes the tree complete.
  // With `path`, `wanted` is the key the path names, found by the
  // database's index in the same read (see PathLookup).
  Status CatchUp(std::shared_ptr<const KeyTree>* tree, std::int64_t wanted = 0, bool whole = false,
                 PathLookup* path = nullptr);

  // BEGIN IMMEDIATE: takes the database's write lock, waiting at most the
  // busy time-out (kOtherProcessLockWaitMs on the platform clock) for
  // writers in other processes; kErrorTimeout after it.
  Status Begin();
  // Records in the commit log that commit `seq` changed `keys` (a key
  // changes when its row, its values or its list of sub-keys change).
  Status LogChanges(std::int64_t seq, const std::vector<std::int64_t>& keys);
  Status Commit();  // durable (synchronous=FULL) before it returns
  void Rollback();
  // Nested atomic step inside a transaction.
  Status Savepoint();
  Status ReleaseSavepoint();
  void RollbackToSavepoint();

  Status InsertKey(std::int64_t parent, std::string_view name, std::string_view security, std::int64_t* id);
  // Writes the value; `is_new` when the key is known not to have it.
  Status PutValue(std::int64_t key, const StoredValue& value, bool is_new);
  Status DeleteValue(std::int64_t key, std::string_view name);
  // The key's row and all its values.
  Status DeleteKey(std::int64_t key);
  // All values of the key.
  Status DeleteValues(std::int64_t key);

 private:
  struct Statement {
    const char* sql;
    sqlite3_stmt** statement;
  };
  Status PrepareAll(sqlite3* db, std::span<const Statement> statements);
  Status OpenWriter();
  // Runs `path`, inside the reader's transaction.
  Status FindPath(PathLookup* path);
  // The whole-hive read and the catch-up, inside the reader's transaction.
  Status LoadInRead(KeyTree* tree);
  Status LoadRootInRead(KeyTree* tree);
  // The last commit's number, and the first the log still holds.
  Status LogRange(std::int64_t* first, std::int64_t* last);
  // A key's row, values and sub-keys (ReadKey: all three); *found false
  // when the key does not exist.
  Status ReadKey(std::int64_t id, KeyNode* node, bool* found);
  Status ReadKeyRow(std::int64_t id, KeyNode* node, bool* found);
  Status ReadKeyValues(std::int64_t id, KeyNode* node);
  Status ReadKeyChildren(std::int64_t id, KeyNode* node);
  // Brings `next`, a copy of `base`, to the last commit, given the keys
  // the log says changed since `base` (the catch-up through the log).
  Status ReadChangedKeys(const KeyTree& base, const std::vector<std::int64_t>& changed, KeyTree* next);
  // Runs a writer statement that returns no rows, and resets it.
  Status Step(sqlite3_stmt* statement);

  HiveFile file_;              // destroyed after the statements are finalized
  sqlite3* writer_ = nullptr;  // file_'s connections; the writer once its statements are ready
  sqlite3* reader_ = nullptr;
  // Writer statements.
  sqlite3_stmt* insert_key_ = nullptr;
  sqlite3_stmt* update_value_ = nullptr;
  sqlite3_stmt* add_value_ = nullptr;
  sqlite3_stmt* savepoint_ = nullptr;
  sqlite3_stmt* release_savepoint_ = nullptr;
  sqlite3_stmt* delete_value_ = nullptr;
  sqlite3_stmt* delete_values_ = nullptr;
  sqlite3_stmt* delete_key_ = nullptr;
  sqlite3_stmt* log_change_ = nullptr;
  sqlite3_stmt* log_changes_ = nullptr;  // kLogBatch keys at once
  sqlite3_stmt* prune_log_ = nullptr;
  // Reader statements.
  sqlite3_stmt* log_range_ = nullptr;
  sqlite3_stmt* changed_keys_ = nullptr;
  sqlite3_stmt* key_row_ = nullptr;
  sqlite3_stmt* key_values_ = nullptr;
  sqlite3_stmt* key_children_ = nullptr;
  sqlite3_stmt* child_id_ = nullptr;
};

}  // namespace platform
