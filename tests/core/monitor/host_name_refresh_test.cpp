// The host-name refresh threads against the stores of a temporary prefix,
// with a fake resolver and a fake clock: ranges from answers, write-backs
// only of real changes and never over a change stored meanwhile, the
// Settings sheet and the network rule list's cancel, and the stop.
#include "core/monitor/host_name_refresh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/net_rules_store.h"
#include "core/wire/window_messages.h"
#include "platform/net/resolver.h"
#include "platform/registry/reg_key.h"
#include "tests/core/ip_test_util.h"
#include "tests/core/wire/main_window_recorder.h"
#include "tests/support/deadline_clock.h"
#include "tests/support/ui_fixture.h"

namespace {

using rlx_test::Ip;

constexpr std::uint32_t kLookupMs = 1000;

CAddrSpec HostAddress(const char* name) {
  CAddrSpec address;
  address.kind = kAddrHostName;
  address.host_name = name;
  address.start = address.end = kUnresolvedAddress;
  return address;
}

// A bounded readiness poll: true once `ready` holds, false after 20 s.
template <typename Ready>
bool Eventually(Ready ready) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

// The scheduler state ('R', 'S', 'D', ...) of this process's thread named
// `name`, or 0 when there is none.
char ThreadState(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string comm_name;
    std::getline(comm, comm_name);
    if (comm_name != name) continue;
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() ? line[paren + 2] : 0;
  }
  return 0;
}

class HostNameRefreshTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SettingsSheetOpen = false;
  }
  void TearDown() override {
    StopHostNameRefresh();
    SettingsSheetOpen = false;
    UiTest::TearDown();
  }

  void Start() {
    ConfigNotify notify;
    notify.settings_changed = [this](std::int32_t kind) {
      std::lock_guard guard(lock_);
      notified_.push_back(kind);
    };
    ASSERT_EQ(kHostNameRefreshStarted, StartHostNameRefresh(notify));
  }
  std::vector<std::int32_t> Notified() {
    std::lock_guard guard(lock_);
    return notified_;
  }

  static void StoreAppRule(const char* host, std::uint16_t port = 80) {
    std::vector<CAppRule> rules(1);
    rules[0].filename = "C:\\App\\app.exe";
    rules[0].address = HostAddress(host);
    rules[0].ports.first = rules[0].ports.last = port;
    ASSERT_TRUE(WriteAppRules(rules, 0));
  }
  static CAppRule StoredAppRule() {
    std::vector<CAppRule> rules;
    int keys = 0;
    EXPECT_TRUE(ReadAppRules(&rules, &keys));
    EXPECT_EQ(1u, rules.size());
    return rules.empty() ? CAppRule() : rules[0];
  }
  static void StoreAddrList(std::vector<CAddrSpec> list) {
    int keys = 0;
    std::vector<CAddrSpec> old;
    LoadAddrList(&old, &keys);
    ASSERT_TRUE(SaveAddrList(list, keys));
  }
  static std::vector<CAddrSpec> StoredAddrList() {
    std::vector<CAddrSpec> list;
    int keys = 0;
    EXPECT_TRUE(LoadAddrList(&list, &keys));
    return list;
  }
  static void StoreNetRule(const char* destination_host, std::int32_t action = kNetActionAllow) {
    std::vector<CNetRule> rules(1);
    rules[0].action = action;
    rules[0].addresses.destination.type = kNetAddrRange;
    rules[0].addresses.destination.host_name = destination_host;
    rules[0].addresses.destination.start = rules[0].addresses.destination.end = kUnresolvedAddress;
    std::vector<CNetRule> old;
    ASSERT_TRUE(ReadNetRules(&old));
    ASSERT_TRUE(RewriteNetRules(rules, static_cast<int>(old.size())));
  }
  static CNetRule StoredNetRule() {
    std::vector<CNetRule> rules;
    EXPECT_TRUE(ReadNetRules(&rules));
    EXPECT_EQ(1u, rules.size());
    return rules.empty() ? CNetRule() : rules[0];
  }
  static std::uint64_t Commits() {
    std::uint64_t count = 0;
    EXPECT_EQ(platform::kSuccess, platform::RegistryChangeCount(platform::RegRoot::kLocalMachine, &count));
    return count;
  }

  // Moves the fake time by `ms` and returns once a thread waits `then_ms`
  // from the new time.
  void AdvanceAndAwait(std::uint64_t ms, std::uint64_t then_ms) {
    waits_.Advance(ms);
    ASSERT_TRUE(waits_.AwaitWaitOf(then_ms)) << "after " << ms << " ms, no wait of " << then_ms << " ms";
  }

  rlx_test::DeadlineClock waits_;
  platform::ScopedClock scoped_waits_{waits_};
  platform::FakeResolver resolver_;
  platform::ScopedResolver scoped_resolver_{resolver_};
  rlx_test::MainWindowRecorder window_;
  std::mutex lock_;
  std::vector<std::int32_t> notified_;
};

