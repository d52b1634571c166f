// The process-wide table of open hives, by database path. Thread rules in
// hive_table.h: one lock around every look-up.
#include "platform/registry/hive_table.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/fs/prefix.h"
#include "platform/registry/base_registry.h"
#include "platform/registry/hive.h"

namespace platform {
namespace {

// This process's id, kept so that finding a hive costs no system call; a
// forked child sets its own.
std::atomic<pid_t> current_pid{0};
pid_t ProcessId() {
  pid_t pid = current_pid.load(std::memory_order_relaxed);
  if (pid != 0) return pid;
  static const bool registered = [] {
    pthread_atfork(nullptr, nullptr, [] { current_pid.store(getpid(), std::memory_order_relaxed); });
    return true;
  }();
  (void)registered;
  pid = getpid();
  current_pid.store(pid, std::memory_order_relaxed);
  return pid;
}

std::string HiveStem(RegRoot root) {
  switch (root) {
    case RegRoot::kLocalMachine:
      return "hklm";
    case RegRoot::kClassesRoot:
      return "hkcr";
    case RegRoot::kCurrentUser:
      break;
  }
  return std::string(kPerUserHivePrefix) + std::to_string(getuid());
}

struct OpenedHive {
  std::shared_ptr<Hive> hive;
  pid_t owner_pid;  // the process that opened it
};

struct HiveTable {
  std::mutex lock;
  std::map<std::string, OpenedHive> hives;  // by database path
};

HiveTable& Table() {
  static HiveTable* table = new HiveTable;  // never destroyed: handles may outlive static destruction
  return *table;
}

}  // namespace

Status OpenHive(RegRoot root, std::shared_ptr<Hive>* out) {
  std::filesystem::path folder = PrefixPath(PrefixFolder::kRegistry);
  std::string stem = HiveStem(root);
  std::string key = (folder / stem).string();
  HiveTable& table = Table();
  std::lock_guard guard(table.lock);
  pid_t pid = ProcessId();
  for (auto it = table.hives.begin(); it != table.hives.end();) {
    if (it->second.owner_pid != pid) {
      // Inherited across fork: SQLite connections must not be used or
      // closed in the child, so the object is left alone for good.
      new std::shared_ptr<Hive>(std::move(it->second.hive));
      it = table.hives.erase(it);
    } else if (it->first != key && it->second.hive.use_count() == 1 &&
               std::filesystem::path(it->first).parent_path() != folder) {
      // A hive of a previous prefix that nobody holds any more.
      it = table.hives.erase(it);
    } else {
      ++it;
    }
  }
  if (auto found = table.hives.find(key); found != table.hives.end()) {
    *out = found->second.hive;
    return kSuccess;
  }
  std::shared_ptr<Hive> hive;
  const mode_t mode = root == RegRoot::kCurrentUser ? kPerUserFileMode : kPrefixFileMode;
  if (Status status = Hive::Open(folder, stem, mode, &hive); status != kSuccess) return status;
  // A new prefix's local-machine hive starts as a fresh machine's would.
  // "New" is an empty hive, not a missing file: a process killed between
  // creating the file and seeding it leaves an empty one, which the next
  // process seeds (no program empties HKEY_LOCAL_MACHINE of every key).
  RegKeyInfo top;
  const bool fresh_machine = root == RegRoot::kLocalMachine &&
                             hive->QueryInfo(hive->root_id(), &top) == kSuccess && top.sub_keys == 0 &&
                             top.values == 0;
  if (fresh_machine) {
    if (Status status = SeedBaseRegistry(*hive); status != kSuccess) return status;
  }
  table.hives.emplace(key, OpenedHive{hive, pid});
  *out = std::move(hive);
  return kSuccess;
}

}  // namespace platform
