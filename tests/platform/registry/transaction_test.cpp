/*
 * Checks that writes inside a Transaction become visible to other threads all at once on Commit,
 * and vanish if the scope ends without one. The writing thread reads its own changes early, so the
 * tests ask a second thread what has really been published. Nested scopes share the fate of the
 * outer one, and a last test runs readers against a stream of commits to look for half-finished
 * states.
 */
#include "platform/registry/transaction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/reg_key.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

using rlx_test::GetDword;
using rlx_test::SetDword;

// Each test starts with Num at 1, committed before any transaction, so 1 is the value a rollback
// has to bring back.
class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        RegKey::Create(RegRoot::kLocalMachine, "Software\\Test", kKeyAllAccess, nullptr, &key_, nullptr),
        kSuccess);
    ASSERT_EQ(SetDword(key_, "Num", 1), kSuccess);
  }

  // What another thread of this process reads meanwhile.
  std::uint32_t NumSeenByOtherThread() {
    // A fresh thread has no part in the caller's transaction, so it gets the committed value. A
    // missing Num would show as the default 0.
    std::uint32_t seen = 0;
    std::thread reader([&] { seen = GetDword(key_, "Num", 0); });
    reader.join();
    return seen;
  }

  rlx_test::ScopedTempPrefix prefix_;
  RegKey key_;
};

TEST_F(TransactionTest, ScopeExitWithoutCommitRollsBack) {
  {
    Transaction txn(RegRoot::kLocalMachine);
    ASSERT_EQ(txn.status(), kSuccess);
    ASSERT_EQ(SetDword(key_, "Num", 2), kSuccess);
    RegKey entry;
    ASSERT_EQ(key_.CreateSubKey("0", kKeyAllAccess, nullptr, &entry, nullptr), kSuccess);
    ASSERT_EQ(SetDword(entry, "Flags", 5), kSuccess);
    // The writing thread sees its own writes, other threads the old state.
    EXPECT_EQ(GetDword(key_, "Num", 0), 2u);
    EXPECT_EQ(GetDword(entry, "Flags", 0), 5u);
    EXPECT_EQ(NumSeenByOtherThread(), 1u);
  }
  // The destructor has rolled back by now, so the same thread that read 2 inside the scope gets 1
  // again.
  EXPECT_EQ(GetDword(key_, "Num", 0), 1u);
  RegKey entry;
  EXPECT_EQ(key_.OpenSubKey("0", kKeyRead, &entry), kErrorFileNotFound);
}

TEST_F(TransactionTest, CommitPublishesAllWrites) {
  Transaction txn(RegRoot::kLocalMachine);
  ASSERT_EQ(txn.status(), kSuccess);
  ASSERT_EQ(SetDword(key_, "Num", 3), kSuccess);
  // Deletes and rewrites the value within the transaction. Others must see neither the 3 nor the
  // gap, which would read as 0, but go straight from 1 to 4.
  ASSERT_EQ(key_.DeleteValue("Num"), kSuccess);
  ASSERT_EQ(SetDword(key_, "Num", 4), kSuccess);
  EXPECT_EQ(NumSeenByOtherThread(), 1u);
  ASSERT_EQ(txn.Commit(), kSuccess);
  EXPECT_EQ(NumSeenByOtherThread(), 4u);
  EXPECT_EQ(txn.Commit(), kErrorInvalidParameter);  // already finished
}

TEST_F(TransactionTest, NestedScopesJoinTheOuterOne) {
  {
    Transaction outer(RegRoot::kLocalMachine);
    {
      Transaction inner(RegRoot::kLocalMachine);
      ASSERT_EQ(SetDword(key_, "Num", 2), kSuccess);
      ASSERT_EQ(inner.Commit(), kSuccess);
    }
    EXPECT_EQ(NumSeenByOtherThread(), 1u);  // only the outer commit publishes
    ASSERT_EQ(outer.Commit(), kSuccess);
  }
  EXPECT_EQ(GetDword(key_, "Num", 0), 2u);

  // The second half covers an inner scope that ends without Commit. It can't undo only its own
  // part, so it dooms the whole outer transaction.
  Transaction outer(RegRoot::kLocalMachine);
  ASSERT_EQ(SetDword(key_, "Num", 3), kSuccess);
  { Transaction inner(RegRoot::kLocalMachine); }  // gives up
  // Once the inner scope has given up, later writes are refused rather than lost silently, and the
  // outer Commit reports the same error.
  EXPECT_EQ(SetDword(key_, "Other", 1), kErrorOperationAborted);
  EXPECT_EQ(outer.Commit(), kErrorOperationAborted);
  // The outer object is still in scope here, yet the thread already reads the old 2, so the
  // aborted 3 is gone before the destructor runs.
  EXPECT_EQ(GetDword(key_, "Num", 0), 2u);
}

TEST_F(TransactionTest, ConcurrentReadersNeverSeeHalfACommit) {
  // The writer raises A and B together in each commit; a reader that reads
  // A and then B must never find B behind A.
  constexpr std::uint32_t kCommits = 200;
  ASSERT_EQ(SetDword(key_, "A", 0), kSuccess);
  ASSERT_EQ(SetDword(key_, "B", 0), kSuccess);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        // The order of the two reads matters. A commit between them can only make B newer, for
        // example A = 5 and B = 6, which is allowed; A = 5 with B = 4 means that half a commit was
        // visible.
        std::uint32_t a = GetDword(key_, "A", 0);
        std::uint32_t b = GetDword(key_, "B", 0);
        if (b < a) torn.fetch_add(1);
      }
    });
  }
  for (std::uint32_t i = 1; i <= kCommits; ++i) {
    Transaction txn(RegRoot::kLocalMachine);
    // A first: without the transaction a reader could see A ahead of B.
    ASSERT_EQ(SetDword(key_, "A", i), kSuccess);
    ASSERT_EQ(SetDword(key_, "B", i), kSuccess);
    ASSERT_EQ(txn.Commit(), kSuccess);
  }
  // Readers loop until this is set, so it must come before the joins or they would wait forever.
  done.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  // Shows that the commits really took effect, since readers would find nothing torn if no write
  // had arrived.
  EXPECT_EQ(GetDword(key_, "A", 0), kCommits);
}

}  // namespace
}  // namespace platform
