// A process that only reads one value, as `rlxreg query` does: it finds the
// key by its path without loading the keys on the way, and opens the
// hive's writer only when it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fs/prefix.h"
#include "platform/registry/hive.h"
#include "platform/registry/hive_table.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/transaction.h"
#include "tests/platform/registry/child_process.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

using rlx_test::GetDword;
using rlx_test::SetDword;

// How many of this process's descriptors are open on the file `path`.
int DescriptorsOn(const std::filesystem::path& path) {
  int count = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_error;
    if (std::filesystem::read_symlink(fd.path(), link_error) == path) ++count;
  }
  return count;
}

// Says on standard error why the child's check failed; false.
using rlx_test::Complain;

TEST(RegistryReadProcessTest, OneValueReadLoadsOneKeyAndOpensTheWriterAtTheFirstWrite) {
  rlx_test::ScopedTempPrefix prefix;
  {
    Transaction txn(RegRoot::kLocalMachine);
    for (std::uint32_t i = 0; i < 50; ++i) {
      RegKey key;
      ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Many\\" + std::to_string(i) + "\\Sub",
                               kKeyAllAccess, nullptr, &key, nullptr),
                kSuccess);
      ASSERT_EQ(SetDword(key, "V", i), kSuccess);
    }
    ASSERT_EQ(txn.Commit(), kSuccess);
  }
  const std::filesystem::path database = PrefixPath(PrefixFolder::kRegistry) / "hklm.db";
  auto read_then_write = [&database] {
    // The parent's connections came along with the fork; this process
    // opens the hive afresh, as a separate program would.
    const int inherited = DescriptorsOn(database);
    RegKey sub, missing;
    if (RegKey::Open(RegRoot::kLocalMachine, "software\\MANY\\7\\sub", kKeyRead, &sub) != kSuccess ||
        GetDword(sub, "V", 0) != 7)
      return Complain("read by a path in other case");
    std::shared_ptr<Hive> hive;
    if (OpenHive(RegRoot::kLocalMachine, &hive) != kSuccess || hive->LoadedKeysForTesting() != 2)
      return Complain("loaded more than the root and the key read");
    if (DescriptorsOn(database) != inherited + 1) return Complain("a reader opened more than one connection");
    if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Many\\7\\Nope", kKeyRead, &missing) !=
            kErrorFileNotFound ||
        RegKey::Open(RegRoot::kLocalMachine, "Software\\Many\\70\\Sub", kKeyRead, &missing) !=
            kErrorFileNotFound)
      return Complain("found a key that does not exist");
    RegKey writable;
    if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Many\\8\\Sub", kKeyAllAccess, &writable) !=
            kSuccess ||
        SetDword(writable, "V", 80) != kSuccess)
      return Complain("write");
    if (DescriptorsOn(database) != inherited + 2) return Complain("the write did not open the writer");
    return true;
  };
  const pid_t child = fork();
  if (child == 0) _exit(read_then_write() ? 0 : 1);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  RegKey key;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Many\\8\\Sub", kKeyRead, &key), kSuccess);
  EXPECT_EQ(GetDword(key, "V", 0), 80u);
}

}  // namespace
}  // namespace platform
