/*
 * Tests how stored application rules are applied to engine events. A notice run against the rules
 * ends with its process known, its request pending, or the request dropped, and a parent-info
 * event writes the real parent into rules that accept any parent. Rule and Notice build inputs
 * that agree by default, so a case changes just the part it is about. Matching puts its results in
 * the global PendingRequests and KnownProcesses, so both must be empty before an outcome is read
 * from them.
 */
#include "core/engine/request_matching.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/config/app_rules_store.h"
#include "core/engine/engine_queues.h"
#include "core/engine/parent_info.h"
#include "core/util/registry_values.h"
#include "core/wire/window_messages.h"
#include "tests/core/wire/main_window_recorder.h"
#include "tests/core/wire/scripted_processes.h"
#include "tests/support/ui_fixture.h"

namespace {

constexpr char kApp[] = "C:\\App\\app.exe";
constexpr char kShell[] = "C:\\Shell\\shell.exe";

CAppRule Rule(std::uint8_t type, std::string parent, std::uint16_t first_port, std::uint16_t last_port,
              std::uint8_t mask = kTcpOutgoing, std::uint8_t digest = 1) {
  CAppRule rule;
  rule.type = type;
  rule.filename = kApp;
  rule.sha1.fill(digest);
  rule.parent_filename = std::move(parent);
  // A parent of "-" stands for any parent, so there is no file whose digest could be stored. For a
  // real parent the 2 equals Notice's default parent_digest, which makes the two match.
  if (!rule.parent_filename.starts_with('-')) rule.sha1_parent.fill(2);
  rule.ports.first = first_port;
  rule.ports.last = last_port;
  rule.protocol.mask = mask;
  rule.address.SetRange(0x0A000000, 0x0AFFFFFF);
  return rule;
}

std::unique_ptr<CAppRequest> Notice(std::uint16_t port, std::uint32_t remote, std::uint16_t flags,
                                    std::string parent = kShell, std::uint8_t digest = 1,
                                    std::uint8_t parent_digest = 2) {
  auto request = std::make_unique<CAppRequest>(
      EngineEvent::Request(EngineEventType::ApprovedNotice, kProtoTcpOut, port, 400, 7, remote, 1, 2, flags));
  request->program_path = kApp;
  request->program_digest.fill(digest);
  request->parent_path = std::move(parent);
  request->parent_digest.fill(parent_digest);
  return request;
}

class RequestMatchingTest : public rlx_test::UiTest {
 protected:
  void TearDown() override {
    // Both lists are globals that outlive the fixture, so entries left here would be counted by
    // the next test.
    PendingRequests.Clear();
    KnownProcesses.Clear();
    UiTest::TearDown();
  }

  // Where a notice ends: "known", "pending <flags>" or "freed".
  std::string Outcome(std::unique_ptr<CAppRequest> request, bool found, const std::vector<CAppRule>& rules) {
    // Several cases run within one test, so what the previous case left must go first, or its
    // result would be read as this one's.
    PendingRequests.Clear();
    KnownProcesses.Clear();
    MatchRequestAgainst(std::move(request), found, rules);
    if (!KnownProcesses.Empty()) return "known";
    const std::vector<CAppRequest> pending = PendingRequests.Snapshot();
    // The flags are read after matching, so they show what matching added to those the notice came
    // with.
    if (!pending.empty()) return "pending " + std::to_string(pending[0].request_flags);
    return "freed";
  }

