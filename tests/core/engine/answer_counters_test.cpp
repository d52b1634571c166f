#include "core/engine/answer_counters.h"

#include <gtest/gtest.h>

#include "core/engine/request_matching.h"
#include "core/util/registry_values.h"
#include "platform/base/clock.h"
#include "platform/fs/prefix.h"
#include "platform/sync/lock_wait.h"
#include "tests/platform/registry/registry_test_util.h"
#include "tests/support/deadline_clock.h"
#include "tests/support/foreign_lock.h"
#include "tests/support/temp_prefix.h"

namespace {

const std::string kApps = std::string(kProductKey) + "\\AppCtrl\\Apps";
const std::string kCache = std::string(kProductKey) + "\\AppCtrl\\Cache";

CAppRequest Request(std::uint8_t program, std::uint8_t parent, std::string parent_path, std::uint16_t flags) {
  CAppRequest request(EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80, 10, 1,
                                           0x0A000001, 1, 2, flags));
  request.program_path = "C:\\App\\app.exe";
  request.program_digest.fill(program);
  request.parent_path = std::move(parent_path);
  if (!request.parent_path.empty()) request.parent_digest.fill(parent);
  return request;
}

using rlx_test::CreateKey;

// A rule entry of the Apps list with the given digests and counters.
void AddAppsEntry(int index, std::uint8_t program, std::uint8_t parent, int allowed, int blocked) {
  platform::RegKey apps = CreateKey(kApps);
  WriteRegDword(apps, "Num", static_cast<std::uint32_t>(index + 1));
  platform::RegKey entry = CreateKey(kApps + "\\" + std::to_string(index));
  Sha1Digest digest{};
  digest.fill(program);
  WriteRegBinary(entry, "SHA1", digest.data(), 20);
  digest.fill(parent);
  WriteRegBinary(entry, "SHA1Parent", digest.data(), 20);
  if (allowed >= 0) WriteRegDword(entry, "NumAllowed", static_cast<std::uint32_t>(allowed));
  if (blocked >= 0) WriteRegDword(entry, "NumBlocked", static_cast<std::uint32_t>(blocked));
}

class AnswerCountersTest : public ::testing::Test {
 protected:
  rlx_test::ScopedTempPrefix prefix_;
};

TEST_F(AnswerCountersTest, CountersDecideByRatioOrDifference) {
  struct Case {
    int allowed;
    int blocked;
    int by_apps;  // the weight-1 answer; the Cache answers twice as much
  };
  const Case cases[] = {{3, 0, 1}, {2, 0, 0}, {4, 2, 1}, {5, 3, 0}, {1, 5, -1}, {0, 0, 0}, {0, 3, -1}};
  std::uint8_t digest = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.allowed << " allowed, " << c.blocked << " blocked");
    ++digest;
    CAppRequest no_parent = Request(digest, 0, "", 0);
    WriteCacheCounter(no_parent, kNumAllowed, c.allowed);
    WriteCacheCounter(no_parent, kNumBlocked, c.blocked);
    EXPECT_EQ(2 * c.by_apps, DecideFromCounters(&no_parent));

    AddAppsEntry(digest - 2, digest, 0x50, c.allowed, c.blocked);
    CAppRequest with_parent = Request(digest, 0x50, "C:\\Shell\\shell.exe", kRequestInvisible);
    EXPECT_EQ(c.by_apps, DecideFromCounters(&with_parent));
  }
}

TEST_F(AnswerCountersTest, RequestsWithAParentAreDecidedOnlyThroughTheirRuleEntry) {
  AddAppsEntry(0, 7, 8, 9, 0);
  CAppRequest not_invisible = Request(7, 8, "C:\\Shell\\shell.exe", 0);
  EXPECT_EQ(kDecideAsk, DecideFromCounters(&not_invisible));

  CAppRequest other_parent = Request(7, 9, "C:\\Shell\\shell.exe", kRequestInvisible);
  EXPECT_EQ(kDecideAsk, DecideFromCounters(&other_parent));
  EXPECT_EQ(0, other_parent.request_flags & kRequestInvisible);  // no rule entry: the flag goes

  CAppRequest matching = Request(7, 8, "C:\\Shell\\shell.exe", kRequestInvisible);
  EXPECT_EQ(9, ReadAppsCounter(matching, kNumAllowed));
  EXPECT_EQ(0, ReadAppsCounter(matching, kNumBlocked));  // missing value reads 0
  WriteAppsCounter(matching, kNumBlocked, 4);
  EXPECT_EQ(4, ReadAppsCounter(matching, kNumBlocked));
  WriteAppsCounter(other_parent, kNumBlocked, 4);  // no entry: nothing is written
  EXPECT_EQ(-1, ReadAppsCounter(other_parent, kNumBlocked));
}

