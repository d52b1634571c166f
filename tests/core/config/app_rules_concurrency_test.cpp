// Threads sharing the application-rule store: read-modify-write under
// AppRulesLock loses no change, and a reader never sees a half-written list.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/config/app_rules_store.h"
#include "tests/support/temp_prefix.h"

namespace {

// A rule for a single port: first and last are the same.
CAppRule Rule(const std::string& program, std::uint16_t port) {
  CAppRule rule;
  rule.filename = program;
  rule.ports.first = rule.ports.last = port;
  return rule;
}

TEST(AppRulesConcurrencyTest, TwoThreadsAddingRulesLoseNone) {
  rlx_test::ScopedTempPrefix prefix;
  constexpr int kPerThread = 25;
  auto add_rules = [](const std::string& tag) {
    for (int i = 0; i < kPerThread; ++i) {
      // The lock covers the read and the write together. If it were released in between, both
      // threads could read the same n rules, each store n + 1, and the second write would erase
      // the first one's rule.
      std::lock_guard guard(AppRulesLock);
      std::vector<CAppRule> rules;
      int keys = 0;
      ASSERT_TRUE(ReadAppRules(&rules, &keys));
      rules.push_back(Rule("C:\\" + tag + std::to_string(i) + ".exe", 80));
      // The key count from the read goes back into the write, so both must come from the same
      // locked stretch.
      ASSERT_TRUE(WriteAppRules(rules, keys));
    }
  };
  std::thread first(add_rules, "first");
  std::thread second(add_rules, "second");
  first.join();
  second.join();

  std::vector<CAppRule> rules;
  int keys = 0;
  ASSERT_TRUE(ReadAppRules(&rules, &keys));
  std::set<std::string> programs;
  for (const CAppRule& rule : rules) programs.insert(rule.filename);
  // Two threads with 25 rules each make 50. The list size shows a lost rule; the set of names
  // shows one that was stored twice in place of another.
  EXPECT_EQ(rules.size(), 2u * kPerThread);
  EXPECT_EQ(programs.size(), 2u * kPerThread);
}

TEST(AppRulesConcurrencyTest, ReadersSeeTheOldListOrTheNewOne) {
  rlx_test::ScopedTempPrefix prefix;
  // Two lists of different programs and lengths, written in turn.
  auto make = [](const std::string& program, int count) {
    std::vector<CAppRule> rules;
    // Each rule gets its own port. Rules of one program with equal ports would be dropped as
    // duplicates when written, and the list would no longer have the expected length.
    for (int i = 0; i < count; ++i) rules.push_back(Rule(program, static_cast<std::uint16_t>(i + 1)));
    return rules;
  };
  const std::vector<CAppRule> small = make("C:\\small.exe", 10);
  const std::vector<CAppRule> large = make("C:\\large.exe", 40);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; round < 30; ++round) {
      std::lock_guard guard(AppRulesLock);
      std::vector<CAppRule> rules;
      int keys = 0;
      // Read only for the key count that the write needs; the rules themselves are replaced.
      ReadAppRules(&rules, &keys);
      // A copy, so that nothing the write does to its argument reaches the two lists the reader
      // compares with.
      std::vector<CAppRule> next = round % 2 == 0 ? large : small;
      WriteAppRules(next, keys);
    }
    done = true;
  });
  int reads = 0;
  // Reads at least once, even if the writer has finished before the loop begins.
  while (!done || reads == 0) {
    std::vector<CAppRule> rules;
    int keys = 0;
    ASSERT_TRUE(ReadAppRules(&rules, &keys));
    ++reads;
    if (rules.empty()) continue;  // before the first write
    // The first rule tells which list this should be. A mixture would then differ in length, 10
    // against 40, or in a later rule.
    const std::vector<CAppRule>& expected = rules.front().filename == "C:\\small.exe" ? small : large;
    ASSERT_EQ(rules.size(), expected.size());
    for (std::size_t i = 0; i < rules.size(); ++i) ASSERT_TRUE(rules[i].IsEqual(expected[i])) << i;
  }
  writer.join();
}

}  // namespace
