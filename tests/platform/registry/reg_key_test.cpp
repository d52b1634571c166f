/*
 * Exercises registry key handles end to end on a temporary prefix, checking the status of the
 * calls, the bytes that come back and the files that hold them. The fixture's tests begin with an
 * all-access handle on one fresh key, write through it, and then read the same key by another
 * route: a batch, a snapshot, an enumeration, or a second handle with other rights or another
 * spelling of the path. The tests outside the fixture set the scene first, with a file at the
 * hive's path, a umask or a disk that can fill up, and only then open a key, because opening is
 * what creates, checks or seeds the hive.
 */
#include "platform/registry/reg_key.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/prefix.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/snapshot.h"
#include "platform/registry/transaction.h"
#include "platform/security/account.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/file_bytes.h"
#include "tests/support/full_disk_vfs.h"
#include "tests/support/temp_prefix.h"

namespace platform {
namespace {

using rlx_test::GetDword;
using rlx_test::SetDword;
using rlx_test::SetString;

// Gives each test its own prefix and an open key, so that values and sub-keys left by one test
// cannot be seen by the next.
class RegKeyTest : public ::testing::Test {
 protected:
  // The path goes through Create because a new hive need not hold this key yet. A fatal failure
  // here makes the framework skip the test body, so the tests can use key_ without checking that
  // it is open.
  void SetUp() override {
    ASSERT_EQ(
        RegKey::Create(RegRoot::kLocalMachine, "Software\\Test", kKeyAllAccess, nullptr, &key_, nullptr),
        kSuccess);
  }

  // Asks for index 0, 1, 2 and so on until a call does not succeed. Every failure ends the list
  // the same way, so a handle without the right to enumerate looks like a key without sub-keys;
  // pass one that may enumerate.
  std::vector<std::string> SubKeys(const RegKey& key) {
    std::vector<std::string> names;
    std::string name;
    for (std::uint32_t i = 0; key.EnumSubKey(i, &name) == kSuccess; ++i) names.push_back(name);
    return names;
  }

  // Must stay above key_: members are destroyed in reverse order, so the handle is closed while
  // the prefix it lives in still exists.
  rlx_test::ScopedTempPrefix prefix_;
  RegKey key_;
};

// Stored bytes, then a read with a given buffer size (none: size query).
TEST_F(RegKeyTest, QueryValueTypeAndSizeSemantics) {
  struct Case {
    const char* label;
    RegType type;
    std::string stored;
    int buffer;  // -1: null buffer
    Status status;
    // The size after the call, which is the stored length even if the buffer was too small, so a
    // caller can allocate that much and ask again.
    std::uint32_t reported;
  };
  const std::string digest(32, '\x5A');
  const Case cases[] = {
      {"size query", kRegSz, std::string("abc\0", 4), -1, kSuccess, 4},
      {"sz with nul", kRegSz, std::string("abc\0", 4), 16, kSuccess, 4},
      {"sz without nul comes back as stored", kRegSz, "abc", 16, kSuccess, 3},
      {"sz one short", kRegSz, std::string("abc\0", 4), 3, kErrorMoreData, 4},
      // A DWORD read asks for 4 bytes: an 8-byte value is "more data" and
      // the caller falls back to its default.
      {"8 bytes read as dword", 11, std::string(8, '\x01'), 4, kErrorMoreData, 8},
      {"binary empty", kRegBinary, "", 16, kSuccess, 0},
      {"binary 32 exact", kRegBinary, digest, 32, kSuccess, 32},
      {"binary 32 into digest buffer", kRegBinary, digest, 20, kErrorMoreData, 32},
      {"multi sz", kRegMultiSz, std::string("a\0bc\0\0", 6), 16, kSuccess, 6},
  };
  // All cases write the same name, so each one also replaces a value of another type or length
  // left by the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(key_.SetValue("V", c.type, c.stored.data(), static_cast<std::uint32_t>(c.stored.size())),
              kSuccess);
    // With 48 bytes the buffer is longer than the longest stored value, 32, so there are marked
    // bytes behind every read to show an overrun.
    std::array<char, 48> buffer;
    buffer.fill('\xEE');
    // No case stores this type, so the check below fails if a call leaves the type unset. It is
    // expected on kErrorMoreData as well as on success.
    RegType type = 0xFFFF;
    std::uint32_t size = c.buffer < 0 ? 0 : static_cast<std::uint32_t>(c.buffer);
    EXPECT_EQ(key_.QueryValue("V", &type, c.buffer < 0 ? nullptr : buffer.data(), &size), c.status);
    EXPECT_EQ(size, c.reported);
    EXPECT_EQ(type, c.type);
    // Bytes are expected only from a successful read into a real buffer. The 32-byte digest read
    // with room for 20 gives 0 here, so all 48 bytes must still be 0xEE: a value that does not fit
    // is not copied in part. A size query succeeds but has nowhere to write.
    std::size_t written = c.status == kSuccess && c.buffer >= 0 ? c.stored.size() : 0;
    EXPECT_EQ(std::string(buffer.data(), written), c.stored.substr(0, written));
    for (std::size_t i = written; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '\xEE') << "byte " << i;
  }
}