  rlx_test::MainWindowRecorder window_;
};

// In the pending outcomes, 24 is the plain result for a notice that no rule covers. A notice that
// carried kRequestAddressGiven keeps that bit, giving 25. A changed program digest adds 4 (28),
// and a changed parent digest adds 512 (536).
TEST_F(RequestMatchingTest, FirstCoveringRuleDecides) {
  const std::vector<CAppRule> list = {Rule(kRuleList, kShell, 80, 80), Rule(kRuleList, kShell, 443, 443)};
  const std::vector<CAppRule> any_parent = {Rule(kRuleList, "-", 1, 65535)};
  // Port 1 and incoming UDP do not fit the outgoing TCP notice on port 8080, so "known" shows that
  // a trusted rule ignores ports, protocol and address.
  const std::vector<CAppRule> trusted = {Rule(kRuleTrusted, kShell, 1, 1, kUdpIncoming)};
  // The second rule would match the notice completely. The outcome 28 shows that the search ends
  // at the first rule covering the path and port, even when its digest (9 against 1) differs.
  const std::vector<CAppRule> changed_first = {Rule(kRuleList, kShell, 443, 443, kTcpOutgoing, 9),
                                               Rule(kRuleList, kShell, 443, 443)};
  struct Case {
    const char* name;
    const std::vector<CAppRule>* rules;
    std::unique_ptr<CAppRequest> request;
    bool found;
    std::string outcome;
  };
  Case cases[] = {
      {"a later rule covers the port", &list, Notice(443, 0x0A000001, 0), false, "known"},
      {"already known process", &list, Notice(443, 0x0A000001, 0), true, "freed"},
      {"no rule covers the port", &list, Notice(25, 0x0A000001, 0), false, "pending 24"},
      {"address outside, not given", &list, Notice(443, 0x0B000001, 0), false, "known"},
      {"address outside, given", &list, Notice(443, 0x0B000001, kRequestAddressGiven), false, "pending 25"},
      {"parent \"-\" takes any parent", &any_parent, Notice(22, 1, 0, "C:\\Other.exe", 1, 7), false, "known"},
      {"trusted covers everything", &trusted, Notice(8080, 0x0B000001, kRequestAddressGiven), false, "known"},
      {"program changed", &list, Notice(80, 0x0A000001, 0, kShell, 5), false, "pending 28"},
      {"parent changed", &list, Notice(80, 0x0A000001, 0, kShell, 1, 6), false, "pending 536"},
      {"changed first rule decides", &changed_first, Notice(443, 0x0A000001, 0), false, "pending 28"},
      {"other parent", &list, Notice(443, 0x0A000001, 0, "C:\\Other.exe"), false, "pending 24"},
      {"path compared with case", &list,
       [] {
         auto n = Notice(443, 0x0A000001, 0);
         // Notice has no parameter for the program path, so the lambda changes it afterwards.
         n->program_path = "C:\\APP\\app.exe";
         return n;
       }(),
       false, "pending 24"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The request is moved out of the case, which is why the array is not const and each case can
    // run just once.
    EXPECT_EQ(c.outcome, Outcome(std::move(c.request), c.found, *c.rules));
  }
  // Seven of the twelve cases end as pending, and each of those posts one message. Known and freed
  // notices post none.
  EXPECT_EQ(7, window_.Count(WM_ENGINE_REQUEST));
}

TEST_F(RequestMatchingTest, NoticeIsMatchedAgainstTheStore) {
  std::vector<CAppRule> rules = {Rule(kRuleList, kShell, 80, 80)};
  ASSERT_TRUE(WriteAppRules(rules, 0));
  MatchRequestToRules(Notice(80, 0x0A000001, 0), false);
  // Port 81 is one past the stored range 80 to 80, so this notice goes to the pending queue while
  // the one before becomes known.
  MatchRequestToRules(Notice(81, 0x0A000001, 0), false);
  EXPECT_EQ(1u, KnownProcesses.Size());
  const std::vector<CAppRequest> pending = PendingRequests.Snapshot();
  ASSERT_EQ(1u, pending.size());
  // queued_time holds whole seconds: a tick of 12,345 ms would be stored as 12.
  EXPECT_EQ(clock_.TickMs() / 1000, pending[0].queued_time);
}

TEST_F(RequestMatchingTest, SnapshotEqualsAFreshReadAfterEveryCommit) {
  std::vector<CAppRule> rules = {Rule(kRuleList, kShell, 80, 80)};
  ASSERT_TRUE(WriteAppRules(rules, 0));
  CAppRulesSnapshot snapshot;
  // A span does not own the rules it shows, so it is fetched again after each write instead of
  // being reused.
  std::span<const CAppRule> seen;
  ASSERT_TRUE(snapshot.Get(&seen));
  ASSERT_EQ(1u, seen.size());

  std::vector<CAppRule> two = {Rule(kRuleList, kShell, 80, 80), Rule(kRuleList, kShell, 443, 443)};
  // The second argument equals the number of rules stored before the write: 0 for the first, 1
  // here and 2 in the thread.
  ASSERT_TRUE(WriteAppRules(two, 1));
  ASSERT_TRUE(snapshot.Get(&seen));
  EXPECT_EQ(2u, seen.size());

  // A rewrite from another thread (or process) is never announced here.
  std::thread writer([] {
    std::vector<CAppRule> one = {Rule(kRuleList, kShell, 25, 25)};
    ASSERT_TRUE(WriteAppRules(one, 2));
  });
  // The join makes sure the write has finished before the snapshot is asked again.
  writer.join();
  ASSERT_TRUE(snapshot.Get(&seen));
  ASSERT_EQ(1u, seen.size());
  // The earlier lists both began with port 80, so 25 proves that the contents were read again and
  // not merely the count.
  EXPECT_EQ(25u, seen[0].ports.first);
}

class ParentInfoTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    std::vector<CAppRule> rules = {Rule(kRuleList, "-", 80, 80), Rule(kRuleList, "-", 443, 443),
                                   Rule(kRuleList, kShell, 25, 25)};
    // Rule fills in kApp, so the third rule is moved to another program here. It also has a parent
    // already, and must come through unchanged.
    rules[2].filename = "C:\\App\\other.exe";
    ASSERT_TRUE(WriteAppRules(rules, 0));
    // An answer counter in the first entry: a rewrite would drop it.
    platform::RegKey entry;
    ASSERT_EQ(platform::kSuccess, platform::RegKey::Open(platform::RegRoot::kLocalMachine,
                                                         std::string(kProductKey) + "\\AppCtrl\\Apps\\0",
                                                         platform::kKeyAllAccess, &entry));
    WriteRegDword(entry, "NumAllowed", 5);
  }

