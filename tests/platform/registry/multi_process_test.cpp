// Several processes on one prefix: the console, the configurator and the
// engines' stand-in all share the hives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/fs/prefix.h"
#include "platform/registry/hive.h"
#include "platform/registry/hive_table.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/snapshot.h"
#include "platform/registry/transaction.h"
#include "platform/sync/lock_wait.h"
#include "tests/platform/registry/child_process.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/deadline_clock.h"
#include "tests/support/foreign_lock.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

using rlx_test::Child;
using rlx_test::GetDword;
using rlx_test::SetDword;

// Writes a list as the configuration stores do: Num and entries "0".."n-1".
bool WriteList(const RegKey& list, std::uint32_t count, std::uint32_t mark) {
  if (list.DeleteTree("") != kSuccess || SetDword(list, "Num", count) != kSuccess) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    RegKey entry;
    if (list.CreateSubKey(std::to_string(i), kKeyAllAccess, nullptr, &entry, nullptr) != kSuccess)
      return false;
    for (const char* name : {"Flags", "Mark", "Index"}) {
      if (SetDword(entry, name, std::string(name) == "Index" ? i : mark) != kSuccess) return false;
    }
  }
  return true;
}

// Says on standard error why a child's check failed; false.
using rlx_test::Complain;

// True when `list` holds exactly `count` whole entries written with `mark`.
bool ListIsWhole(const RegKey& list, std::uint32_t count, std::uint32_t mark) {
  if (GetDword(list, "Num", 0) != count) return false;
  RegKeyInfo info;
  if (list.QueryInfo(&info) != kSuccess || info.sub_keys != count) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    RegKey entry;
    if (list.OpenSubKey(std::to_string(i), kKeyRead, &entry) != kSuccess) return false;
    if (GetDword(entry, "Mark", 0) != mark || GetDword(entry, "Index", 999) != i) return false;
  }
  return true;
}

// The mark of the list's entries when the list is whole (Num entries, each
// with the same mark and its own index), else 0.
std::uint32_t WholeListMark(const RegKey& list) {
  std::uint32_t count = GetDword(list, "Num", 0);
  RegKeyInfo info;
  if (count == 0 || list.QueryInfo(&info) != kSuccess || info.sub_keys != count) return 0;
  std::uint32_t mark = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    RegKey entry;
    if (list.OpenSubKey(std::to_string(i), kKeyRead, &entry) != kSuccess) return 0;
    std::uint32_t entry_mark = GetDword(entry, "Mark", 0);
    if (GetDword(entry, "Index", 999) != i || entry_mark == 0 || (mark != 0 && entry_mark != mark)) return 0;
    mark = entry_mark;
  }
  return mark;
}

// In a fresh process: the hive loads whole and `check` holds.
bool FreshProcessSees(bool (*check)()) {
  Child fresh([check](Child&) { return check(); });
  return fresh.started() && fresh.Join() == 0;
}

// The child stopped by the commit hook; the hook tells the parent and
// waits for it, as a debugger's breakpoint would.
Child* paused_child = nullptr;
void PauseAfterCommit() {
  paused_child->Signal();
  paused_child->Wait();
}

