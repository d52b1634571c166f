/*
 * Checks that a ReadSnapshot holds the reads of its thread on one hive to a single committed state
 * until its scope ends. The fixture sets up a small list whose count and entries agree, and
 * RewriteElsewhere changes both in one commit from a second thread. The tests read before, during
 * and after such commits, and also cover nesting, the thread's own transaction, other hives and
 * threads, and the change count.
 */
#include "platform/registry/snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/registry/reg_key.h"
#include "platform/registry/transaction.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

using rlx_test::GetDword;
using rlx_test::SetDword;

// The list starts with Num at 1 and the one sub-key "0". Count and entries always change together,
// so a reader that sees 1 with two sub-keys, or 2 with one, has mixed two states.
class ReadSnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        RegKey::Create(RegRoot::kLocalMachine, "Software\\List", kKeyAllAccess, nullptr, &key_, nullptr),
        kSuccess);
    ASSERT_EQ(SetDword(key_, "Num", 1), kSuccess);
    RegKey entry;
    ASSERT_EQ(key_.CreateSubKey("0", kKeyAllAccess, nullptr, &entry, nullptr), kSuccess);
  }

  // Another thread rewrites the list to two entries in one commit.
  void RewriteElsewhere() {
    // The write needs its own thread because a snapshot affects only the thread that opened it.
    // The thread uses the same key_ handle, so the state seen depends on the thread and not on the
    // handle.
    std::thread writer([&] {
      Transaction txn(RegRoot::kLocalMachine);
      RegKey entry;
      ASSERT_EQ(key_.CreateSubKey("1", kKeyAllAccess, nullptr, &entry, nullptr), kSuccess);
      ASSERT_EQ(SetDword(key_, "Num", 2), kSuccess);
      ASSERT_EQ(txn.Commit(), kSuccess);
    });
    // After the join the commit is finished, so callers can rely on the new state being published.
    writer.join();
  }

  std::uint32_t SubKeys() {
    RegKeyInfo info;
    EXPECT_EQ(key_.QueryInfo(&info), kSuccess);
    return info.sub_keys;
  }

  rlx_test::ScopedTempPrefix prefix_;
  RegKey key_;
};

// A reader that looks at the count first and the entries afterwards must not
// mix the list before a commit with the list after it.
TEST_F(ReadSnapshotTest, ReaderKeepsOneCommittedStateUntilTheScopeEnds) {
  {
    ReadSnapshot snapshot(RegRoot::kLocalMachine);
    ASSERT_EQ(snapshot.status(), kSuccess);
    EXPECT_EQ(GetDword(key_, "Num", 0), 1u);
    RewriteElsewhere();
    EXPECT_EQ(GetDword(key_, "Num", 0), 1u);
    EXPECT_EQ(SubKeys(), 1u);
    RegKey entry;
    // The sub-key exists by now, but opening it by name must fail just as it is left out of the
    // count.
    EXPECT_EQ(key_.OpenSubKey("1", kKeyRead, &entry), kErrorFileNotFound);
    {
      ReadSnapshot nested(RegRoot::kLocalMachine);  // joins the outer view
      EXPECT_EQ(GetDword(key_, "Num", 0), 1u);
    }
    // The end of the nested scope must not release the outer view, or this would already read 2.
    EXPECT_EQ(GetDword(key_, "Num", 0), 1u);
  }
  EXPECT_EQ(GetDword(key_, "Num", 0), 2u);
  EXPECT_EQ(SubKeys(), 2u);
}

// Snapshot reads remember the key and the value position a thread read
// last; a later snapshot must still read its own committed state, also
// after the key's values were reordered.
TEST_F(ReadSnapshotTest, LaterSnapshotsSeeLaterCommitsOfTheKeyReadLast) {
  ASSERT_EQ(SetDword(key_, "A", 1), kSuccess);
  ASSERT_EQ(SetDword(key_, "B", 1), kSuccess);
  // In round 1 both values are 1, then the writer sets 2 for round 2, and so on. The lookup of "a"
  // must find A, and the missing C must give the default 7 and not a remembered value.
  for (std::uint32_t round = 1; round <= 3; ++round) {
    {
      ReadSnapshot snapshot(RegRoot::kLocalMachine);
      EXPECT_EQ(GetDword(key_, "A", 0), round);
      EXPECT_EQ(GetDword(key_, "B", 0), round);
      EXPECT_EQ(GetDword(key_, "a", 0), round);
      EXPECT_EQ(GetDword(key_, "C", 7), 7u);
    }
    std::thread writer([&] {
      // A goes behind B.
      ASSERT_EQ(key_.DeleteValue("A"), kSuccess);
      ASSERT_EQ(SetDword(key_, "B", round + 1), kSuccess);
      ASSERT_EQ(SetDword(key_, "A", round + 1), kSuccess);
    });
    writer.join();
  }
}

TEST_F(ReadSnapshotTest, OwnTransactionStillSeesItsWrites) {
  ReadSnapshot snapshot(RegRoot::kLocalMachine);
  Transaction txn(RegRoot::kLocalMachine);
  ASSERT_EQ(SetDword(key_, "Num", 5), kSuccess);
  // The pinned state still has Num at 1; the thread's own uncommitted write takes precedence over
  // it.
  EXPECT_EQ(GetDword(key_, "Num", 0), 5u);
  ASSERT_EQ(txn.Commit(), kSuccess);
}

TEST_F(ReadSnapshotTest, OtherHivesAndThreadsAreNotPinned) {
  RegKey user;
  ASSERT_EQ(RegKey::Create(RegRoot::kCurrentUser, "Software\\Test", kKeyAllAccess, nullptr, &user, nullptr),
            kSuccess);
  ReadSnapshot snapshot(RegRoot::kLocalMachine);
  ASSERT_EQ(SetDword(user, "Value", 3), kSuccess);
  EXPECT_EQ(GetDword(user, "Value", 0), 3u);
  RewriteElsewhere();
  std::uint32_t seen = 0;
  // This thread has no snapshot and sees the new count, while the main thread's view is still
  // open.
  std::thread reader([&] { seen = GetDword(key_, "Num", 0); });
  reader.join();
  EXPECT_EQ(seen, 2u);
}

TEST_F(ReadSnapshotTest, ChangeCountMovesWithEveryCommitOnlyOfItsHive) {
  std::uint64_t before = 0;
  ASSERT_EQ(RegistryChangeCount(RegRoot::kLocalMachine, &before), kSuccess);
  RewriteElsewhere();
  std::uint64_t after = 0;
  ASSERT_EQ(RegistryChangeCount(RegRoot::kLocalMachine, &after), kSuccess);
  // Asks only for a different number, not for a larger one or a fixed step.
  EXPECT_NE(after, before);

  // Creating a key is a commit in the current user's hive, and the local machine's count must stay
  // as it was.
  RegKey user;
  ASSERT_EQ(RegKey::Create(RegRoot::kCurrentUser, "Software\\Test", kKeyAllAccess, nullptr, &user, nullptr),
            kSuccess);
  std::uint64_t unchanged = 0;
  ASSERT_EQ(RegistryChangeCount(RegRoot::kLocalMachine, &unchanged), kSuccess);
  EXPECT_EQ(unchanged, after);
}

}  // namespace
}  // namespace platform