// Several values in one call: each entry as QueryValue reports that value
// alone, whatever the order of the names; the call fails only for the key.
TEST_F(RegKeyTest, QueryValuesMatchSingleReads) {
  ASSERT_EQ(SetDword(key_, "A", 1), kSuccess);
  ASSERT_EQ(SetString(key_, "Text", "hello"), kSuccess);
  ASSERT_EQ(SetDword(key_, "B", 2), kSuccess);
  const std::uint64_t wide = 0x0102030405060708;
  ASSERT_EQ(key_.SetValue("Wide", kRegBinary, &wide, sizeof wide), kSuccess);
  struct Ask {
    const char* name;
    int buffer;  // -1: null buffer
  };
  // In written order, reversed, with other case, missing names and repeats,
  // buffers too small or absent.
  const std::vector<std::vector<Ask>> batches = {
      {{"A", 4}, {"Text", 16}, {"B", 4}, {"Wide", 8}},
      {{"Wide", 4}, {"B", 4}, {"text", 3}, {"a", -1}},
      {{"Missing", 4}, {"A", 4}, {"A", 4}, {"Zone", 16}, {"B", 4}, {"TEXT", 6}},
      {},
  };
  for (const std::vector<Ask>& batch : batches) {
    // Sized once and not grown afterwards, because the entries in reads keep pointers into these
    // arrays.
    std::vector<std::array<char, 16>> buffers(batch.size());
    std::vector<RegValueRead> reads(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      buffers[i].fill('\xEE');
      reads[i].name = batch[i].name;
      reads[i].data = batch[i].buffer < 0 ? nullptr : buffers[i].data();
      reads[i].size = batch[i].buffer < 0 ? 0 : static_cast<std::uint32_t>(batch[i].buffer);
    }
    // The call succeeds although some entries name missing values or have too little room; those
    // outcomes are in each entry's own status. The last batch has no entries and must succeed too.
    ASSERT_EQ(key_.QueryValues(reads), kSuccess);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      SCOPED_TRACE(batch[i].name);
      // Marked like the batch's buffer, so comparing the whole arrays also proves that both reads
      // left the same tail untouched. For "text" with room for 3, the stored 6 bytes do not fit
      // and both arrays stay all 0xEE.
      std::array<char, 16> single;
      single.fill('\xEE');
      RegType type = kRegNone;
      std::uint32_t size = batch[i].buffer < 0 ? 0 : static_cast<std::uint32_t>(batch[i].buffer);
      const Status status = key_.QueryValue(batch[i].name, &type, batch[i].buffer < 0 ? nullptr : single.data(), &size);
      EXPECT_EQ(reads[i].status, status);
      // A missing value has no type or size to compare, so its status is the whole answer.
      if (status == kErrorFileNotFound) continue;
      EXPECT_EQ(reads[i].type, type);
      EXPECT_EQ(reads[i].size, size);
      EXPECT_EQ(buffers[i], single);
    }
  }

  std::array<RegValueRead, 1> one{};
  one[0].name = "A";
  RegKey no_query;
  // An empty path opens the same key again, which gives a second handle on it with fewer rights.
  ASSERT_EQ(key_.OpenSubKey("", kKeySetValue, &no_query), kSuccess);
  EXPECT_EQ(no_query.QueryValues(one), kErrorAccessDenied);
  // This handle outlives its key. While it is open the answer is that the key was deleted; once
  // closed it is no handle at all, and the status changes accordingly.
  RegKey doomed;
  ASSERT_EQ(key_.CreateSubKey("Doomed", kKeyAllAccess, nullptr, &doomed, nullptr), kSuccess);
  ASSERT_EQ(key_.DeleteSubKey("Doomed"), kSuccess);
  EXPECT_EQ(doomed.QueryValues(one), kErrorKeyDeleted);
  doomed.Close();
  EXPECT_EQ(doomed.QueryValues(one), kErrorInvalidHandle);
}