// Without the threads, as the editors call them. The widest range of these
// cases, 10.0.0.1 to 203.0.113.9, is the one answer of far-apart addresses.
TEST_F(HostNameRefreshTest, ResolvingGivesTheLowestToTheHighestAddress) {
  resolver_.SetAnswer("two.example", {Ip(10, 0, 0, 5), Ip(10, 0, 0, 2)});
  resolver_.SetAnswer("far.example", {Ip(203, 0, 113, 9), Ip(10, 0, 0, 1)});
  resolver_.SetAnswer("zero.example", {Ip(10, 0, 0, 5), 0});
  resolver_.SetFailure("down.example", platform::kErrorTimeout);
  const struct {
    const char* host;
    bool changed;
    std::uint32_t start;
    std::uint32_t end;
  } app_cases[] = {
      {"two.example", true, Ip(10, 0, 0, 2), Ip(10, 0, 0, 5)},
      {"far.example", true, Ip(10, 0, 0, 1), Ip(203, 0, 113, 9)},
      {"down.example", false, kUnresolvedAddress, kUnresolvedAddress},
      {"", false, kUnresolvedAddress, kUnresolvedAddress},
  };
  for (const auto& c : app_cases) {
    CAddrSpec address = HostAddress(c.host);
    EXPECT_EQ(c.changed, ResolveAppAddress(address)) << c.host;
    EXPECT_EQ(c.start, address.start) << c.host;
    EXPECT_EQ(c.end, address.end) << c.host;
    EXPECT_FALSE(ResolveAppAddress(address)) << c.host << ": the same answer again";
  }
  // A network side keeps its range for an answer holding 0.0.0.0.
  const struct {
    const char* host;
    bool changed;
    std::uint32_t start;
    std::uint32_t end;
  } net_cases[] = {
      {"two.example", true, Ip(10, 0, 0, 2), Ip(10, 0, 0, 5)},
      {"zero.example", false, 7, 7},
      {"down.example", false, 7, 7},
  };
  for (const auto& c : net_cases) {
    CNetAddrSpec side;
    side.host_name = c.host;
    side.start = side.end = 7;
    EXPECT_EQ(c.changed, ResolveNetRuleAddress(side)) << c.host;
    EXPECT_EQ(c.start, side.start) << c.host;
    EXPECT_EQ(c.end, side.end) << c.host;
    EXPECT_EQ(c.host, GetNetRuleAddressName(side));
  }
}

