// The store locks across processes: two processes of several threads doing
// read-modify-writes of every list store (through the stores' own edits
// where they have one) and of an answer counter, each under the store's
// lock, lose none of each other's updates.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/net_rules_store.h"
#include "core/config/zones.h"
#include "core/engine/answer_counters.h"
#include "tests/support/temp_prefix.h"

namespace {

// Forks writer processes whose threads call AddToEveryStore with a tag unique to process, thread
// and round, then has the parent read every store back and compare the totals. An update lost
// between one writer's read and its write shows up as a total that is too low. CountedRequest
// builds an identical request in every process, so all of them raise one and the same counter.
CAppRequest CountedRequest() {
  CAppRequest request(EngineEvent::Request(EngineEventType::AppConnectRequest, kProtoTcpOut, 80, 10, 1,
                                           0x0A000001, 1, 2, 0));
  request.program_path = "C:\\counted.exe";
  request.program_digest.fill(0x5A);
  return request;
}

// One read-modify-write per store, adding something named by `tag`; false
// when a store call failed.
bool AddToEveryStore(const std::string& tag) {
  CAppRule app_rule;
  app_rule.filename = "C:\\" + tag + ".exe";
  if (!AppendAppRules(std::span(&app_rule, 1))) return false;
  {
    // The guard must span both the read and the write. The new rule's index is the count just
    // read, so two writers that read the same count would write to the same index and one rule
    // would be lost.
    std::lock_guard guard(NetRulesLock);
    std::vector<CNetRule> rules;
    if (!ReadNetRules(&rules)) return false;
    CNetRule rule;
    rule.protocol = kNetProtoIp;
    if (!WriteNetRule(rule, true, static_cast<int>(rules.size()))) return false;
  }
  {
    std::lock_guard guard(AddrListLock);
    std::vector<CAddrSpec> list;
    int keys = 0;
    LoadAddrList(&list, &keys);
    CAddrSpec address;
    address.kind = kAddrHostName;
    address.host_name = tag;
    list.push_back(address);
    if (!SaveAddrList(list, keys)) return false;
  }
  const bool zone_added = ModifyZones([&tag](std::vector<CZone>& zones) {
    zones.push_back(CZone{tag, 1, 2});
    return true;
  });
  if (!zone_added) return false;
  AddOneToCacheCounter(CountedRequest(), kNumAllowed);
  return true;
}

TEST(StoreLocksProcessTest, TwoWriterProcessesLoseNoUpdate) {
  rlx_test::ScopedTempPrefix prefix;
  constexpr int kWriters = 2;
  constexpr int kThreads = 3;
  constexpr int kRounds = 10;
  // The pipe carries no data. A child's read blocks while a write end is open anywhere and returns
  // 0 once the last one is closed.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Without this the child would hold a write end itself, and its read below would never
      // return.
      close(gate[1]);
      char go = 0;
      if (read(gate[0], &go, 1) != 0) _exit(3);  // all start when the gate closes
      std::atomic<bool> failed{false};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          for (int round = 0; round < kRounds; ++round) {
            const std::string tag = "w" + std::to_string(w) + "t" + std::to_string(t) + "r" + std::to_string(round);
            if (!AddToEveryStore(tag)) failed = true;
          }
        });
      }
      for (std::thread& thread : threads) thread.join();
      // _exit runs no destructors, so the child's copy of prefix is not torn down while the other
      // processes still use it. Status 2 means a store call failed, 3 that the gate did not open
      // as expected.
      _exit(failed ? 2 : 0);
    }
    writers.push_back(child);
  }
  close(gate[0]);
  // Closing the parent's write end lets the children go. It has to come after the last fork and
  // before waitpid, which would otherwise wait for children that are still blocked.
  close(gate[1]);
  for (pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // 2 writers * 3 threads * 10 rounds = 60 updates expected in each store.
  constexpr std::size_t kUpdates = kWriters * kThreads * kRounds;
  std::vector<CAppRule> rules;
  int keys = 0;
  ASSERT_TRUE(ReadAppRules(&rules, &keys));
  EXPECT_EQ(rules.size(), kUpdates);
  std::vector<CNetRule> net_rules;
  ASSERT_TRUE(ReadNetRules(&net_rules));
  EXPECT_EQ(net_rules.size(), kUpdates);
  for (const CNetRule& rule : net_rules) EXPECT_EQ(rule.protocol, kNetProtoIp);  // no hole
  std::vector<CAddrSpec> addresses;
  ASSERT_TRUE(LoadAddrList(&addresses, &keys));
  EXPECT_EQ(addresses.size(), kUpdates);
  std::vector<CZone> zones;
  ASSERT_TRUE(ReadZones(&zones));
  EXPECT_EQ(zones.size(), kUpdates);
  EXPECT_EQ(ReadCacheCounter(CountedRequest(), kNumAllowed), static_cast<int>(kUpdates));
}

}  // namespace