// In-place reads lend the bytes of the snapshot's state: the same values
// a copying read gives, kept as they were while another thread rewrites
// them, and refused where no snapshot keeps them alive.
TEST_F(RegKeyTest, InPlaceReadsLendTheSnapshotsBytes) {
  ASSERT_EQ(SetString(key_, "Text", "hello"), kSuccess);
  ASSERT_EQ(SetDword(key_, "A", 1), kSuccess);
  // Long enough to tell a lent view of a big value from one that was cut short or overwritten
  // after the other thread deletes it.
  const std::string long_text(3000, 'q');
  ASSERT_EQ(SetString(key_, "Long", long_text), kSuccess);
  std::array<RegValueRead, 4> reads{};
  const char* const names[] = {"A", "text", "Missing", "Long"};
  for (std::size_t i = 0; i < reads.size(); ++i) reads[i].name = names[i];
  // No snapshot is open yet, so nothing would keep the lent bytes alive and the call is refused as
  // a whole.
  EXPECT_EQ(key_.QueryValuesInPlace(reads), kErrorNotSupported);

  {
    // The views in reads are valid only within this block, since they point into the state this
    // snapshot holds. They must not be looked at after the closing brace.
    ReadSnapshot snapshot(RegRoot::kLocalMachine);
    ASSERT_EQ(snapshot.status(), kSuccess);
    ASSERT_EQ(key_.QueryValuesInPlace(reads), kSuccess);
    // Another thread rewrites and removes the values meanwhile.
    std::thread writer([&] {
      // The thread opens its own handle by path, so its writes reach the hive independently of
      // key_ and of the snapshot.
      RegKey key;
      ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Test", kKeyAllAccess, &key), kSuccess);
      ASSERT_EQ(SetString(key, "Text", "changed by another thread"), kSuccess);
      ASSERT_EQ(key.DeleteValue("Long"), kSuccess);
    });
    // Joined before any byte is looked at, so the rewrite and the removal are complete and the
    // views are tested against a hive that has already moved on.
    writer.join();
    for (std::size_t i = 0; i < reads.size(); ++i) {
      SCOPED_TRACE(names[i]);
      if (i == 2) {
        EXPECT_EQ(reads[i].status, kErrorFileNotFound);
        continue;
      }
      ASSERT_EQ(reads[i].status, kSuccess);
      // In-place entries have no buffer to fill, so size is purely a result and must agree with
      // the length of the view.
      EXPECT_EQ(reads[i].size, reads[i].in_place.size());
    }
    EXPECT_EQ(reads[0].type, kRegDword);
    // The number 1 is stored low byte first. The length is given explicitly because a view made
    // from the literal alone would stop at the first zero and hold one byte.
    EXPECT_EQ(reads[0].in_place, std::string_view("\x01\0\0\0", 4));
    EXPECT_EQ(reads[1].type, kRegSz);
    EXPECT_EQ(reads[1].in_place, std::string_view("hello", 6));  // with its NUL
    // Only the first 3000 characters are compared, which leaves out the terminating NUL. The value
    // itself has been deleted by now.
    EXPECT_EQ(reads[3].in_place.substr(0, long_text.size()), long_text);
    // Read again in the same snapshot: still the pinned state.
    std::array<RegValueRead, 1> again{};
    // A new call rather than an old view: it has to look the name up again and still find the text
    // from before the other thread's write.
    again[0].name = "Text";
    ASSERT_EQ(key_.QueryValuesInPlace(again), kSuccess);
    EXPECT_EQ(again[0].in_place, std::string_view("hello", 6));
    // The thread's own transaction sees its writes, which are not pinned.
    Transaction transaction(RegRoot::kLocalMachine);
    ASSERT_EQ(transaction.status(), kSuccess);
    EXPECT_EQ(key_.QueryValuesInPlace(again), kErrorNotSupported);
  }
  // The snapshot ended with the block, so the same request that worked inside it is refused again.
  EXPECT_EQ(key_.QueryValuesInPlace(reads), kErrorNotSupported);
  RegKey no_query;
  ASSERT_EQ(key_.OpenSubKey("", kKeySetValue, &no_query), kSuccess);
  // Opened so that the missing query right is the only reason left to refuse; without a snapshot
  // the call could fail for that instead.
  ReadSnapshot snapshot(RegRoot::kLocalMachine);
  EXPECT_EQ(no_query.QueryValuesInPlace(reads), kErrorAccessDenied);
}

TEST_F(RegKeyTest, ValueWritesAreCheckedAndExact) {
  std::uint64_t wide = 7;
  // A DWORD is exactly 4 bytes, so 8 bytes under that type are refused outright instead of being
  // cut to fit.
  EXPECT_EQ(key_.SetValue("Num", kRegDword, &wide, sizeof wide), kErrorInvalidParameter);
  // 99 is the fallback handed to the helper; getting it back shows that the refused write stored
  // nothing.
  EXPECT_EQ(GetDword(key_, "Num", 99), 99u);
  // A null pointer with a length of 4 promises bytes that are not there.
  EXPECT_EQ(key_.SetValue("Num", kRegSz, nullptr, 4), kErrorInvalidParameter);

  ASSERT_EQ(SetString(key_, "", "default"), kSuccess);  // the unnamed default value
  ASSERT_EQ(SetDword(key_, "Num", 10), kSuccess);
  EXPECT_EQ(GetDword(key_, "Num", 0), 10u);
  char text[16] = {};
  // Goes in as the room available, 16, and comes out as the bytes stored, 8: seven letters and the
  // NUL.
  std::uint32_t size = sizeof text;
  ASSERT_EQ(key_.QueryValue("", nullptr, text, &size), kSuccess);
  EXPECT_EQ(std::string(text, size), std::string("default\0", 8));

  // Deletion finds the name in any case. The second call then reports a missing value, so deleting
  // twice is an error and not a silent success.
  EXPECT_EQ(key_.DeleteValue("num"), kSuccess);
  EXPECT_EQ(key_.DeleteValue("Num"), kErrorFileNotFound);
  EXPECT_EQ(key_.QueryValue("Num", nullptr, nullptr, &size), kErrorFileNotFound);
}

// A write of what the value holds is no change: no commit, so the change
// count stays, in a transaction or not; the same bytes under another type
// are a change.
TEST_F(RegKeyTest, WritingTheValueItHoldsCommitsNothing) {
  ASSERT_EQ(SetDword(key_, "Num", 10), kSuccess);
  auto count = [] {
    std::uint64_t value = 0;
    EXPECT_EQ(RegistryChangeCount(RegRoot::kLocalMachine, &value), kSuccess);
    return value;
  };
  // Taken after the first write, which is a real change. The two writes that follow repeat its
  // type and bytes, one of them under a name in other case.
  const std::uint64_t before = count();
  ASSERT_EQ(SetDword(key_, "num", 10), kSuccess);
  {
    // Commit must succeed even though there is nothing to store, and must not move the count
    // merely because a transaction was opened.
    Transaction txn(RegRoot::kLocalMachine);
    ASSERT_EQ(SetDword(key_, "Num", 10), kSuccess);
    ASSERT_EQ(txn.Commit(), kSuccess);
  }
  EXPECT_EQ(count(), before);

  const std::uint32_t ten = 10;
  // The same four bytes as before, so only the type differs. This keeps the comparison of old and
  // new from looking at the data alone.
  ASSERT_EQ(key_.SetValue("Num", kRegBinary, &ten, sizeof ten), kSuccess);
  EXPECT_NE(count(), before);
  RegType type = kRegNone;
  std::uint32_t size = 0;
  ASSERT_EQ(key_.QueryValue("Num", &type, nullptr, &size), kSuccess);
  EXPECT_EQ(type, kRegBinary);
}