TEST(RegistryProcessesTest, WriterWorksOnTheCommitItLocked) {
  rlx_test::ScopedTempPrefix prefix;
  RegKey victim;
  ASSERT_EQ(
      RegKey::Create(RegRoot::kLocalMachine, "Software\\Victim", kKeyAllAccess, nullptr, &victim, nullptr),
      kSuccess);
  ASSERT_EQ(SetDword(victim, "Old", 1), kSuccess);
  // Another process deletes the key and stops after its commit, before it
  // counts the commit.
  Child child([](Child& self) {
    paused_child = &self;
    Hive::SetCommitHookForTesting(PauseAfterCommit);
    RegKey software;
    return RegKey::Open(RegRoot::kLocalMachine, "Software", kKeyAllAccess, &software) == kSuccess &&
           software.DeleteSubKey("Victim") == kSuccess;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.Wait());

  // Our mirror still holds the key; every write to it must find it gone.
  EXPECT_EQ(SetDword(victim, "Late", 2), kErrorKeyDeleted);
  RegKey sub;
  EXPECT_EQ(victim.CreateSubKey("Sub", kKeyAllAccess, nullptr, &sub, nullptr), kErrorKeyDeleted);
  {
    Transaction txn(RegRoot::kLocalMachine);
    ASSERT_EQ(txn.status(), kSuccess);
    EXPECT_EQ(SetDword(victim, "InTransaction", 3), kErrorKeyDeleted);
  }
  EXPECT_EQ(GetDword(victim, "Old", 0), 0u);  // the write caught this process up

  ASSERT_TRUE(child.Signal());
  EXPECT_EQ(child.Join(), 0);
  EXPECT_TRUE(FreshProcessSees([] {
    RegKey key;
    return RegKey::Open(RegRoot::kLocalMachine, "", kKeyRead, &key) == kSuccess &&
           RegKey::Open(RegRoot::kLocalMachine, "Software\\Victim", kKeyRead, &key) == kErrorFileNotFound;
  }));
}

// Two processes increment a counter and rewrite a list, each in one
// transaction per round, while a third reads the list in snapshots.
TEST(RegistryProcessesTest, TwoWritersAndAReaderLoseNothing) {
  constexpr std::uint32_t kRounds = 150;
  rlx_test::ScopedTempPrefix prefix;
  RegKey list;
  ASSERT_EQ(
      RegKey::Create(RegRoot::kLocalMachine, "Software\\Race\\List", kKeyAllAccess, nullptr, &list, nullptr),
      kSuccess);
  ASSERT_TRUE(WriteList(list, 2, 1));
  auto writer = [](std::uint32_t first_mark) {
    return [first_mark](Child&) {
      RegKey race, rules;
      if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Race", kKeyAllAccess, &race) != kSuccess ||
          RegKey::Open(RegRoot::kLocalMachine, "Software\\Race\\List", kKeyAllAccess, &rules) != kSuccess)
        return false;
      for (std::uint32_t round = 0; round < kRounds; ++round) {
        Transaction txn(RegRoot::kLocalMachine);
        if (txn.status() != kSuccess || SetDword(race, "Count", GetDword(race, "Count", 0) + 1) != kSuccess ||
            !WriteList(rules, 1 + round % 4, first_mark + round) || txn.Commit() != kSuccess)
          return false;
      }
      return true;
    };
  };
  Child first(writer(1000));
  Child second(writer(2000));
  // A third process that loads the hive as it reads: the count it reads
  // outside snapshots never goes back, and every list it reads in a
  // snapshot is whole. It stops when it sees the parent's Done, however
  // long the writers take (a writer held up on a busy machine must not end
  // its reads early); should the parent fail first, the reader is killed
  // with it.
  Child reader([](Child&) {
    RegKey race, rules;
    if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Race", kKeyRead, &race) != kSuccess ||
        RegKey::Open(RegRoot::kLocalMachine, "Software\\Race\\List", kKeyRead, &rules) != kSuccess)
      return false;
    std::uint32_t last_count = 0;
    while (GetDword(race, "Done", 0) == 0) {
      const std::uint32_t count = GetDword(race, "Count", 0);
      if (count < last_count)
        return Complain("the count went back from " + std::to_string(last_count) + " to " +
                        std::to_string(count));
      last_count = count;
      ReadSnapshot snapshot(RegRoot::kLocalMachine);
      if (snapshot.status() != kSuccess)
        return Complain("a snapshot failed with " + std::to_string(static_cast<int>(snapshot.status())));
      if (WholeListMark(rules) == 0)
        return Complain("a snapshot saw a torn list at count " + std::to_string(count));
    }
    const std::uint32_t final_count = GetDword(race, "Count", 0);
    return final_count == 2 * kRounds || Complain("the reader ended at count " + std::to_string(final_count));
  });
  ASSERT_TRUE(first.started() && second.started() && reader.started());

  int reads = 0, torn = 0;
  std::vector<int> codes;
  for (Child* child : {&first, &second}) {
    // Read until this writer is done; each read sees one whole list.
    while (!child->Exited(&codes)) {
      ReadSnapshot snapshot(RegRoot::kLocalMachine);
      ASSERT_EQ(snapshot.status(), kSuccess);
      ++reads;
      if (WholeListMark(list) == 0) ++torn;
    }
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(codes, (std::vector<int>{0, 0}));

  RegKey race;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Race", kKeyAllAccess, &race), kSuccess);
  ASSERT_EQ(SetDword(race, "Done", 1), kSuccess);
  EXPECT_EQ(reader.Join(), 0);
  EXPECT_EQ(GetDword(race, "Count", 0), 2 * kRounds);
  EXPECT_NE(WholeListMark(list), 0u);
  EXPECT_TRUE(FreshProcessSees([] {
    RegKey race_key, rules;
    return RegKey::Open(RegRoot::kLocalMachine, "Software\\Race", kKeyRead, &race_key) == kSuccess &&
           GetDword(race_key, "Count", 0) == 2 * kRounds &&
           RegKey::Open(RegRoot::kLocalMachine, "Software\\Race\\List", kKeyRead, &rules) == kSuccess &&
           WholeListMark(rules) != 0;
  }));
}