TEST_F(HostNameRefreshTest, PassesStoreNewRangesOnceAndTheSameAnswerWritesNothing) {
  resolver_.SetAnswer("two.example", {Ip(10, 0, 0, 5), Ip(10, 0, 0, 2)});
  StoreAppRule("two.example");
  StoreAddrList({HostAddress("two.example")});
  StoreNetRule("two.example");
  Start();
  ASSERT_TRUE(waits_.AwaitWaitOf(kAppRefreshFirstWaitMs));
  ASSERT_TRUE(waits_.AwaitWaitOf(kNetRefreshFirstWaitMs));

  AdvanceAndAwait(kAppRefreshFirstWaitMs, kHostNameRefreshIntervalMs);
  EXPECT_EQ(Ip(10, 0, 0, 2), StoredAppRule().address.start);
  EXPECT_EQ(Ip(10, 0, 0, 5), StoredAppRule().address.end);
  EXPECT_EQ(Ip(10, 0, 0, 2), StoredAddrList().at(0).start);
  EXPECT_EQ(Ip(10, 0, 0, 5), StoredAddrList().at(0).end);
  EXPECT_EQ(std::vector<std::int32_t>{1}, Notified());  // one notice for both stores

  AdvanceAndAwait(kNetRefreshFirstWaitMs - kAppRefreshFirstWaitMs, kHostNameRefreshIntervalMs);
  EXPECT_EQ(Ip(10, 0, 0, 2), StoredNetRule().addresses.destination.start);
  EXPECT_EQ(Ip(10, 0, 0, 5), StoredNetRule().addresses.destination.end);
  EXPECT_EQ(1, window_.Count(WM_NETRULES_RESOLVED));

  // The same answers again: nothing is written or announced.
  const std::uint64_t commits = Commits();
  waits_.Advance(1);
  WakeAppAddressRefresh();
  ASSERT_TRUE(waits_.AwaitWaitOf(kHostNameRefreshIntervalMs));
  waits_.Advance(1);
  WakeNetRuleAddressRefresh();
  ASSERT_TRUE(waits_.AwaitWaitOf(kHostNameRefreshIntervalMs));
  EXPECT_EQ(commits, Commits());
  EXPECT_EQ(std::vector<std::int32_t>{1}, Notified());
  EXPECT_EQ(1, window_.Count(WM_NETRULES_RESOLVED));
  // Rule, list entry and network rule in the first passes and again.
  EXPECT_EQ(6u, resolver_.asked().size());
}

TEST_F(HostNameRefreshTest, SettingsSheetOpenedDuringAPassDropsItAndRetries) {
  resolver_.SetAnswer("slow.example", {Ip(10, 0, 0, 9)}, kLookupMs);
  StoreAppRule("slow.example");
  Start();
  ASSERT_TRUE(waits_.AwaitWaitOf(kAppRefreshFirstWaitMs));
  WakeAppAddressRefresh();
  ASSERT_TRUE(waits_.AwaitWaitOf(kLookupMs));
  ++SettingsEditCount;
  SettingsSheetOpen = true;

  AdvanceAndAwait(kLookupMs, kDroppedPassRetryMs);
  EXPECT_EQ(kUnresolvedAddress, StoredAppRule().address.start);
  AdvanceAndAwait(kDroppedPassRetryMs, kSettingsOpenLookAgainMs);
  AdvanceAndAwait(kSettingsOpenLookAgainMs, kSettingsOpenRetryMs);  // still open: 30 s
  EXPECT_EQ(kUnresolvedAddress, StoredAppRule().address.start);
  EXPECT_TRUE(Notified().empty());

  ++SettingsEditCount;
  SettingsSheetOpen = false;
  AdvanceAndAwait(kSettingsOpenRetryMs, kLookupMs);
  AdvanceAndAwait(kLookupMs, kHostNameRefreshIntervalMs);
  EXPECT_EQ(Ip(10, 0, 0, 9), StoredAppRule().address.start);
  EXPECT_EQ(std::vector<std::int32_t>{1}, Notified());
}