// A count adds one to the counter it finds. An Apps count writes nothing
// while another process holds the rule list's lock past the bound: the
// thread then holds it within this process only, and a write could undo
// that process's rewrite.
TEST_F(AnswerCountersTest, CountsAddOneAndAnAppsCountHeldUpElsewhereWritesNothing) {
  AddAppsEntry(0, 7, 8, 2, -1);
  const CAppRequest with_parent = Request(7, 8, "C:\\Shell\\shell.exe", kRequestInvisible);
  const CAppRequest without_parent = Request(7, 0, "", 0);
  AddOneToAppsCounter(with_parent, kNumAllowed);
  AddOneToAppsCounter(with_parent, kNumBlocked);
  AddOneToCacheCounter(without_parent, kNumBlocked);
  AddOneToCacheCounter(without_parent, kNumBlocked);
  EXPECT_EQ(3, ReadAppsCounter(with_parent, kNumAllowed));
  EXPECT_EQ(1, ReadAppsCounter(with_parent, kNumBlocked));
  EXPECT_EQ(2, ReadCacheCounter(without_parent, kNumBlocked));
  EXPECT_EQ(0, ReadCacheCounter(without_parent, kNumAllowed));

  rlx_test::DeadlineClock clock;
  platform::ScopedClock scoped_clock(clock);
  {
    rlx_test::ForeignLock holder(platform::PrefixPath(platform::PrefixFolder::kRun) / "lock.AppRulesLock",
                                 F_WRLCK, 0, 0);
    ASSERT_TRUE(holder.held()) << holder.error();
    rlx_test::WaitEnder ender(clock, platform::kOtherProcessLockWaitMs);
    AddOneToAppsCounter(with_parent, kNumAllowed);
    EXPECT_EQ(1, ender.ended());
  }
  EXPECT_EQ(3, ReadAppsCounter(with_parent, kNumAllowed));
  AddOneToAppsCounter(with_parent, kNumAllowed);
  EXPECT_EQ(4, ReadAppsCounter(with_parent, kNumAllowed));
}

TEST_F(AnswerCountersTest, CacheEntriesAreAddedOncePerDigest) {
  CAppRequest first = Request(1, 0, "", 0);
  CAppRequest second = Request(2, 0, "", 0);
  WriteCacheCounter(first, kNumAllowed, 1);
  WriteCacheCounter(second, kNumBlocked, 2);
  WriteCacheCounter(first, kNumAllowed, 5);
  EXPECT_EQ(5, ReadCacheCounter(first, kNumAllowed));
  EXPECT_EQ(2, ReadCacheCounter(second, kNumBlocked));
  EXPECT_EQ(0, ReadCacheCounter(second, kNumAllowed));
  platform::RegKey cache = CreateKey(kCache);
  EXPECT_EQ(2u, ReadRegDword(cache, "Num", 0));
  platform::RegKey entry;
  ASSERT_EQ(platform::kSuccess, cache.OpenSubKey("1", platform::kKeyRead, &entry));
  Sha1Digest digest{};
  ReadRegBinary(entry, "SHA1", digest.data(), 20);
  EXPECT_EQ(second.program_digest, digest);
}

// Programs the agent could not hash all have the zero digest; one shared
// counter would let answers for one decide for all of them.
TEST_F(AnswerCountersTest, ZeroDigestHasNoCounters) {
  CAppRequest unhashed = Request(0, 0, "", 0);
  for (int i = 0; i < 3; ++i) WriteCacheCounter(unhashed, kNumAllowed, 10);
  EXPECT_EQ(0, ReadCacheCounter(unhashed, kNumAllowed));
  platform::RegKey cache = CreateKey(kCache);
  EXPECT_EQ(0u, ReadRegDword(cache, "Num", 0));

  AddAppsEntry(0, 0, 0, 10, 0);
  CAppRequest with_parent = Request(0, 0, "C:\\Shell\\shell.exe", kRequestInvisible);
  with_parent.parent_digest.fill(0);
  EXPECT_EQ(-1, ReadAppsCounter(with_parent, kNumAllowed));
  EXPECT_EQ(kDecideAsk, DecideFromCounters(&with_parent));
  // It has a rule entry, only no counters: the mark stays.
  EXPECT_EQ(kRequestInvisible, with_parent.request_flags & kRequestInvisible);

  // Without a rule entry of its digests the mark goes, as for any request.
  CAppRequest other_parent = Request(0, 0x33, "C:\\Shell\\other.exe", kRequestInvisible);
  other_parent.program_digest.fill(0);
  EXPECT_EQ(kDecideAsk, DecideFromCounters(&other_parent));
  EXPECT_EQ(0, other_parent.request_flags & kRequestInvisible);
}