// A writer killed after its commit but before it counted it: the commit
// stands, and the hive stays whole and writable.
TEST(RegistryProcessesTest, KillBetweenCommitAndCountKeepsTheCommit) {
  rlx_test::ScopedTempPrefix prefix;
  RegKey list;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyAllAccess, nullptr, &list,
                           nullptr),
            kSuccess);
  ASSERT_TRUE(WriteList(list, 3, 1));
  Child child([](Child& self) {
    paused_child = &self;
    Hive::SetCommitHookForTesting(PauseAfterCommit);
    RegKey rules;
    if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyAllAccess, &rules) != kSuccess)
      return false;
    Transaction txn(RegRoot::kLocalMachine);
    return WriteList(rules, 10, 2) && txn.Commit() == kSuccess;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.Wait());
  child.Kill();

  EXPECT_TRUE(FreshProcessSees([] {
    RegKey rules;
    return RegKey::Open(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyRead, &rules) == kSuccess &&
           ListIsWhole(rules, 10, 2);
  }));
  // The next write here works on the new list and brings our readers to it.
  RegKey flag;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Other", kKeyAllAccess, nullptr, &flag, nullptr),
            kSuccess);
  EXPECT_TRUE(ListIsWhole(list, 10, 2));
}

// A reader inside a snapshot keeps the list it started with while another
// process commits a new one, and sees the new one once the scope ends.
TEST(RegistryProcessesTest, SnapshotReaderKeepsItsStateAcrossAForeignCommit) {
  rlx_test::ScopedTempPrefix prefix;
  RegKey list;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyAllAccess, nullptr, &list,
                           nullptr),
            kSuccess);
  ASSERT_TRUE(WriteList(list, 3, 1));
  Child child([](Child& self) {
    RegKey rules;
    if (!self.Wait() ||
        RegKey::Open(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyAllAccess, &rules) != kSuccess)
      return false;
    Transaction txn(RegRoot::kLocalMachine);
    return WriteList(rules, 10, 2) && txn.Commit() == kSuccess && self.Signal();
  });
  ASSERT_TRUE(child.started());
  {
    ReadSnapshot snapshot(RegRoot::kLocalMachine);
    ASSERT_EQ(snapshot.status(), kSuccess);
    EXPECT_TRUE(ListIsWhole(list, 3, 1));
    ASSERT_TRUE(child.Signal());
    ASSERT_TRUE(child.Wait());
    EXPECT_TRUE(ListIsWhole(list, 3, 1));
  }
  EXPECT_TRUE(ListIsWhole(list, 10, 2));
  EXPECT_EQ(child.Join(), 0);
}

