// One open hive of this process: the key operations on its database and
// its mirror, and the transactions of its threads. Every RegKey and
// Transaction of a hive shares one Hive object; the table of open hives
// (hive_table.h) hands them out, and the mirror (hive_mirror.h) holds what
// readers see. Thread-safe. Internal to platform/registry.
//
// Thread rules: the write gate serialises this process's writers (a thread
// holding a Transaction keeps it until the transaction ends); `lock_`
// guards the mirror and the transaction state and is held only for memory
// work and single SQL statements, never while calling out of the
// registry, so it is the innermost lock of the program. Reads that the
// mirror's find cache or a pin answers take no lock.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/registry/change_counter.h"
#include "platform/registry/hive_mirror.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/key_tree.h"
#include "platform/registry/registry_types.h"
#include "platform/registry/tree_change.h"
#include "platform/registry/write_gate.h"

namespace platform {

class KeyWalkVisitor;

class Hive {
 public:
  // Opens the hive whose files are `stem`.db and `stem`.seq in `folder`;
  // `mode`: of the files when they are made (the per-user hive's are its
  // owner's alone). Callers go through OpenHive (hive_table.h), which keeps
  // one Hive per file.
  static Status Open(const std::filesystem::path& folder, const std::string& stem, mode_t mode,
                     std::shared_ptr<Hive>* out);

  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  std::int64_t root_id() const { return root_id_; }
  // The hive's shared commit counter (see RegistryChangeCount).
  std::uint64_t ChangeCount() const { return counter_.Load(); }

  // Reads. Each answers from the mirror: this thread's open transaction if
  // it has one, its pinned snapshot, else the committed state, caught up
  // first when another process has committed since the last look. The
  // committed state may be partial: a key it does not hold yet is loaded
  // when a read reaches it (see KeyTree::complete).
  Status Resolve(std::int64_t from, std::string_view path, std::int64_t* id);
  Status QueryValue(std::int64_t key, std::string_view name, RegType* type, void* data, std::uint32_t* size);
  Status QueryValues(std::int64_t key, std::span<RegValueRead> reads);
  Status QueryValuesInPlace(std::int64_t key, std::span<RegValueRead> reads);
  Status EnumSubKey(std::int64_t key, std::uint32_t index, std::string* name);
  Status EnumValue(std::int64_t key, std::uint32_t index, std::string* name, RegType* type,
                   std::vector<std::uint8_t>* data);
  Status QueryInfo(std::int64_t key, RegKeyInfo* info);
  Status GetSecurity(std::int64_t key, std::vector<std::uint8_t>* descriptor);
  // See RegKey::WalkTree; reads the file, not the mirror, and takes no lock.
  Status WalkTree(std::int64_t key, KeyWalkVisitor* visitor);

  // Writes. Outside a transaction each is one durable commit.
  // CreatePath creates the missing keys of `path` below `from`, recording
  // `security` on those it creates; kErrorAccessDenied when one is missing
  // and !may_create.
  Status CreatePath(std::int64_t from, std::string_view path, std::string_view security, bool may_create,
                    std::int64_t* id, RegDisposition* disposition);
  Status SetValue(std::int64_t key, std::string_view name, RegType type, const void* data,
                  std::uint32_t size);
  Status DeleteValue(std::int64_t key, std::string_view name);
  Status DeleteKey(std::int64_t from, std::string_view path);
  Status DeleteTree(std::int64_t from, std::string_view path);

  // Transactions of the calling thread; see transaction.h.
  Status BeginTransaction();
  Status EndTransaction(bool commit);

  // Read snapshots of the calling thread; see snapshot.h. Every
  // successful BeginSnapshot is matched by one EndSnapshot.
  Status BeginSnapshot() { return mirror_.BeginSnapshot(); }
  void EndSnapshot() { mirror_.EndSnapshot(); }

  // Called in every process-wide write after its commit and before the
  // commit is counted, so tests can stop a writer in that window.
  static void SetCommitHookForTesting(void (*hook)());
  // How many keys the committed tree holds (see KeyTree::complete).
  std::size_t LoadedKeysForTesting();

 private:
  Hive();
  using Changes = std::vector<TreeChange>;

  bool InTransactionLocked() const;
  // Runs `read(tree, unloaded)` on the tree the calling thread's reads see
  // (see Resolve), loading the keys it names in *unloaded (see
  // KeyTree::Find) and running it again.
  template <class Read>
  Status ReadTree(Read read);
  // The tree reads use: see Resolve.
  Status ReadTreeLocked(const KeyTree** tree);
  // After this process committed on top of commit `base_seq`: see
  // HiveMirror::CountOwnCommit.
  void CountOwnCommit(std::int64_t base_seq, const std::function<void(KeyTree*)>& apply);
  // The keys a write reads: those on the walk from `from` through
  // `*parts`, or every key of the hive when `parts` is null. Outside a
  // transaction only these are loaded before it plans.
  struct WriteReach {
    std::int64_t from;
    const std::vector<std::string_view>* parts;
  };
  // Runs `plan` (which reads the tree, writes SQL and lists its changes)
  // as one atomic step, and applies the changes to the mirror once the
  // step stands. `single_statement` steps need no savepoint.
  template <class Plan>
  Status Write(bool single_statement, WriteReach reach, Plan plan);

  HiveStore store_;
  ChangeCounter counter_;
  std::int64_t root_id_ = 0;

  WriteGate write_gate_;  // taken before lock_, never while holding it
  std::mutex lock_;
  HiveMirror mirror_{store_, counter_, lock_};
  int txn_depth_ = 0;                      // lock_
  bool txn_doomed_ = false;                // lock_
  std::optional<KeyTree> working_;         // the owner's uncommitted tree; lock_
  std::vector<std::int64_t> txn_touched_;  // keys the transaction changed; lock_
};

}  // namespace platform
