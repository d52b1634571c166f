// The network-rule list: its rows, add, edit, delete and moves with what
// the store, the stand-in network engine and the host-name refresh see.
#include "core/config/net_rules_store.h"
#include "tests/editors/netrules/net_rule_fixture.h"

namespace rlx_test {
namespace {

// Rules told apart by their destination's start address 10.0.0.<n>.
CNetRule Numbered(std::uint32_t n) {
  CNetRule rule;
  rule.addresses.destination.start = rule.addresses.destination.end = Ip(10, 0, 0, n);
  return rule;
}

std::vector<std::uint32_t> Numbers(const std::vector<CNetRule>& rules) {
  std::vector<std::uint32_t> numbers;
  for (const CNetRule& rule : rules) numbers.push_back(rule.addresses.destination.start & 0xFF);
  return numbers;
}

class NetRuleListTest : public NetRulesTest {
 protected:
  // `count` numbered rules stored, the list shown.
  void ShowRules(std::uint32_t count) {
    std::vector<CNetRule> rules;
    for (std::uint32_t n = 1; n <= count; ++n) rules.push_back(Numbered(n));
    Store(rules);
    ASSERT_TRUE(list().Init());
  }
  void Select(int row) {
    for (int i = 0; i < view().item_count(); ++i)
      view().SetItemState(i, i == row ? platform::ui::kStateSelected : 0u, platform::ui::kStateSelected);
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> cells;
    for (int i = 0; i < view().item_count(); ++i) cells.push_back(view().GetItemText(i, column));
    return cells;
  }
  // The destinations of the rules the stand-in network engine read last.
  std::vector<std::uint32_t> EngineNumbers() {
    std::vector<std::uint32_t> numbers;
    for (const auto& rule : stand_in_.engines().net().LastConfig().rules)
      numbers.push_back(rule.destination.start & 0xFF);
    return numbers;
  }
  std::vector<std::string> SignalNames() {
    std::vector<std::string> names;
    for (const auto& [name, commits] : signals_) names.push_back(name);
    return names;
  }
};

TEST_F(NetRuleListTest, RowsShowEachRulesTexts) {
  std::vector<CNetRule> rules(3);
  rules[0].action = kNetActionAllow | kNetActionAlert;  // 5
  rules[0].protocol = kNetProtoTcp;
  rules[0].ports.destination = {{}, 0, 80, 0, kNetPortSingle, "0"};
  rules[1].protocol = kNetProtoIcmp;
  rules[1].direction = kNetDirIn;
  rules[2].protocol = kNetProtoIp;
  rules[2].ip_proto = 47;
  rules[2].action = kNetActionDeny;
  rules[2].addresses.source.negation = 1;
  Store(rules);
  ASSERT_TRUE(list().Init());
  ASSERT_EQ(view().column_count(), 7);
  std::vector<std::string> titles;
  for (int c = 0; c < 7; ++c) titles.push_back(view().column(c).title);
  EXPECT_EQ(titles, (std::vector<std::string>{"S.No.", "Action", "Direction", "Protocol", "Address(es)",
                                              "Service(s)", "Generate Alert"}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Allow", "Allow", "Deny"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"IN/OUT", "IN", "IN/OUT"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"TCP", "ICMP", "IP"}));
  EXPECT_EQ(Column(4)[2], "Excluding - Source: 0.0.0.0 - Destination 0.0.0.0");
  EXPECT_EQ(Column(5), (std::vector<std::string>{"Source: 0-0 - Destination: 80 ", "", "47"}));
  EXPECT_EQ(Column(6), (std::vector<std::string>{"YES", "NO", "NO"}));
}

// Moves at the ends change nothing; a move swaps in one commit, between
// the refresh's cancel and its wake, and the selection follows the rule.
TEST_F(NetRuleListTest, MovesSwapInOneCommitBetweenCancelAndWake) {
  ShowRules(3);
  const std::uint64_t start = Commits();
  Select(0);
  EXPECT_FALSE(list().MoveUp());
  Select(2);
  EXPECT_FALSE(list().MoveDown());
  Select(-1);
  EXPECT_FALSE(list().MoveUp());
  EXPECT_EQ(Commits(), start);
  EXPECT_EQ(engine_reloads_, 0);
  EXPECT_TRUE(signals_.empty());

  Select(2);
  EXPECT_TRUE(list().MoveUp());
  EXPECT_EQ(Commits(), start + 1);
  EXPECT_EQ((std::vector<std::pair<std::string, std::uint64_t>>{{"cancel", start}, {"wake", start + 1}}), signals_);
  EXPECT_EQ(view().GetNextSelected(), 1);
  EXPECT_EQ(view().GetNextSelected(1), -1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(4)[1], "Source: 0.0.0.0 - Destination 10.0.0.3");
  EXPECT_EQ(Numbers(Stored()), (std::vector<std::uint32_t>{1, 3, 2}));
  EXPECT_EQ(engine_reloads_, 1);
  EXPECT_EQ(EngineNumbers(), (std::vector<std::uint32_t>{1, 3, 2}));

  EXPECT_TRUE(list().MoveUp());
  EXPECT_TRUE(list().MoveDown());
  EXPECT_TRUE(list().MoveDown());
  EXPECT_EQ(view().GetNextSelected(), 2);
  EXPECT_EQ(Numbers(Stored()), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(EngineNumbers(), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(engine_reloads_, 4);
}

TEST_F(NetRuleListTest, DeletingRuleTwoOfFiveRenumbersAndRewritesFour) {
  ShowRules(5);
  Select(1);
  list().OnKeyDown(platform::ui::kVkDelete);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Numbers(list().rules()), (std::vector<std::uint32_t>{1, 3, 4, 5}));
  EXPECT_EQ(Numbers(Stored()), (std::vector<std::uint32_t>{1, 3, 4, 5}));
  EXPECT_EQ(EngineNumbers(), (std::vector<std::uint32_t>{1, 3, 4, 5}));
  EXPECT_EQ(SignalNames(), (std::vector<std::string>{"cancel", "wake"}));

  // Several selected rows go at once.
  view().SetItemState(0, platform::ui::kStateSelected, platform::ui::kStateSelected);
  view().SetItemState(3, platform::ui::kStateSelected, platform::ui::kStateSelected);
  EXPECT_TRUE(list().DeleteSelected());
  EXPECT_EQ(Numbers(Stored()), (std::vector<std::uint32_t>{3, 4}));
}

// Without a selection Edit and Delete only cancel the pass under way: no
// write, no wake (a pass resumes when something is stored).
TEST_F(NetRuleListTest, EditAndDeleteWithoutSelectionOnlyCancel) {
  ShowRules(2);
  Select(-1);
  const std::uint64_t start = Commits();
  EXPECT_FALSE(list().DeleteSelected());
  EXPECT_FALSE(list().EditSelected());
  EXPECT_EQ(Commits(), start);
  EXPECT_EQ(SignalNames(), (std::vector<std::string>{"cancel", "cancel"}));
  EXPECT_EQ(engine_reloads_, 0);
}

// Add runs the editor from the last added rule, appends behind the stored
// rules and tells the engine; a cancelled editor stores nothing.
TEST_F(NetRuleListTest, AddStartsFromTheLastAddedRuleAndAppends) {
  ShowRules(2);
  OnceBound(editor(), [&] {
    Page(editor(), "fnCfgNWRuleApplyOK", {"1|0|3|Custom...|0|0|0|47|0|0|0|0|1"});
  });
  ASSERT_TRUE(list().AddRule());
  std::vector<std::string> second_start;
  OnceBound(editor(), [&] {
    second_start = LastCall(editor(), "RLX_fnSetInitialValues");
    Page(editor(), "fnCfgNWRuleApplyCancel");
  });
  EXPECT_FALSE(list().AddRule());
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(Numbers(stored), (std::vector<std::uint32_t>{1, 2, 0}));
  EXPECT_EQ(stored[2].protocol, kNetProtoIp);
  EXPECT_EQ(stored[2].ip_proto, 47);
  EXPECT_EQ(stored[2].action, kNetActionDeny | kNetActionAlert);
  ASSERT_EQ(second_start.size(), 18u);
  EXPECT_EQ(second_start[0], "1");
  EXPECT_EQ(second_start[3], "3");  // the second new rule starts as the first
  EXPECT_EQ(second_start[8], "47");
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(Column(3)[2], "IP");
  EXPECT_EQ(EngineNumbers(), (std::vector<std::uint32_t>{1, 2, 0}));
  EXPECT_EQ(engine_reloads_, 1);
  EXPECT_EQ(SignalNames(), (std::vector<std::string>{"cancel", "wake", "cancel"}));
}

// fnCfgAddNew "2" can come before the Network view was ever shown: the
// list has not read the store, and the new rule must not land on rule 0.
TEST_F(NetRuleListTest, AddBeforeTheListWasShownAppendsBehindTheStoredRules) {
  Store({Numbered(1), Numbered(2)});
  OnceBound(editor(), [&] { Page(editor(), "fnCfgNWRuleApplyOK", {"0|1|1|Custom...|0|0|0|0|0|0|0|0|0"}); });
  ASSERT_TRUE(list().AddRule());
  const auto stored = Stored();
  EXPECT_EQ(Numbers(stored), (std::vector<std::uint32_t>{1, 2, 0}));
  EXPECT_EQ(stored[2].protocol, kNetProtoUdp);
  EXPECT_EQ(view().item_count(), 0);  // rows come with Init
  ASSERT_TRUE(list().Init());
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(NetRuleListTest, EditStoresTheRuleInItsPlaceAndTheContextMenuRunsCommands) {
  ShowRules(3);
  Select(1);
  headless::QueueMenuChoice(CNetRuleList::ID_EDIT);
  OnceBound(editor(), [&] {
    Page(editor(), "fnCfgNWRuleApplyOK", {"1|1|4|Icmp Echo(Ping)|0|8|1|0|0|0|0|0|0"});
  });
  list().OnContextMenu(host_.hwnd(), platform::ui::Point{10, 10});
  ASSERT_EQ(headless::ShownMenus().size(), 1u);
  for (const auto& item : headless::ShownMenus()[0].items) EXPECT_TRUE(item.enabled) << item.text;
  const auto stored = Stored();
  EXPECT_EQ(Numbers(stored), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(stored[1].protocol, kNetProtoIcmp);
  EXPECT_EQ(stored[1].icmp_type, 8);
  EXPECT_EQ(Column(3)[1], "ICMP");
  EXPECT_EQ(Column(5)[1], "");
  EXPECT_EQ(stand_in_.engines().net().LastConfig().rules.at(1).icmp_type, 8u);

  // Without a selection only Add is offered.
  Select(-1);
  list().OnContextMenu(host_.hwnd(), platform::ui::Point{10, 10});
  ASSERT_EQ(headless::ShownMenus().size(), 2u);
  std::vector<std::string> enabled;
  for (const auto& item : headless::ShownMenus()[1].items) {
    if (item.enabled) enabled.push_back(item.text);
  }
  EXPECT_EQ(enabled, (std::vector<std::string>{"Add..."}));
}

// A rule the host-name refresh resolved (WM_NETRULES_RESOLVED) shows after
// Reload; before Init, Reload reads nothing.
TEST_F(NetRuleListTest, ReloadShowsWhatTheStoreHoldsNow) {
  list().Reload();
  EXPECT_TRUE(list().rules().empty());
  ShowRules(2);
  auto rules = Stored();
  rules[0].addresses.source.host_name = "db.example";
  rules[0].addresses.source.start = rules[0].addresses.source.end = Ip(10, 0, 0, 9);
  ASSERT_TRUE(WriteNetRule(rules[0], false, 0));
  list().Reload();
  EXPECT_EQ(Column(4)[0], "Source: [db.example] - 10.0.0.9 - 10.0.0.9 - Destination 10.0.0.1");
}

}  // namespace
}  // namespace rlx_test