// A process loads keys as it first reads them. What it loaded, what it
// had not loaded yet and what it holds handles to all follow another
// process's commits; a snapshot it begins afterwards reads every key,
// loaded or not, at one commit while the other process commits again.
TEST(RegistryProcessesTest, LoadingReaderFollowsForeignCommits) {
  rlx_test::ScopedTempPrefix prefix;
  RegKey software;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software", kKeyAllAccess, nullptr, &software, nullptr),
            kSuccess);
  for (const char* name : {"Read", "Unread", "Doomed", "DoomedUnread"}) {
    RegKey key;
    ASSERT_EQ(software.CreateSubKey(name, kKeyAllAccess, nullptr, &key, nullptr), kSuccess);
    ASSERT_EQ(SetDword(key, "V", 1), kSuccess);
  }
  Child child([](Child& self) {
    // Loads the root, Software, Read and Doomed only.
    RegKey read, doomed;
    if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Read", kKeyRead, &read) != kSuccess ||
        RegKey::Open(RegRoot::kLocalMachine, "Software\\Doomed", kKeyRead, &doomed) != kSuccess ||
        GetDword(read, "V", 0) != 1 || GetDword(doomed, "V", 0) != 1)
      return false;
    if (!self.Signal() || !self.Wait()) return false;  // the parent's first commit
    RegKey unread, added, gone;
    std::uint32_t v = 0, size = sizeof v;
    if (GetDword(read, "V", 0) != 2 ||
        RegKey::Open(RegRoot::kLocalMachine, "Software\\Unread", kKeyRead, &unread) != kSuccess ||
        GetDword(unread, "V", 0) != 2 ||
        RegKey::Open(RegRoot::kLocalMachine, "Software\\Added", kKeyRead, &added) != kSuccess ||
        GetDword(added, "V", 0) != 2 ||
        RegKey::Open(RegRoot::kLocalMachine, "Software\\DoomedUnread", kKeyRead, &gone) !=
            kErrorFileNotFound ||
        doomed.QueryValue("V", nullptr, &v, &size) != kErrorKeyDeleted)
      return false;
    // A snapshot across the parent's second commit: the key it never read
    // before reads as of the snapshot's commit.
    ReadSnapshot snapshot(RegRoot::kLocalMachine);
    if (snapshot.status() != kSuccess || !self.Signal() || !self.Wait()) return false;
    RegKey late;
    if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Late", kKeyRead, &late) != kSuccess ||
        GetDword(late, "V", 0) != 2 || GetDword(read, "V", 0) != 2)
      return false;
    return true;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.Wait());
  {
    Transaction txn(RegRoot::kLocalMachine);
    RegKey key;
    ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Read", kKeyAllAccess, &key), kSuccess);
    ASSERT_EQ(SetDword(key, "V", 2), kSuccess);
    ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Unread", kKeyAllAccess, &key), kSuccess);
    ASSERT_EQ(SetDword(key, "V", 2), kSuccess);
    for (const char* name : {"Added", "Late"}) {
      ASSERT_EQ(software.CreateSubKey(name, kKeyAllAccess, nullptr, &key, nullptr), kSuccess);
      ASSERT_EQ(SetDword(key, "V", 2), kSuccess);
    }
    ASSERT_EQ(software.DeleteTree("Doomed"), kSuccess);
    ASSERT_EQ(software.DeleteTree("DoomedUnread"), kSuccess);
    ASSERT_EQ(txn.Commit(), kSuccess);
  }
  ASSERT_TRUE(child.Signal());
  ASSERT_TRUE(child.Wait());  // the child is in its snapshot
  RegKey key;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Late", kKeyAllAccess, &key), kSuccess);
  ASSERT_EQ(SetDword(key, "V", 3), kSuccess);
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Read", kKeyAllAccess, &key), kSuccess);
  ASSERT_EQ(SetDword(key, "V", 3), kSuccess);
  ASSERT_TRUE(child.Signal());
  EXPECT_EQ(child.Join(), 0);
}