  std::vector<CAppRule> Stored() {
    std::vector<CAppRule> rules;
    int count = 0;
    // EXPECT is used because ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    EXPECT_TRUE(ReadAppRules(&rules, &count));
    return rules;
  }
  std::uint32_t CounterOfFirstEntry() {
    platform::RegKey entry;
    platform::RegKey::Open(platform::RegRoot::kLocalMachine, std::string(kProductKey) + "\\AppCtrl\\Apps\\0",
                           platform::kKeyRead, &entry);
    // The default 0 differs from the 5 written in SetUp, so a lost counter shows up as 0.
    return ReadRegDword(entry, "NumAllowed", 0);
  }

  rlx_test::ScriptedProcesses agent_;
  std::vector<std::int32_t> announced_;
  std::function<void(std::int32_t)> announce_ = [this](std::int32_t kind) { announced_.push_back(kind); };
};

TEST_F(ParentInfoTest, RulesWithAnyParentOfTheProgramGetTheParent) {
  // The path differs from kApp in case and the rules are still found, whereas matching a notice
  // compares the case too.
  agent_.Add(400, 7, rlx_test::Program("c:\\app\\APP.EXE", "C:\\Launcher\\launch.exe", 1));
  GiveRulesTheirParent(EngineEvent::ParentInfo(400, 7), &agent_, announce_);
  const std::vector<CAppRule> rules = Stored();
  ASSERT_EQ(3u, rules.size());
  int given = 0;
  for (const CAppRule& rule : rules) {
    // The rule for other.exe keeps kShell and is skipped, leaving the two rules for kApp to be
    // counted.
    if (rule.parent_filename != "C:\\Launcher\\launch.exe") continue;
    ++given;
    EXPECT_EQ(kApp, rule.filename);
    Sha1Digest expected{};
    expected.fill(2);
    EXPECT_EQ(expected, rule.sha1_parent);
  }
  EXPECT_EQ(2, given);
  // Two rules changed, but the list is announced once, with kind 1.
  EXPECT_EQ((std::vector<std::int32_t>{1}), announced_);
}

// An empty parent would make the store drop the program's rules; an
// unchanged list is not rewritten, which would clear the answer counters.
TEST_F(ParentInfoTest, NothingIsWrittenWithoutAParentOrAChange) {
  agent_.Add(401, 7, rlx_test::Program(kApp, ""));
  agent_.Add(402, 7, rlx_test::Program("C:\\Nobody\\x.exe", kShell));
  // Each id has its own reason to change nothing: 401 has an empty parent, 402 runs a program that
  // no rule names, and 403 was never added to the agent.
  for (std::uint32_t pid : {401u, 402u, 403u}) {
    SCOPED_TRACE(pid);
    GiveRulesTheirParent(EngineEvent::ParentInfo(pid, 7), &agent_, announce_);
    EXPECT_EQ(3u, Stored().size());
    EXPECT_EQ(5u, CounterOfFirstEntry());
  }
  EXPECT_TRUE(announced_.empty());
}

}  // namespace