// A key's values share one block of bytes: values rewritten with other
// sizes again and again, removed and added, in a transaction and outside,
// keep their exact bytes, their types and the order of their first write.
TEST_F(RegKeyTest, ValuesKeepBytesAndOrderThroughRewrites) {
  struct Expected {
    std::string name;
    RegType type;
    std::string data;
  };
  // Collects the values by index, so the result carries their order as well as their content, and
  // a misplaced value fails the comparison too.
  auto values_of = [](const RegKey& key) {
    std::vector<Expected> found;
    std::string name;
    RegType type = kRegNone;
    std::vector<std::uint8_t> data;
    for (std::uint32_t i = 0; key.EnumValue(i, &name, &type, &data) == kSuccess; ++i)
      found.push_back({name, type, std::string(data.begin(), data.end())});
    return found;
  };
  auto same = [](const std::vector<Expected>& a, const std::vector<Expected>& b) {
    // The lengths are compared first because std::equal with one end iterator would otherwise read
    // past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const Expected& x, const Expected& y) {
             return x.name == y.name && x.type == y.type && x.data == y.data;
           });
  };
  auto put = [&](const Expected& value) {
    return key_.SetValue(value.name, value.type, value.data.data(), static_cast<std::uint32_t>(value.data.size()));
  };
  const Expected first{"First", kRegDword, std::string("\x01\x00\x00\x00", 4)};
  // Starts with no bytes at all, so the first rewrites have to make a zero-length value grow
  // between two neighbours.
  Expected text{"Text", kRegSz, ""};
  const Expected blob{"Blob", kRegBinary, std::string("\x00\xFF\x00", 3)};
  const Expected added{"Added", kRegSz, std::string("late\0", 5)};
  for (bool in_transaction : {false, true}) {
    SCOPED_TRACE(in_transaction);
    // Empties the key but keeps it and its handle, so the second pass starts without values and
    // their order begins anew.
    ASSERT_EQ(key_.DeleteTree(""), kSuccess);
    // Optional so that one loop body serves both passes: when set, the transaction covers every
    // write up to the commit below, and it ends with the pass.
    std::optional<Transaction> txn;
    if (in_transaction) txn.emplace(RegRoot::kLocalMachine);
    ASSERT_EQ(put(first), kSuccess);
    ASSERT_EQ(put(text), kSuccess);
    ASSERT_EQ(put(blob), kSuccess);
    // Sizes up and down, far past the bytes the key first held.
    for (int round = 0; round < 200; ++round) {
      // The length jumps instead of growing steadily: round 8 gives 296 bytes, round 9 gives 33,
      // and every round changes the letter. The last round, 199, leaves 163 times 'r', which is
      // what the checks below compare with.
      text.data = std::string(static_cast<std::size_t>((round * 37) % 300), static_cast<char>('a' + round % 26));
      ASSERT_EQ(put(text), kSuccess);
    }
    ASSERT_EQ(key_.DeleteValue("first"), kSuccess);
    ASSERT_EQ(put(added), kSuccess);
    // The removed value leaves no gap, the rewritten one keeps its place, and the new one goes
    // last. In the second pass this read happens before the commit, so it also shows that a
    // transaction sees its own writes.
    EXPECT_TRUE(same(values_of(key_), {text, blob, added}));
    if (txn) {
      ASSERT_EQ(txn->Commit(), kSuccess);
    }
    EXPECT_TRUE(same(values_of(key_), {text, blob, added}));
    std::uint32_t size = 0;
    ASSERT_EQ(key_.QueryValue("TEXT", nullptr, nullptr, &size), kSuccess);
    EXPECT_EQ(size, text.data.size());
  }
}

TEST_F(RegKeyTest, NamesCompareWithoutCaseAndKeepTheirCase) {
  RegKey sub;
  ASSERT_EQ(key_.CreateSubKey("MyApp", kKeyAllAccess, nullptr, &sub, nullptr), kSuccess);
  ASSERT_EQ(SetDword(sub, "ShowAlerts", 1), kSuccess);
  ASSERT_EQ(SetDword(sub, "SHOWALERTS", 2), kSuccess);  // the same value

  RegKey again;
  RegDisposition how{};
  // Every part of the path is in other case than the existing key, so a case-sensitive lookup
  // would create a second key and report it as new.
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "SOFTWARE\\test\\myapp", kKeyRead, nullptr, &again, &how),
            kSuccess);
  EXPECT_EQ(how, kRegOpenedExistingKey);
  EXPECT_EQ(GetDword(again, "showalerts", 0), 2u);
  std::string name;
  // The second write changed the number but not the spelling: the name given first stays, and
  // there is no second value behind it.
  ASSERT_EQ(again.EnumValue(0, &name, nullptr, nullptr), kSuccess);
  EXPECT_EQ(name, "ShowAlerts");
  EXPECT_EQ(again.EnumValue(1, &name, nullptr, nullptr), kErrorNoMoreItems);
  EXPECT_EQ(SubKeys(key_), std::vector<std::string>{"MyApp"});
}

