// The stores' one edit (ModifyAppRules, ModifyZones, ModifyNetRules): the
// change runs under the store's lock and becomes one commit, announced
// once after the lock is given up with the store's own notices; a change
// that declines or throws, or a store another process holds past the
// lock's bound, writes and announces nothing and leaves the lock free.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/config/app_rules_store.h"
#include "core/config/net_rules_store.h"
#include "core/config/zones.h"
#include "platform/base/clock.h"
#include "platform/fs/prefix.h"
#include "platform/registry/reg_key.h"
#include "platform/sync/lock_wait.h"
#include "tests/support/deadline_clock.h"
#include "tests/support/foreign_lock.h"
#include "tests/support/temp_prefix.h"

namespace {

// True while a thread other than the caller's cannot take `lock`.
bool HeldElsewhere(platform::NamedCriticalSection& lock) {
  bool taken = false;
  std::thread other([&] {
    taken = lock.TryEnter();
    if (taken) lock.Leave();
  });
  other.join();
  return !taken;
}

std::uint64_t Commits() {
  std::uint64_t count = 0;
  EXPECT_EQ(platform::kSuccess, platform::RegistryChangeCount(platform::RegRoot::kLocalMachine, &count));
  return count;
}

// One store: its lock, its edit adding one entry when `change` says so,
// the entries stored, and what its edit announces.
struct StoreCase {
  const char* store;
  platform::NamedCriticalSection* lock;
  const char* lock_name;
  std::function<bool(const std::function<bool()>& change, const ConfigNotify& notify)> add_one;
  std::function<std::size_t()> stored;
  std::vector<std::string> announced;
};

std::vector<StoreCase> Stores() {
  return {
      {"application rules", &AppRulesLock, "AppRulesLock",
       [](const std::function<bool()>& change, const ConfigNotify& notify) {
         return ModifyAppRules(
             [&](std::vector<CAppRule>& rules) {
               if (!change()) return false;
               CAppRule& rule = rules.emplace_back();
               rule.filename = "C:\\App\\app" + std::to_string(rules.size()) + ".exe";
               return true;
             },
             notify);
       },
       [] {
         std::vector<CAppRule> rules;
         int keys = 0;
         EXPECT_TRUE(ReadAppRules(&rules, &keys));
         return rules.size();
       },
       {"settings 1", "app rules"}},
      {"zones", &ZonesLock, "ZonesLock",
       [](const std::function<bool()>& change, const ConfigNotify& notify) {
         return ModifyZones(
             [&](std::vector<CZone>& zones) {
               if (!change()) return false;
               zones.push_back(CZone{"Zone " + std::to_string(zones.size()), 1, 2});
               return true;
             },
             notify);
       },
       [] {
         std::vector<CZone> zones;
         ReadZones(&zones);
         return zones.size();
       },
       {"settings 1"}},
      {"network rules", &NetRulesLock, "NetRulesLock",
       [](const std::function<bool()>& change, const ConfigNotify& notify) {
         return ModifyNetRules(
             [&](std::vector<CNetRule>& rules) {
               if (!change()) return false;
               rules.emplace_back().protocol = kNetProtoIp;
               return true;
             },
             notify);
       },
       [] {
         std::vector<CNetRule> rules;
         EXPECT_TRUE(ReadNetRules(&rules));
         return rules.size();
       },
       {"net"}},
  };
}

class StoreEditTest : public ::testing::Test {
 protected:
  // Records each notice from now on, and whether the store's lock was
  // still held then.
  ConfigNotify Recording(platform::NamedCriticalSection& lock) {
    announced_.clear();
    announced_under_lock_ = false;
    auto record = [this, &lock](std::string what) {
      announced_.push_back(std::move(what));
      if (HeldElsewhere(lock)) announced_under_lock_ = true;
    };
    ConfigNotify notify;
    notify.settings_changed = [record](std::int32_t kind) { record("settings " + std::to_string(kind)); };
    notify.net_config_changed = [record] { record("net"); };
    notify.app_rules_changed = [record] { record("app rules"); };
    return notify;
  }