// Changes stored by someone else while a lookup runs (another process, the
// rule list) are kept; the pass is dropped and repeated on the new lists.
TEST_F(HostNameRefreshTest, AnEditStoredDuringAPassIsNeverOverwritten) {
  resolver_.SetAnswer("slow.example", {Ip(10, 0, 0, 9)}, kLookupMs);
  StoreAppRule("slow.example", 80);
  StoreAddrList({HostAddress("slow.example"), HostAddress("other.example")});
  Start();
  ASSERT_TRUE(waits_.AwaitWaitOf(kAppRefreshFirstWaitMs));
  WakeAppAddressRefresh();
  ASSERT_TRUE(waits_.AwaitWaitOf(kLookupMs));
  StoreAppRule("slow.example", 8080);  // during the rules' lookup
  waits_.Advance(kLookupMs);
  ASSERT_TRUE(waits_.AwaitWaitOf(kLookupMs));  // the address list's lookup
  StoreAddrList({HostAddress("slow.example"), HostAddress("edited.example")});
  AdvanceAndAwait(kLookupMs, kDroppedPassRetryMs);
  EXPECT_EQ(8080, StoredAppRule().ports.first);
  EXPECT_EQ(kUnresolvedAddress, StoredAppRule().address.start);
  EXPECT_EQ("edited.example", StoredAddrList().at(1).host_name);
  EXPECT_TRUE(Notified().empty());

  // The repeated pass resolves on top of the edits.
  AdvanceAndAwait(kDroppedPassRetryMs, kLookupMs);
  AdvanceAndAwait(kLookupMs, kLookupMs);
  AdvanceAndAwait(kLookupMs, kHostNameRefreshIntervalMs);
  EXPECT_EQ(8080, StoredAppRule().ports.first);
  EXPECT_EQ(Ip(10, 0, 0, 9), StoredAppRule().address.start);
  EXPECT_EQ("edited.example", StoredAddrList().at(1).host_name);
  EXPECT_EQ(Ip(10, 0, 0, 9), StoredAddrList().at(0).start);
  EXPECT_EQ(std::vector<std::int32_t>{1}, Notified());
}

TEST_F(HostNameRefreshTest, ANetworkRuleStoredDuringAPassIsNeverOverwritten) {
  resolver_.SetAnswer("slow.example", {Ip(10, 0, 0, 9)}, kLookupMs);
  StoreNetRule("slow.example", kNetActionAllow);
  Start();
  ASSERT_TRUE(waits_.AwaitWaitOf(kNetRefreshFirstWaitMs));
  WakeNetRuleAddressRefresh();
  ASSERT_TRUE(waits_.AwaitWaitOf(kLookupMs));
  // Stored without the cancel event, as another process would.
  StoreNetRule("slow.example", kNetActionDeny);
  AdvanceAndAwait(kLookupMs, kDroppedPassRetryMs);
  EXPECT_EQ(kNetActionDeny, StoredNetRule().action);
  EXPECT_EQ(kUnresolvedAddress, StoredNetRule().addresses.destination.start);
  EXPECT_EQ(0, window_.Count(WM_NETRULES_RESOLVED));

  AdvanceAndAwait(kDroppedPassRetryMs, kLookupMs);
  AdvanceAndAwait(kLookupMs, kHostNameRefreshIntervalMs);
  EXPECT_EQ(kNetActionDeny, StoredNetRule().action);
  EXPECT_EQ(Ip(10, 0, 0, 9), StoredNetRule().addresses.destination.start);
  EXPECT_EQ(1, window_.Count(WM_NETRULES_RESOLVED));
}