TEST_F(RegKeyTest, HandlesEnforceTheirAccessRights) {
  ASSERT_EQ(SetDword(key_, "Flag", 1), kSuccess);
  struct Case {
    RegAccess access;
    Status query, set, enumerate, create;
  };
  // The columns follow the fields above. kKeySetValue and kKeyWrite differ only in the last one:
  // the former may set values but not create sub-keys.
  const Case cases[] = {
      {kKeyRead, kSuccess, kErrorAccessDenied, kSuccess, kErrorAccessDenied},
      {kKeySetValue, kErrorAccessDenied, kSuccess, kErrorAccessDenied, kErrorAccessDenied},
      {kKeyWrite, kErrorAccessDenied, kSuccess, kErrorAccessDenied, kSuccess},
      {kKeyAllAccess, kSuccess, kSuccess, kSuccess, kSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    RegKey handle;
    ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Test", c.access, &handle), kSuccess);
    std::uint32_t size = 0;
    std::string name;
    RegKey child;
    EXPECT_EQ(handle.QueryValue("Flag", nullptr, nullptr, &size), c.query);
    EXPECT_EQ(SetDword(handle, "Flag", 2), c.set);
    // Deleting needs the same right as setting. A handle that has it gets as far as finding no
    // such value; one that lacks it is turned away before that.
    EXPECT_EQ(handle.DeleteValue("Missing"), c.set == kSuccess ? kErrorFileNotFound : c.set);
    // The key has no sub-keys at this point, so a permitted call reports the end of the list
    // rather than success.
    EXPECT_EQ(handle.EnumSubKey(0, &name), c.enumerate == kSuccess ? kErrorNoMoreItems : c.enumerate);
    EXPECT_EQ(handle.CreateSubKey("New", kKeyRead, nullptr, &child, nullptr), c.create);
    // Clears away what a permitted create made, so the next case again finds no sub-keys. The
    // result is ignored because a denied create leaves nothing to delete.
    key_.DeleteSubKey("New");
  }
  // Opening an existing sub-key needs no right on the parent.
  RegKey read_only, child;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software", kKeyRead, &read_only), kSuccess);
  // Create on a key that exists only opens it, so a read-only parent is enough here, unlike for
  // "New" above.
  EXPECT_EQ(read_only.CreateSubKey("Test", kKeyRead, nullptr, &child, nullptr), kSuccess);

  RegKey closed;
  std::uint32_t size = 0;
  // A handle that was never opened and one that was closed give the same status.
  EXPECT_EQ(closed.QueryValue("Flag", nullptr, nullptr, &size), kErrorInvalidHandle);
  child.Close();
  EXPECT_EQ(child.QueryValue("Flag", nullptr, nullptr, &size), kErrorInvalidHandle);
}

TEST_F(RegKeyTest, OpenNeverCreatesAndCreateReportsDisposition) {
  RegKey key;
  EXPECT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Test\\A\\B", kKeyRead, &key), kErrorFileNotFound);
  // Asks for the parent alone to make sure the failed open of A\B did not leave A behind.
  EXPECT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Test\\A", kKeyRead, &key), kErrorFileNotFound);
  EXPECT_FALSE(key.is_open());

  RegDisposition how{};
  ASSERT_EQ(
      RegKey::Create(RegRoot::kLocalMachine, "Software\\Test\\A\\B", kKeyAllAccess, nullptr, &key, &how),
      kSuccess);
  // Both A and B are new here; the second call finds both and says so.
  EXPECT_EQ(how, kRegCreatedNewKey);
  ASSERT_EQ(
      RegKey::Create(RegRoot::kLocalMachine, "Software\\Test\\A\\B", kKeyAllAccess, nullptr, &key, &how),
      kSuccess);
  EXPECT_EQ(how, kRegOpenedExistingKey);
  // A was never asked for by itself: creating A\B made it on the way.
  EXPECT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software\\Test\\A", kKeyRead, &key), kSuccess);

  // Each root is its own hive.
  EXPECT_EQ(RegKey::Open(RegRoot::kCurrentUser, "Software\\Test", kKeyRead, &key), kErrorFileNotFound);
  EXPECT_EQ(RegKey::Open(RegRoot::kClassesRoot, "Software\\Test", kKeyRead, &key), kErrorFileNotFound);

  // A leading backslash, an empty part between two backslashes and a part of 300 characters are
  // all refused as bad parameters, not reported as missing keys.
  for (const std::string& bad :
       {std::string("\\Software"), std::string("Software\\\\Test"), std::string(300, 'x')}) {
    EXPECT_EQ(RegKey::Create(RegRoot::kLocalMachine, bad, kKeyRead, nullptr, &key, &how),
              kErrorInvalidParameter)
        << bad;
  }
}

TEST_F(RegKeyTest, DescriptorIsRecordedOnCreatedKeysOnly) {
  SecurityAttributes everyone;
  Acl dacl;
  dacl.AddAllowed(EveryoneSid(), kKeyAllAccess, kContainerInheritAce);
  everyone.descriptor.SetDacl(dacl);
  SecurityAttributes system_only;
  Acl other;
  other.AddAllowed(LocalSystemSid(), kKeyAllAccess);
  system_only.descriptor.SetDacl(other);

  RegKey key;
  // "Software\Test" exists already; A and B are new.
  ASSERT_EQ(
      RegKey::Create(RegRoot::kLocalMachine, "Software\\Test\\A\\B", kKeyAllAccess, &everyone, &key, nullptr),
      kSuccess);
  // A exists since the call before, so this one only opens it. Its different descriptor must be
  // ignored, or opening a key could change who may use it.
  ASSERT_EQ(
      RegKey::Create(RegRoot::kLocalMachine, "Software\\Test\\A", kKeyAllAccess, &system_only, &key, nullptr),
      kSuccess);

  auto recorded = [](const char* path) {
    RegKey handle;
    // Starts non-empty, so a call that succeeds without touching the vector cannot pass for a key
    // without a descriptor.
    std::vector<std::uint8_t> bytes{0xEE};
    EXPECT_EQ(RegKey::Open(RegRoot::kLocalMachine, path, kKeyRead, &handle), kSuccess);
    EXPECT_EQ(handle.GetSecurity(&bytes), kSuccess);
    return bytes;
  };
  EXPECT_TRUE(recorded("Software\\Test").empty());
  // The key made on the way to B records the same descriptor as B itself.
  EXPECT_EQ(recorded("Software\\Test\\A"), everyone.descriptor.ToSelfRelative());
  EXPECT_EQ(recorded("Software\\Test\\A\\B"), everyone.descriptor.ToSelfRelative());
  SecurityDescriptor back;
  std::vector<std::uint8_t> bytes = recorded("Software\\Test\\A");
  // Parses the stored bytes back, so the record is shown to be a complete descriptor and not just
  // an equal string of bytes.
  ASSERT_TRUE(SecurityDescriptor::FromSelfRelative(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back, everyone.descriptor);
}

TEST_F(RegKeyTest, DeleteKeyNeedsNoSubKeysAndTreeDeleteTakesAll) {
  RegKey list, entry;
  ASSERT_EQ(key_.CreateSubKey("List\\0", kKeyAllAccess, nullptr, &entry, nullptr), kSuccess);
  ASSERT_EQ(SetDword(entry, "Flags", 3), kSuccess);
  ASSERT_EQ(key_.CreateSubKey("List\\1\\Deeper", kKeyAllAccess, nullptr, &list, nullptr), kSuccess);
  // The handle was left on List\1\Deeper by the create above; it is moved to List, which the steps
  // below empty.
  ASSERT_EQ(key_.OpenSubKey("List", kKeyAllAccess, &list), kSuccess);
  ASSERT_EQ(SetDword(list, "Num", 2), kSuccess);

  EXPECT_EQ(key_.DeleteSubKey("List"), kErrorAccessDenied);  // as the host: sub-keys first
  EXPECT_EQ(key_.DeleteSubKey("List\\Missing"), kErrorFileNotFound);
  EXPECT_EQ(key_.DeleteSubKey("List\\0"), kSuccess);
  // The helper hides the failure behind its fallback of 0, although 3 was stored; the direct query
  // below shows the actual reason.
  EXPECT_EQ(GetDword(entry, "Flags", 0), 0u);
  std::uint32_t size = 0;
  EXPECT_EQ(entry.QueryValue("Flags", nullptr, nullptr, &size), kErrorKeyDeleted);

  // Without a sub-key path the key stays and is emptied.
  EXPECT_EQ(list.DeleteTree(""), kSuccess);
  EXPECT_TRUE(SubKeys(list).empty());
  EXPECT_EQ(list.QueryValue("Num", nullptr, nullptr, &size), kErrorFileNotFound);

  ASSERT_EQ(key_.CreateSubKey("List\\2\\Deeper", kKeyAllAccess, nullptr, &entry, nullptr), kSuccess);
  EXPECT_EQ(key_.DeleteTree("List"), kSuccess);
  EXPECT_EQ(key_.OpenSubKey("List", kKeyRead, &entry), kErrorFileNotFound);
  EXPECT_EQ(key_.DeleteTree("List"), kErrorFileNotFound);
  RegKey root;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "", kKeyAllAccess, &root), kSuccess);
  // The hive's root cannot be removed, even through a handle with all rights.
  EXPECT_EQ(root.DeleteSubKey(""), kErrorAccessDenied);
}