// Keys Software\Many\0 to count-1 of the local-machine hive, each with
// its number as value V (inside the caller's transaction).
void CreateManyKeys(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    RegKey key;
    ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Many\\" + std::to_string(i), kKeyAllAccess,
                             nullptr, &key, nullptr),
              kSuccess);
    ASSERT_EQ(SetDword(key, "V", i), kSuccess);
  }
}

// A process that reads many keys one by one goes over to loading the hive
// whole on the way; what it reads before and after stays right across
// another process's commits.
TEST(RegistryProcessesTest, ReaderOfManyKeysLoadsTheHiveWholeOnTheWay) {
  constexpr std::uint32_t kKeys = 700;  // past the single loads before a whole one
  rlx_test::ScopedTempPrefix prefix;
  {
    Transaction txn(RegRoot::kLocalMachine);
    ASSERT_NO_FATAL_FAILURE(CreateManyKeys(kKeys));
    ASSERT_EQ(txn.Commit(), kSuccess);
  }
  Child child([](Child& self) {
    RegKey many;
    if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Many", kKeyRead, &many) != kSuccess) return false;
    // All but the last key, which the parent deletes half-way.
    for (std::uint32_t i = 0; i + 1 < kKeys; ++i) {
      RegKey key;
      if (many.OpenSubKey(std::to_string(i), kKeyRead, &key) != kSuccess || GetDword(key, "V", 99999) != i)
        return false;
      if (i == kKeys / 2 && (!self.Signal() || !self.Wait())) return false;  // the parent commits here
    }
    RegKey key;
    RegKeyInfo info;
    return many.OpenSubKey("5", kKeyRead, &key) == kSuccess && GetDword(key, "V", 0) == 5000 &&
           many.OpenSubKey(std::to_string(kKeys - 1), kKeyRead, &key) == kErrorFileNotFound &&
           many.QueryInfo(&info) == kSuccess && info.sub_keys == kKeys - 1;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.Wait());
  RegKey many;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Many", kKeyAllAccess, &many), kSuccess);
  RegKey five;
  ASSERT_EQ(many.OpenSubKey("5", kKeyAllAccess, &five), kSuccess);
  {
    Transaction txn(RegRoot::kLocalMachine);
    ASSERT_EQ(SetDword(five, "V", 5000), kSuccess);
    ASSERT_EQ(many.DeleteTree(std::to_string(kKeys - 1)), kSuccess);
    ASSERT_EQ(txn.Commit(), kSuccess);
  }
  ASSERT_TRUE(child.Signal());
  EXPECT_EQ(child.Join(), 0);
}

// A process's writes outside a transaction load the keys on their paths,
// not the hive, and still plan on the last commit: another process's
// changes to keys the writer holds and to keys it never loaded all count.
TEST(RegistryProcessesTest, OneWriteLoadsOnlyTheKeysOnItsPath) {
  constexpr std::uint32_t kKeys = 50;
  rlx_test::ScopedTempPrefix prefix;
  {
    Transaction txn(RegRoot::kLocalMachine);
    ASSERT_NO_FATAL_FAILURE(CreateManyKeys(kKeys));
    RegKey sub;
    ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Many\\7\\Sub", kKeyAllAccess, nullptr, &sub,
                             nullptr),
              kSuccess);
    ASSERT_EQ(txn.Commit(), kSuccess);
  }
  Child child([](Child& self) {
    RegKey many, three;
    if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Many", kKeyAllAccess, &many) != kSuccess ||
        many.OpenSubKey("3", kKeyAllAccess, &three) != kSuccess || SetDword(three, "W", 1) != kSuccess)
      return Complain("first write");
    if (!self.Signal() || !self.Wait()) return false;  // the parent's commit
    std::shared_ptr<Hive> hive;
    RegKey added;
    if (SetDword(three, "W", 2) != kSuccess || GetDword(three, "V", 0) != 300)
      return Complain("write after the parent's commit");
    // Keys this process never loaded: one with a sub-key, one the parent
    // deleted, one that goes.
    if (many.DeleteSubKey("7") != kErrorAccessDenied || many.DeleteSubKey("5") != kErrorFileNotFound ||
        many.DeleteSubKey("6") != kSuccess)
      return Complain("deletes");
    if (RegKey::Create(RegRoot::kLocalMachine, "Software\\Many\\8\\New", kKeyAllAccess, nullptr, &added,
                       nullptr) != kSuccess ||
        SetDword(added, "V", 8) != kSuccess)
      return Complain("create");
    // The root, Software, Many, 3, 7, 5's miss, 6, 8 and New: a handful,
    // nowhere near the hive.
    if (OpenHive(RegRoot::kLocalMachine, &hive) != kSuccess || hive->LoadedKeysForTesting() > 10)
      return Complain("the writes loaded the hive");
    return true;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.Wait());
  RegKey many, key;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Many", kKeyAllAccess, &many), kSuccess);
  ASSERT_EQ(many.OpenSubKey("3", kKeyAllAccess, &key), kSuccess);
  EXPECT_EQ(GetDword(key, "W", 0), 1u);
  ASSERT_EQ(SetDword(key, "V", 300), kSuccess);
  ASSERT_EQ(many.DeleteSubKey("5"), kSuccess);
  ASSERT_TRUE(child.Signal());
  ASSERT_EQ(child.Join(), 0);
  EXPECT_EQ(GetDword(key, "W", 0), 2u);
  EXPECT_EQ(many.OpenSubKey("6", kKeyRead, &key), kErrorFileNotFound);
  EXPECT_EQ(many.OpenSubKey("7\\Sub", kKeyRead, &key), kSuccess);
  ASSERT_EQ(many.OpenSubKey("8\\New", kKeyRead, &key), kSuccess);
  EXPECT_EQ(GetDword(key, "V", 0), 8u);
  RegKeyInfo info;
  ASSERT_EQ(many.QueryInfo(&info), kSuccess);
  EXPECT_EQ(info.sub_keys, kKeys - 2);
}