// The list signals the cancel event before its editor runs, stores the
// edited rule and wakes the thread, which then resolves the new name.
TEST_F(HostNameRefreshTest, ACancelledNetworkPassWritesNothingAndTheWakeResolvesTheEditedRule) {
  resolver_.SetAnswer("old.example", {Ip(10, 0, 0, 1), Ip(10, 0, 0, 3)}, kLookupMs);
  resolver_.SetAnswer("new.example", {Ip(10, 0, 0, 7)});
  StoreNetRule("old.example");
  Start();
  ASSERT_TRUE(waits_.AwaitWaitOf(kNetRefreshFirstWaitMs));
  WakeNetRuleAddressRefresh();
  ASSERT_TRUE(waits_.AwaitWaitOf(kLookupMs));
  CancelNetRuleAddressRefresh();
  const std::uint64_t commits = Commits();
  AdvanceAndAwait(kLookupMs, kHostNameRefreshIntervalMs);
  EXPECT_EQ(commits, Commits());
  EXPECT_EQ(0, window_.Count(WM_NETRULES_RESOLVED));

  CNetRule edited = StoredNetRule();
  edited.addresses.destination.host_name = "new.example";
  ASSERT_TRUE(WriteNetRule(edited, false, 0));
  waits_.Advance(1);
  WakeNetRuleAddressRefresh();
  ASSERT_TRUE(waits_.AwaitWaitOf(kHostNameRefreshIntervalMs));
  EXPECT_EQ(Ip(10, 0, 0, 7), StoredNetRule().addresses.destination.start);
  EXPECT_EQ(Ip(10, 0, 0, 7), StoredNetRule().addresses.destination.end);
  EXPECT_EQ(1, window_.Count(WM_NETRULES_RESOLVED));
}

// The rule list signals the cancel event while the thread, its lookups
// done, waits for the store's lock to write: the write is dropped, because
// the thread looks at the event again once it holds the lock.
TEST_F(HostNameRefreshTest, ACancelWhileTheWriteWaitsForTheStoreLockDropsTheWrite) {
  resolver_.SetAnswer("slow.example", {Ip(10, 0, 0, 9)}, kLookupMs);
  StoreNetRule("slow.example");
  Start();
  ASSERT_TRUE(waits_.AwaitWaitOf(kNetRefreshFirstWaitMs));
  WakeNetRuleAddressRefresh();
  ASSERT_TRUE(waits_.AwaitWaitOf(kLookupMs));
  {
    std::lock_guard hold(NetRulesLock);
    waits_.Advance(kLookupMs);
    // Lookup over and the thread asleep: it waits for the lock.
    ASSERT_TRUE(
        Eventually([&] { return resolver_.in_progress() == 0 && ThreadState("rlx-netnames") == 'S'; }));
    CancelNetRuleAddressRefresh();
  }
  ASSERT_TRUE(waits_.AwaitWaitOf(kHostNameRefreshIntervalMs));
  EXPECT_EQ(kUnresolvedAddress, StoredNetRule().addresses.destination.start);
  EXPECT_EQ(0, window_.Count(WM_NETRULES_RESOLVED));
}

TEST_F(HostNameRefreshTest, StopEndsBothThreadsWhileTheirLookupsBlock) {
  // Before the start and after the stop the entry points do nothing.
  WakeAppAddressRefresh();
  CancelNetRuleAddressRefresh();
  WakeNetRuleAddressRefresh();
  resolver_.SetAnswer("hangs.example", {Ip(10, 0, 0, 9)}, platform::kInfinite);
  StoreAppRule("hangs.example");
  StoreNetRule("hangs.example");
  Start();
  WakeAppAddressRefresh();
  WakeNetRuleAddressRefresh();
  ASSERT_TRUE(Eventually([&] { return resolver_.in_progress() == 2; }));
  const std::uint64_t commits = Commits();
  StopHostNameRefresh();
  EXPECT_EQ(0, resolver_.in_progress());
  EXPECT_EQ(commits, Commits());
  EXPECT_TRUE(Notified().empty());
  EXPECT_EQ(0, window_.Count(WM_NETRULES_RESOLVED));
  StopHostNameRefresh();
  WakeAppAddressRefresh();
  CancelNetRuleAddressRefresh();
  WakeNetRuleAddressRefresh();
  // A new start after the stop runs again.
  Start();
  ASSERT_TRUE(waits_.AwaitWaitOf(kAppRefreshFirstWaitMs));
}

}  // namespace