  rlx_test::ScopedTempPrefix prefix_;
  std::vector<std::string> announced_;
  bool announced_under_lock_ = false;
};

TEST_F(StoreEditTest, TheChangeRunsUnderTheLockAndIsOneCommitAnnouncedOnceAfterIt) {
  for (const StoreCase& c : Stores()) {
    SCOPED_TRACE(c.store);
    // The first edit creates the store's key; the one watched finds it.
    ASSERT_TRUE(c.add_one([] { return true; }, {}));
    const std::uint64_t commits = Commits();
    bool changed_under_lock = false;
    EXPECT_TRUE(c.add_one(
        [&] {
          changed_under_lock = HeldElsewhere(*c.lock);
          return true;
        },
        Recording(*c.lock)));
    EXPECT_TRUE(changed_under_lock);
    EXPECT_EQ(commits + 1, Commits());
    EXPECT_EQ(2u, c.stored());
    EXPECT_EQ(c.announced, announced_);
    EXPECT_FALSE(announced_under_lock_);
  }
}

TEST_F(StoreEditTest, AChangeThatDeclinesOrThrowsWritesAndAnnouncesNothing) {
  for (const StoreCase& c : Stores()) {
    SCOPED_TRACE(c.store);
    ASSERT_TRUE(c.add_one([] { return true; }, {}));
    const std::uint64_t commits = Commits();
    const ConfigNotify notify = Recording(*c.lock);
    EXPECT_FALSE(c.add_one([] { return false; }, notify));
    EXPECT_THROW(c.add_one([]() -> bool { throw std::runtime_error("change failed"); }, notify),
                 std::runtime_error);
    EXPECT_EQ(commits, Commits());
    EXPECT_EQ(1u, c.stored());
    EXPECT_TRUE(announced_.empty());
    EXPECT_FALSE(HeldElsewhere(*c.lock));
  }
}

// Another process keeps the store's lock past the bound: the edit is not
// written over that process's change, and what did not happen is not
// announced.
TEST_F(StoreEditTest, AStoreHeldUpElsewhereIsNeitherWrittenNorAnnounced) {
  rlx_test::DeadlineClock clock;
  platform::ScopedClock scoped_clock(clock);
  for (const StoreCase& c : Stores()) {
    SCOPED_TRACE(c.store);
    ASSERT_TRUE(c.add_one([] { return true; }, {}));
    const std::uint64_t commits = Commits();
    {
      rlx_test::ForeignLock holder(
          platform::PrefixPath(platform::PrefixFolder::kRun) / (std::string("lock.") + c.lock_name), F_WRLCK, 0, 0);
      ASSERT_TRUE(holder.held()) << holder.error();
      rlx_test::WaitEnder ender(clock, platform::kOtherProcessLockWaitMs);
      EXPECT_FALSE(c.add_one([] { return true; }, Recording(*c.lock)));
      EXPECT_EQ(1, ender.ended());
    }
    EXPECT_EQ(commits, Commits());
    EXPECT_EQ(1u, c.stored());
    EXPECT_TRUE(announced_.empty());
  }
}

// The install's zone append keeps the stored zones as they are, a zone of
// the same name included, and counts the new one in Num.
TEST_F(StoreEditTest, AnAppendedZoneGoesBehindTheStoredOnesWithoutARewrite) {
  std::vector<CZone> zones = {{"Office", 0x0A000000, 0x0AFFFFFF}};
  ASSERT_TRUE(WriteZones(zones, 0));
  ASSERT_TRUE(AppendZone(CZone{"Office", 0xC0A80100, 0xC0A801FF}));
  ASSERT_TRUE(ReadZones(&zones));
  ASSERT_EQ(2u, zones.size());
  EXPECT_EQ("Office", zones[0].name);
  EXPECT_EQ(0x0A000000u, zones[0].start);
  EXPECT_EQ("Office", zones[1].name);
  EXPECT_EQ(0xC0A80100u, zones[1].start);
  EXPECT_EQ(0xC0A801FFu, zones[1].end);
}

}  // namespace