// Writers killed at some point of a run of list rewrites, inside a
// transaction or its commit: each time the list stays whole, at the last
// commit or the one before, for a process that loads it as it reads and
// for one that reads it in a snapshot, and the next writer goes on.
TEST(RegistryProcessesTest, WriterKilledDuringItsCommitsLeavesAWholeList) {
  rlx_test::ScopedTempPrefix prefix;
  RegKey list;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyAllAccess, nullptr, &list,
                           nullptr),
            kSuccess);
  ASSERT_TRUE(WriteList(list, 3, 1));
  for (int kill_after = 1; kill_after <= 4; ++kill_after) {
    SCOPED_TRACE(kill_after);
    Child writer([](Child& self) {
      RegKey rules;
      if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyAllAccess, &rules) != kSuccess)
        return false;
      for (std::uint32_t round = 0; round < 1000; ++round) {
        // Tells the parent a round began and goes on at once.
        if (!self.Signal()) return false;
        Transaction txn(RegRoot::kLocalMachine);
        if (!WriteList(rules, 1 + round % 7, 100 + round) || txn.Commit() != kSuccess) return false;
      }
      return true;
    });
    ASSERT_TRUE(writer.started());
    for (int round = 0; round < kill_after; ++round) ASSERT_TRUE(writer.Wait());
    writer.Kill();
    EXPECT_TRUE(FreshProcessSees([] {
      RegKey rules;
      if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyRead, &rules) != kSuccess)
        return false;
      const std::uint32_t loaded = WholeListMark(rules);
      ReadSnapshot snapshot(RegRoot::kLocalMachine);
      return loaded != 0 && snapshot.status() == kSuccess && WholeListMark(rules) == loaded;
    }));
    EXPECT_NE(WholeListMark(list), 0u);
    ASSERT_TRUE(WriteList(list, 2, 50));
    EXPECT_TRUE(ListIsWhole(list, 2, 50));
  }
}

