// Several processes on one prefix: the console, the configurator and the
// engines' stand-in all share the hives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/registry/reg_key.h"
#include "platform/registry/transaction.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

using rlx_test::GetDword;
using rlx_test::SetDword;

// A child process driven step by step over two pipes. The child opens the
// hives itself after the fork, as a separate program would.
class Child {
 public:
  template <class Body>
  explicit Child(Body body) {
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(to_child[1]);
      close(to_parent[0]);
      in_ = to_child[0];
      out_ = to_parent[1];
      _exit(body(*this) ? 0 : 1);
    }
    close(to_child[0]);
    close(to_parent[1]);
    out_ = to_child[1];
    in_ = to_parent[0];
  }
  ~Child() {
    if (pid_ > 0) Kill();
    close(in_);
    close(out_);
  }

  // Both sides: hand over a step / wait for the other side's step. False
  // when the other side is gone.
  bool Signal() { return write(out_, "x", 1) == 1; }
  bool Wait() {
    char c;
    return read(in_, &c, 1) == 1;
  }

  // Parent side.
  int Join() {
    int status = -1;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Join();
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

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

}  // namespace
}  // namespace platform