TEST_F(RegKeyTest, EnumeratesInStableOrder) {
  RegKey sub;
  for (const char* name : {"b", "A", "c", "10", "2"}) {
    ASSERT_EQ(key_.CreateSubKey(name, kKeyAllAccess, nullptr, &sub, nullptr), kSuccess);
  }
  for (const char* name : {"Zeta", "alpha", "Mid"}) ASSERT_EQ(SetDword(key_, name, 1), kSuccess);
  ASSERT_EQ(SetDword(key_, "ALPHA", 2), kSuccess);  // rewriting keeps the position

  // Sub-keys come sorted by name, whatever order they were made in. Names are compared as text, so
  // "10" precedes "2". Values differ: they keep the order of their first write.
  EXPECT_EQ(SubKeys(key_), (std::vector<std::string>{"10", "2", "A", "b", "c"}));
  std::vector<std::string> values;
  std::string name;
  std::uint32_t i = 0;
  for (; key_.EnumValue(i, &name, nullptr, nullptr) == kSuccess; ++i) values.push_back(name);
  EXPECT_EQ(values, (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
  // The loop left i at 3, one past the last value.
  EXPECT_EQ(key_.EnumValue(i, &name, nullptr, nullptr), kErrorNoMoreItems);

  RegKeyInfo info;
  ASSERT_EQ(key_.QueryInfo(&info), kSuccess);
  EXPECT_EQ(info.sub_keys, 5u);
  EXPECT_EQ(info.values, 3u);
  // "alpha" is the longest name with 5 characters, and each value is a DWORD of 4 bytes.
  EXPECT_EQ(info.max_value_name_length, 5u);
  EXPECT_EQ(info.max_value_length, 4u);
}

// Enumeration picks up where the thread left off; a change to the key
// between two calls, or another key listed in between, must not leave it
// at a stale place.
TEST_F(RegKeyTest, EnumerationFollowsChangesBetweenCalls) {
  RegKey sub, other;
  for (const char* name : {"b", "d", "f"}) {
    ASSERT_EQ(key_.CreateSubKey(name, kKeyAllAccess, nullptr, &sub, nullptr), kSuccess);
  }
  ASSERT_EQ(key_.CreateSubKey("d\\x", kKeyAllAccess, nullptr, &other, nullptr), kSuccess);
  // The create above bound this handle to d\x; it is needed on d, whose own list is read between
  // two reads of the outer key.
  ASSERT_EQ(key_.OpenSubKey("d", kKeyRead, &other), kSuccess);
  std::string name;
  ASSERT_EQ(key_.EnumSubKey(0, &name), kSuccess);
  EXPECT_EQ(name, "b");
  ASSERT_EQ(key_.EnumSubKey(1, &name), kSuccess);
  EXPECT_EQ(name, "d");
  // The list becomes a, b, d, f, so b and d each move up by one. Index 2 must now give d again; a
  // place remembered from before the change would go on to f.
  ASSERT_EQ(key_.CreateSubKey("a", kKeyAllAccess, nullptr, &sub, nullptr), kSuccess);
  ASSERT_EQ(key_.EnumSubKey(2, &name), kSuccess);
  EXPECT_EQ(name, "d");  // "a" came first
  ASSERT_EQ(other.EnumSubKey(0, &name), kSuccess);
  EXPECT_EQ(name, "x");
  ASSERT_EQ(key_.EnumSubKey(3, &name), kSuccess);
  EXPECT_EQ(name, "f");
  // Going back must not depend on the last position either: index 1 is b in the new list.
  ASSERT_EQ(key_.EnumSubKey(1, &name), kSuccess);  // backwards
  EXPECT_EQ(name, "b");
  EXPECT_EQ(key_.EnumSubKey(4, &name), kErrorNoMoreItems);
}

// The hives' files are made with their final modes whatever the umask,
// SQLite's -wal and -shm files included (it gives them the database's own
// mode): the machine-wide hive is the prefix's group's, the per-user hive
// its owner's alone. A umask of 0 is the widest any file could get, 077
// would shut the group out of the shared hive.
TEST(RegistryFilesTest, HiveFilesAreOpenToTheGroupOrTheOwnerOnly) {
  for (const mode_t mask : {0, 077}) {
    rlx_test::ScopedTempPrefix prefix;
    // The per-user hive has the user's id in its file name, so the expected name is built from the
    // id this test runs under.
    const std::string user_stem = std::string(kPerUserHivePrefix) + std::to_string(getuid());
    const struct {
      RegRoot root;
      std::string stem;
      mode_t mode;
    } cases[] = {
        {RegRoot::kLocalMachine, "hklm", 0660},
        {RegRoot::kCurrentUser, user_stem, 0600},
    };
    for (const auto& c : cases) {
      // The umask belongs to the whole process, so it is changed only around the calls that create
      // files and restored before any assertion can leave the test.
      const mode_t old_mask = umask(mask);
      RegKey key;
      const Status created = RegKey::Create(c.root, "Software", kKeyAllAccess, nullptr, &key, nullptr);
      // A value is written as well, but only into a key that was created; otherwise the first
      // failure is the one reported.
      const Status written = created == kSuccess ? SetDword(key, "Flag", 1) : created;
      umask(old_mask);
      ASSERT_EQ(written, kSuccess) << c.stem;
      // Looked at while the key is still open, because SQLite removes its -wal and -shm files when
      // the last connection to a database closes.
      for (const char* suffix : {".db", ".db-wal", ".db-shm", ".seq"}) {
        const std::string file = c.stem + suffix;
        struct stat info {};
        ASSERT_EQ(stat((PrefixPath(PrefixFolder::kRegistry) / file).c_str(), &info), 0) << file;
        // The mask drops the file type but keeps the special bits, so an unexpected setgid or
        // sticky bit fails too. Under umask 077 the shared hive must still show 0660, not 0600.
        EXPECT_EQ(info.st_mode & 07777, c.mode) << file << " umask " << mask;
      }
    }
  }
}

// Runs `sql` on a database file of its own making, as another program would.
void MakeDatabase(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  // Creates the file if it is missing. A failed assertion here only leaves this helper, not the
  // test that called it.
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // Closing the only connection folds a write-ahead log back into the database file, so the caller
  // finds everything in that one file.
  sqlite3_close(db);
}

// A file at the hive's path that is not one of our hives is refused, said
// so on stderr, and left byte for byte as it was.
TEST(RegistryFilesTest, FileThatIsNoHiveIsReportedAndKept) {
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path& file);
  };
  const Case cases[] = {
      {"garbage", [](const std::filesystem::path& file) { std::ofstream(file, std::ios::binary) << std::string(4096, 'x'); }},
      {"empty file", [](const std::filesystem::path& file) { std::ofstream(file, std::ios::binary); }},
      {"another program's database",
       [](const std::filesystem::path& file) {
         MakeDatabase(file, "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes VALUES(1, 'x');");
       }},
      {"another program's database with tables named like ours",
       [](const std::filesystem::path& file) {
         // Tables named keys and vals are not enough to be taken for a hive: this file carries a
         // foreign application id and has just one column in each table.
         MakeDatabase(file, "PRAGMA application_id = 7; CREATE TABLE keys(id INTEGER); CREATE TABLE vals(key INTEGER);");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new prefix for each case, so the hive is opened from that case's file and not remembered
    // from the one before.
    rlx_test::ScopedTempPrefix prefix;
    const auto file = PrefixPath(PrefixFolder::kRegistry) / "hklm.db";
    c.make(file);
    // Read after the maker has finished and before the first open, so every later difference comes
    // from the registry.
    const std::string before = rlx_test::ReadFileBytes(file);

    testing::internal::CaptureStderr();
    RegKey key;
    Status status = RegKey::Open(RegRoot::kLocalMachine, "", kKeyRead, &key);
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kErrorBadDb);
    // Create must not be more willing than Open: it may not replace or fill the file to get a
    // usable hive.
    EXPECT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software", kKeyAllAccess, nullptr, &key, nullptr),
              kErrorBadDb);
    EXPECT_NE(logged.find(file.string()), std::string::npos) << logged;
    EXPECT_NE(logged.find("damaged"), std::string::npos) << logged;
    // The detail is the reason SQLite gave, not the text of a later call
    // that succeeded.
    EXPECT_EQ(logged.find("not an error"), std::string::npos) << logged;
    // The name is compared as a string, since comparing two char pointers would compare addresses.
    // The other files are valid databases to SQLite, an empty one included, so only this case gets
    // SQLite's own message.
    if (c.what == std::string("garbage")) {
      EXPECT_NE(logged.find("file is not a database"), std::string::npos) << logged;
    }
    EXPECT_NE(FirstRegistryStoreFailure(), kSuccess);
    EXPECT_EQ(rlx_test::ReadFileBytes(file), before);
  }
}