TEST(RegistryProcessesTest, TwoProcessesSeeEachOthersCommits) {
  rlx_test::ScopedTempPrefix prefix;
  Child child([](Child& self) {
    RegKey key;
    if (!self.Wait()) return false;  // the parent created the key and wrote Parent=1
    if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Shared", kKeyAllAccess, &key) != kSuccess)
      return false;
    if (GetDword(key, "Parent", 0) != 1) return false;
    if (SetDword(key, "Child", 2) != kSuccess || !self.Signal()) return false;
    if (!self.Wait()) return false;  // the parent rewrote Parent
    return GetDword(key, "Parent", 0) == 3 && self.Signal();
  });
  ASSERT_TRUE(child.started());

  RegKey key;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Shared", kKeyAllAccess, nullptr, &key, nullptr),
            kSuccess);
  ASSERT_EQ(SetDword(key, "Parent", 1), kSuccess);
  ASSERT_TRUE(child.Signal());
  ASSERT_TRUE(child.Wait());
  // Our mirror was loaded before the child's commit and must notice it.
  EXPECT_EQ(GetDword(key, "Child", 0), 2u);
  ASSERT_EQ(SetDword(key, "Parent", 3), kSuccess);
  ASSERT_TRUE(child.Signal());
  EXPECT_TRUE(child.Wait());
  EXPECT_EQ(child.Join(), 0);
}

TEST(RegistryProcessesTest, KilledTransactionLeavesTheOldListWhole) {
  rlx_test::ScopedTempPrefix prefix;
  Child child([](Child& self) {
    RegKey list;
    if (RegKey::Create(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyAllAccess, nullptr, &list,
                       nullptr) != kSuccess)
      return false;
    if (!WriteList(list, 3, 1)) return false;
    if (!self.Signal()) return false;  // the old list is committed
    Transaction txn(RegRoot::kLocalMachine);
    if (txn.status() != kSuccess || !WriteList(list, 10, 2)) return false;
    self.Signal();  // half-way: written but not committed
    self.Wait();    // killed here
    return false;
  });
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.Wait());
  RegKey list;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyRead, &list), kSuccess);
  ASSERT_TRUE(child.Wait());
  EXPECT_TRUE(ListIsWhole(list, 3, 1));  // during the child's transaction
  child.Kill();
  EXPECT_TRUE(ListIsWhole(list, 3, 1));  // after it died

  // The hive stays usable: a new writer takes over at once.
  RegKey writable;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Store\\Rules", kKeyAllAccess, &writable),
            kSuccess);
  Transaction txn(RegRoot::kLocalMachine);
  ASSERT_EQ(txn.status(), kSuccess);
  ASSERT_TRUE(WriteList(writable, 4, 3));
  ASSERT_EQ(txn.Commit(), kSuccess);
  EXPECT_TRUE(ListIsWhole(list, 4, 3));
}

// Another process that holds the hive's write lock (a read lock on the
// write-lock byte of the -shm file stands for a writer stuck inside its
// commit) makes a write wait at most the bound, on the platform clock,
// and fail with kErrorTimeout; the next write, once the lock is free,
// goes through.
TEST(RegistryProcessesTest, WriteLockHeldElsewhereFailsTheWriteAtTheBound) {
  rlx_test::ScopedTempPrefix prefix;
  RegKey key;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Held", kKeyAllAccess, nullptr, &key, nullptr),
            kSuccess);
  ASSERT_EQ(SetDword(key, "Flag", 1), kSuccess);
  rlx_test::DeadlineClock clock;
  ScopedClock scoped_clock(clock);
  {
    // SQLite's WAL write lock is byte 120 of the -shm file.
    rlx_test::ForeignLock writer(PrefixPath(PrefixFolder::kRegistry) / "hklm.db-shm", F_RDLCK, 120, 1);
    ASSERT_TRUE(writer.held()) << writer.error();
    rlx_test::WaitEnder ender(clock, kOtherProcessLockWaitMs);
    EXPECT_EQ(SetDword(key, "Flag", 2), kErrorTimeout);
    EXPECT_GE(ender.ended(), 1);
  }
  EXPECT_EQ(SetDword(key, "Flag", 3), kSuccess);
  EXPECT_EQ(GetDword(key, "Flag", 0), 3u);
}

}  // namespace
}  // namespace platform
