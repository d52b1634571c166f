// A process's mirror catching up with another process's commits through
// the commit log: whatever the commits added, removed or changed, the tree
// it reads afterwards is the one a fresh process loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/fs/prefix.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/snapshot.h"
#include "platform/registry/transaction.h"
#include "tests/platform/registry/child_process.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

using rlx_test::Child;
using rlx_test::SetDword;

// Every key below `key` with its values and sub-keys, in the order the
// registry lists them, one line each.
void Dump(const RegKey& key, const std::string& path, std::ostringstream* out) {
  RegKeyInfo info;
  if (key.QueryInfo(&info) != kSuccess) {
    *out << path << " unreadable\n";
    return;
  }
  *out << path << " sub-keys " << info.sub_keys << " values " << info.values << "\n";
  std::string name;
  std::vector<std::uint8_t> data;
  RegType type = kRegNone;
  for (std::uint32_t i = 0; key.EnumValue(i, &name, &type, &data) == kSuccess; ++i) {
    *out << path << " = " << name << " " << type << " " << std::string(data.begin(), data.end()) << "\n";
  }
  for (std::uint32_t i = 0; key.EnumSubKey(i, &name) == kSuccess; ++i) {
    RegKey child;
    if (key.OpenSubKey(name, kKeyRead, &child) != kSuccess) {
      *out << path << "\\" << name << " listed but not there\n";
      continue;
    }
    Dump(child, path + "\\" + name, out);
  }
}

std::string DumpTree(bool in_snapshot) {
  std::optional<ReadSnapshot> snapshot;
  if (in_snapshot) snapshot.emplace(RegRoot::kLocalMachine);
  RegKey top;
  if (RegKey::Open(RegRoot::kLocalMachine, "Software\\Tree", kKeyRead, &top) != kSuccess) return "no tree";
  std::ostringstream out;
  Dump(top, "Tree", &out);
  return out.str();
}

// The dump in a file, for the parent to compare.
bool WriteDump(const std::filesystem::path& file, const std::string& dump) {
  std::ofstream(file) << dump;
  return true;
}

std::string ReadDump(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Status CreateWithValue(const std::string& path, std::uint32_t value) {
  RegKey key;
  if (Status s = RegKey::Create(RegRoot::kLocalMachine, path, kKeyAllAccess, nullptr, &key, nullptr);
      s != kSuccess)
    return s;
  return SetDword(key, "V", value);
}

// The tree before: Wide with 40 entries, a key with a nested sub-tree, and
// a few plain keys.
void WriteTree() {
  Transaction txn(RegRoot::kLocalMachine);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(CreateWithValue("Software\\Tree\\Wide\\" + std::to_string(i), i), kSuccess);
  for (const char* path : {"Software\\Tree\\Nest\\A\\A1", "Software\\Tree\\Nest\\A\\A2", "Software\\Tree\\Nest\\B",
                           "Software\\Tree\\Plain", "Software\\Tree\\Unread\\U1", "Software\\Tree\\Unread\\U2"})
    ASSERT_EQ(CreateWithValue(path, 1), kSuccess);
  ASSERT_EQ(txn.Commit(), kSuccess);
}

// The parent's commits while the reader waits: single writes and a
// transaction that add keys (some with sub-keys, some under keys the
// reader never read), remove keys and whole sub-trees, and change values,
// among them one of the wide key itself and one of each of its entries.
void ChangeTree() {
  RegKey wide, nest, unread;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Tree\\Wide", kKeyAllAccess, &wide), kSuccess);
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Tree\\Nest", kKeyAllAccess, &nest), kSuccess);
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Tree\\Unread", kKeyAllAccess, &unread), kSuccess);
  ASSERT_EQ(SetDword(wide, "Count", 7), kSuccess);
  ASSERT_EQ(wide.DeleteSubKey("17"), kSuccess);
  ASSERT_EQ(CreateWithValue("Software\\Tree\\Wide\\3a", 3), kSuccess);
  {
    Transaction txn(RegRoot::kLocalMachine);
    ASSERT_EQ(nest.DeleteTree("A"), kSuccess);
    ASSERT_EQ(CreateWithValue("Software\\Tree\\Nest\\A\\New", 2), kSuccess);
    ASSERT_EQ(CreateWithValue("Software\\Tree\\Nest\\C\\C1\\C11", 2), kSuccess);
    ASSERT_EQ(CreateWithValue("Software\\Tree\\Wide\\5\\Below", 5), kSuccess);
    ASSERT_EQ(wide.DeleteValue("Count"), kSuccess);
    ASSERT_EQ(SetDword(wide, "Count", 8), kSuccess);
    // A rewrite of the whole list with more entries: more keys than the
    // log takes in one statement, and some over.
    for (int i = 0; i < 110; ++i) {
      if (i == 17) continue;
      ASSERT_EQ(CreateWithValue("Software\\Tree\\Wide\\" + std::to_string(i), 1000 + i), kSuccess);
    }
    ASSERT_EQ(txn.Commit(), kSuccess);
  }
  ASSERT_EQ(unread.DeleteSubKey("U1"), kSuccess);
  ASSERT_EQ(CreateWithValue("Software\\Tree\\Unread\\U3", 3), kSuccess);
  ASSERT_EQ(nest.DeleteTree("B"), kSuccess);
  ASSERT_EQ(CreateWithValue("Software\\Tree\\Plain", 9), kSuccess);
}

// The reader reads the tree (whole, in a snapshot, or only some keys: its
// mirror then holds part of the hive), the parent commits, and the
// reader's next read of the whole tree equals a fresh process's.
TEST(RegistryCatchUpTest, TreeAfterForeignCommitsEqualsAFreshLoad) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "the reader held the whole hive" : "the reader held some keys");
    rlx_test::ScopedTempPrefix prefix;
    ASSERT_NO_FATAL_FAILURE(WriteTree());
    const std::filesystem::path caught_up = PrefixPath(PrefixFolder::kRoot) / "caught_up.txt";
    const std::filesystem::path fresh = PrefixPath(PrefixFolder::kRoot) / "fresh.txt";
    Child reader([&](Child& self) {
      if (whole) {
        DumpTree(true);
      } else {
        RegKey key;
        for (const char* path : {"Software\\Tree\\Wide\\5", "Software\\Tree\\Nest\\A\\A1", "Software\\Tree\\Nest\\B",
                                 "Software\\Tree\\Wide\\17"}) {
          if (RegKey::Open(RegRoot::kLocalMachine, path, kKeyRead, &key) != kSuccess) return false;
        }
      }
      return self.Signal() && self.Wait() && WriteDump(caught_up, DumpTree(whole));
    });
    ASSERT_TRUE(reader.started());
    ASSERT_TRUE(reader.Wait());
    ASSERT_NO_FATAL_FAILURE(ChangeTree());
    ASSERT_TRUE(reader.Signal());
    ASSERT_EQ(reader.Join(), 0);
    Child fresh_reader([&](Child&) { return WriteDump(fresh, DumpTree(true)); });
    ASSERT_EQ(fresh_reader.Join(), 0);
    const std::string expected = ReadDump(fresh);
    EXPECT_NE(expected.find("Tree\\Nest\\C\\C1\\C11"), std::string::npos) << expected;
    EXPECT_EQ(ReadDump(caught_up), expected);
  }
}

}  // namespace
}  // namespace platform