// A write on a full disk fails as a full disk: the status, its text and
// the log line say so, and it is kept as the process's registry failure.
TEST(RegistryFilesTest, FullDiskIsReportedAsAFullDisk) {
  // Declared before the prefix and the key, so it is in place before the hive is opened and is
  // removed only after both are gone.
  rlx_test::ScopedFullDiskVfs disk;
  rlx_test::ScopedTempPrefix prefix;
  RegKey key;
  ASSERT_EQ(RegKey::Create(RegRoot::kLocalMachine, "Software\\Full", kKeyAllAccess, nullptr, &key, nullptr),
            kSuccess);
  ASSERT_EQ(SetDword(key, "Before", 1), kSuccess);

  // Only one write runs with the disk full. Space is given back before the checks, so the reads
  // and the last write show how the hive recovers.
  disk.SetFull(true);
  testing::internal::CaptureStderr();
  const Status status = SetDword(key, "During", 2);
  const std::string logged = testing::internal::GetCapturedStderr();
  disk.SetFull(false);
  EXPECT_EQ(status, kErrorDiskFull);
  EXPECT_EQ(StatusText(status), "There is not enough space on the disk.");
  EXPECT_NE(logged.find("disk is full"), std::string::npos) << logged;
  EXPECT_NE(FirstRegistryStoreFailure(), kSuccess);
  EXPECT_EQ(GetDword(key, "During", 0), 0u) << "nothing of the failed write stays";
  EXPECT_EQ(SetDword(key, "After", 3), kSuccess) << "room again: the hive writes again";
  EXPECT_EQ(GetDword(key, "After", 0), 3u);
}