// A damaged Num (0xFFFFFFFF) with a missing entry: the searches walk the
// entries that exist, find the one after the gap, and a new Cache entry
// goes behind them with Num repaired.
TEST_F(AnswerCountersTest, SearchesAreBoundedByTheEntriesThatExist) {
  AddAppsEntry(0, 1, 2, 0, 0);
  AddAppsEntry(2, 7, 8, 4, 0);
  WriteRegDword(CreateKey(kApps), "Num", 0xFFFFFFFFu);
  CAppRequest with_parent = Request(7, 8, "C:\\Shell\\shell.exe", kRequestInvisible);
  EXPECT_EQ(kDecideAllowByApps, DecideFromCounters(&with_parent));
  WriteAppsCounter(with_parent, kNumBlocked, 1);
  EXPECT_EQ(1, ReadAppsCounter(with_parent, kNumBlocked));
  CAppRequest unknown = Request(9, 9, "C:\\Shell\\shell.exe", kRequestInvisible);
  EXPECT_EQ(kDecideAsk, DecideFromCounters(&unknown));
  EXPECT_EQ(0, unknown.request_flags & kRequestInvisible);

  CAppRequest first = Request(1, 0, "", 0);
  CAppRequest third = Request(3, 0, "", 0);
  WriteCacheCounter(first, kNumAllowed, 6);
  platform::RegKey cache = CreateKey(kCache);
  platform::RegKey moved = CreateKey(kCache + "\\2");
  ASSERT_EQ(platform::kSuccess, cache.DeleteTree("0"));
  WriteRegBinary(moved, "SHA1", first.program_digest.data(), 20);
  WriteRegDword(moved, kNumAllowed, 6);
  WriteRegDword(cache, "Num", 0xFFFFFFFFu);
  EXPECT_EQ(kDecideAllowByCache, DecideFromCounters(&first));
  WriteCacheCounter(third, kNumBlocked, 3);
  EXPECT_EQ(4u, ReadRegDword(cache, "Num", 0));
  EXPECT_EQ(3, ReadCacheCounter(third, kNumBlocked));
  EXPECT_EQ(6, ReadCacheCounter(first, kNumAllowed));
}

// The Cache's index by digest follows writes that did not go through the
// counters of this process (another process, a hand edit): entries added
// behind it, and a Cache emptied and filled anew.
TEST_F(AnswerCountersTest, CacheLookupsFollowForeignWrites) {
  CAppRequest first = Request(1, 0, "", 0);
  CAppRequest second = Request(2, 0, "", 0);
  WriteCacheCounter(first, kNumAllowed, 4);
  EXPECT_EQ(0, ReadCacheCounter(second, kNumAllowed));

  platform::RegKey cache = CreateKey(kCache);
  platform::RegKey added = CreateKey(kCache + "\\1");
  WriteRegBinary(added, "SHA1", second.program_digest.data(), 20);
  WriteRegDword(added, kNumAllowed, 7);
  WriteRegDword(cache, "Num", 2);
  EXPECT_EQ(7, ReadCacheCounter(second, kNumAllowed));
  EXPECT_EQ(4, ReadCacheCounter(first, kNumAllowed));

  ASSERT_EQ(platform::kSuccess, cache.DeleteTree(""));
  platform::RegKey anew = CreateKey(kCache + "\\0");
  WriteRegBinary(anew, "SHA1", second.program_digest.data(), 20);
  WriteRegDword(anew, kNumBlocked, 9);
  WriteRegDword(cache, "Num", 1);
  EXPECT_EQ(0, ReadCacheCounter(first, kNumAllowed));
  EXPECT_EQ(9, ReadCacheCounter(second, kNumBlocked));
  EXPECT_EQ(kDecideBlockByCache, DecideFromCounters(&second));
  WriteCacheCounter(first, kNumAllowed, 3);
  EXPECT_EQ(2u, ReadRegDword(cache, "Num", 0));
  EXPECT_EQ(3, ReadCacheCounter(first, kNumAllowed));
}

}  // namespace