// A hive written before hives were marked is still ours: it opens with its
// keys and values.
TEST(RegistryFilesTest, UnmarkedHiveOfOursIsAdopted) {
  rlx_test::ScopedTempPrefix prefix;
  // Key 1 is the root, with an empty name, and key 2 is Software below it. The one value belongs
  // to key 2, and its bytes 05 00 00 00 read as 5 with the low byte first.
  MakeDatabase(PrefixPath(PrefixFolder::kRegistry) / "hklm.db",
               "PRAGMA journal_mode=WAL;"
               "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
               " name TEXT NOT NULL, name_fold TEXT NOT NULL, security BLOB, UNIQUE(parent, name_fold));"
               "CREATE TABLE vals(key INTEGER NOT NULL, name_fold TEXT NOT NULL, name TEXT NOT NULL,"
               " type INTEGER NOT NULL, data BLOB NOT NULL, ord INTEGER NOT NULL,"
               " PRIMARY KEY(key, name_fold)) WITHOUT ROWID;"
               "INSERT INTO keys VALUES(1, 0, '', '', NULL), (2, 1, 'Software', 'software', NULL);"
               "INSERT INTO vals VALUES(2, 'flag', 'Flag', 4, x'05000000', 0);");
  RegKey key;
  ASSERT_EQ(RegKey::Open(RegRoot::kLocalMachine, "Software", kKeyAllAccess, &key), kSuccess);
  EXPECT_EQ(GetDword(key, "Flag", 0), 5u);
  // A write has to work as well, so the old file is adopted as a full hive and not merely
  // readable.
  ASSERT_EQ(SetDword(key, "Other", 6), kSuccess);
  EXPECT_EQ(GetDword(key, "Other", 0), 6u);
}

// A fresh prefix's machine hive holds the base keys; so does one whose
// creator was killed after it made the file and before it seeded it (the
// file then holds the root key alone).
TEST(RegistryFilesTest, AMachineHiveLeftEmptyIsSeededByTheNextProcess) {
  for (const bool left_empty : {false, true}) {
    SCOPED_TRACE(left_empty ? "hive left empty" : "no hive yet");
    rlx_test::ScopedTempPrefix prefix;
    if (left_empty) {
      // The store works below the key handles: opening it makes the file without adding the base
      // keys. It is closed at the end of the block, before a key is opened on the same file.
      HiveStore store;
      ASSERT_EQ(store.Open(PrefixPath(PrefixFolder::kRegistry) / "hklm.db", kPrefixFileMode), kSuccess);
    }
    RegKey tcpip;
    // Opened for reading only, so the base keys must be there without the caller having created or
    // written anything.
    ASSERT_EQ(
        RegKey::Open(RegRoot::kLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Tcpip", kKeyRead, &tcpip),
        kSuccess);
    EXPECT_EQ(GetDword(tcpip, "Tag", 0), 4u);
    RegKey run;
    EXPECT_EQ(RegKey::Open(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                           kKeyRead, &run),
              kSuccess);
  }
}

}  // namespace
}  // namespace platform
