// The Network section of the main window against the stand-in engines: the
// page's buttons, fnCfgAddNew "2" and the list's notifications reach the
// network-rule list, which stores each change and has the network engine
// reload; WM_NETRULES_RESOLVED shows what the host-name refresh stored; and
// a refresh pass under way during Move Up never writes the old order back.
// The editor is a fake that answers with the rule the test queued.
#include <optional>
#include <string>
#include <vector>

#include "console/main/main_ids.h"
#include "core/config/net_rules_store.h"
#include "core/wire/window_messages.h"
#include "platform/net/resolver.h"
#include "tests/console/main/main_test_fixture.h"
#include "tests/core/ip_test_util.h"
#include "tests/support/stand_in_engines.h"

namespace rlx_test {
namespace {

namespace headless = platform::ui::headless;
namespace ui = platform::ui;

using rlx_test::Ip;

// Rules told apart by their destination 10.0.0.<n>.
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

std::vector<CNetRule> Stored() {
  std::vector<CNetRule> rules;
  EXPECT_TRUE(ReadNetRules(&rules));
  return rules;
}

void Store(std::vector<CNetRule> rules) {
  ASSERT_TRUE(RewriteNetRules(rules, static_cast<int>(Stored().size())));
}

void StoreNumbered(std::initializer_list<std::uint32_t> numbers) {
  std::vector<CNetRule> rules;
  for (const std::uint32_t n : numbers) rules.push_back(Numbered(n));
  Store(rules);
}

class DlgMainNetRulesTest : public MainDialogFixture {
 protected:
  // What the editor was given.
  struct EditorRun {
    bool adding;
    ui::Window* owner;
    CNetRule rule;
  };

  void SetUp() override {
    editors_.net_rule = [this](CNetRule& rule, bool adding, ui::Window* owner) {
      runs_.push_back({adding, owner, rule});
      if (answers_.empty() || !answers_.front()) {
        if (!answers_.empty()) answers_.erase(answers_.begin());
        return false;
      }
      rule = *answers_.front();
      answers_.erase(answers_.begin());
      return true;
    };
    MainDialogFixture::SetUp();
  }

  // The main page calls window.external.`method`.
  void Page(const std::string& method, const std::vector<std::string>& args = {}) {
    std::vector<ui::PageArg> page_args;
    for (const std::string& arg : args) page_args.push_back(headless::Str(arg));
    headless::PageCallsExternal(*main_->browser().view(), method, std::move(page_args));
    ui::PumpPendingMessages();
  }
  ui::ListView& view() { return *main_->ListForView(4); }
  void Select(int row) {
    for (int i = 0; i < view().item_count(); ++i)
      view().SetItemState(i, i == row ? ui::kStateSelected : 0u, ui::kStateSelected);
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> cells;
    for (int i = 0; i < view().item_count(); ++i) cells.push_back(view().GetItemText(i, column));
    return cells;
  }
  // The destinations the rows show, by the last number of their address
  // text ("... - Destination 10.0.0.3").
  std::vector<std::uint32_t> RowNumbers() {
    std::vector<std::uint32_t> numbers;
    for (const std::string& cell : Column(4))
      numbers.push_back(static_cast<std::uint32_t>(std::stoul(cell.substr(cell.rfind('.') + 1))));
    return numbers;
  }
  // The destinations of the rules the stand-in network engine read last.
  std::vector<std::uint32_t> EngineNumbers() {
    std::vector<std::uint32_t> numbers;
    for (const auto& rule : stand_in_.engines().net().LastConfig().rules)
      numbers.push_back(rule.destination.start & 0xFF);
    return numbers;
  }
  std::uint32_t EngineReloads() { return stand_in_.engines().net().Reloads(); }

  ScopedStandInEngines stand_in_;
  // The editor's answers in order; nullopt is Cancel.
  std::vector<std::optional<CNetRule>> answers_;
  std::vector<EditorRun> runs_;
};

// Each of the Network section's buttons, as the page calls it, changes the
// store, the rows and what the engine reloads alike; the selection follows
// a moved rule. An add before the view was ever shown goes behind the
// stored rules, and the list reads the store once, when first shown.
TEST_F(DlgMainNetRulesTest, PageCallsReachTheListTheStoreAndTheEngine) {
  StoreNumbered({1, 2, 3});
  ASSERT_TRUE(Start());
  answers_ = {Numbered(4)};
  Page("fnCfgAddNew", {"2"});
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_TRUE(runs_[0].adding);
  EXPECT_EQ(runs_[0].owner, main_.get());
  EXPECT_EQ(Numbers(Stored()), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(EngineNumbers(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(view().item_count(), 0);

  main_->ChangeCtrlType("0");
  main_->ChangeCtrlType("4");
  EXPECT_TRUE(view().visible());
  EXPECT_EQ(RowNumbers(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
  main_->ChangeCtrlType("0");
  main_->ChangeCtrlType("4");
  EXPECT_EQ(view().column_count(), 7);

  struct Step {
    int select;  // -1: leave the selection as it is
    const char* method;
    std::optional<CNetRule> answer;
    std::vector<std::uint32_t> rules;
    int selected_after;
    bool adding;  // the editor ran as "add" (when it ran)
  };
  const Step steps[] = {
      {3, "fnCfgNWMoveUpRule", {}, {1, 2, 4, 3}, 2, false},
      {-1, "fnCfgNWMoveUpRule", {}, {1, 4, 2, 3}, 1, false},
      {-1, "fnCfgNWMoveDownRule", {}, {1, 2, 4, 3}, 2, false},
      {0, "fnCfgNWEditRule", Numbered(9), {9, 2, 4, 3}, 0, false},
      {-1, "fnCfgNWAddRule", Numbered(5), {9, 2, 4, 3, 5}, 0, true},
      {1, "fnCfgNWRemoveRule", {}, {9, 4, 3, 5}, -1, false},
  };
  for (const Step& step : steps) {
    if (step.select >= 0) Select(step.select);
    const std::size_t runs = runs_.size();
    if (step.answer) answers_ = {step.answer};
    Page(step.method);
    EXPECT_EQ(runs_.size(), runs + (step.answer ? 1u : 0u)) << step.method;
    if (step.answer && runs_.size() > runs) {
      EXPECT_EQ(runs_.back().adding, step.adding) << step.method;
    }
    EXPECT_EQ(Numbers(Stored()), step.rules) << step.method;
    EXPECT_EQ(RowNumbers(), step.rules) << step.method;
    EXPECT_EQ(EngineNumbers(), step.rules) << step.method;
    EXPECT_EQ(view().GetNextSelected(), step.selected_after) << step.method;
  }
  EXPECT_EQ(Column(0), (std::vector<std::string>{"1", "2", "3", "4"}));
  // The edit was given the selected rule, not the first or a new one.
  EXPECT_EQ(Numbers({runs_[1].rule}), std::vector<std::uint32_t>{1});

  // A cancelled editor and a move at the end store nothing and leave the
  // engine alone.
  const std::uint32_t reloads = EngineReloads();
  answers_ = {std::nullopt};
  Page("fnCfgNWAddRule");
  Select(0);
  Page("fnCfgNWMoveUpRule");
  EXPECT_EQ(Numbers(Stored()), (std::vector<std::uint32_t>{9, 4, 3, 5}));
  EXPECT_EQ(EngineReloads(), reloads);
}

// Double-click edits the row under the pointer, Delete deletes the
// selected rows, and the right button opens menu 206 owned by the main
// window, whose commands act on the list.
TEST_F(DlgMainNetRulesTest, ListNotificationsEditDeleteAndOpenTheContextMenu) {
  StoreNumbered({1, 2, 3});
  ASSERT_TRUE(Start());
  main_->ChangeCtrlType("4");
  answers_ = {Numbered(7)};
  // A double click's first click selects the row.
  view().UserClick(1, 0, ui::Point{5, 5}, ui::ListView::Click::kLeft);
  view().UserClick(1, 0, ui::Point{5, 5}, ui::ListView::Click::kDouble);
  ASSERT_EQ(runs_.size(), 1u);
  EXPECT_FALSE(runs_[0].adding);
  EXPECT_EQ(Numbers({runs_[0].rule}), std::vector<std::uint32_t>{2});
  EXPECT_EQ(Numbers(Stored()), (std::vector<std::uint32_t>{1, 7, 3}));

  Select(0);
  view().UserKeyDown(ui::kVkDelete);
  EXPECT_EQ(Numbers(Stored()), (std::vector<std::uint32_t>{7, 3}));
  EXPECT_EQ(RowNumbers(), (std::vector<std::uint32_t>{7, 3}));

  headless::QueueMenuChoice(CNetRuleList::ID_MOVE_DOWN);
  view().UserClick(0, 0, ui::Point{5, 5}, ui::ListView::Click::kRight);
  ASSERT_EQ(headless::ShownMenus().size(), 1u);
  const headless::ShownMenu& menu = headless::ShownMenus()[0];
  EXPECT_EQ(menu.owner, main_->hwnd());
  std::vector<std::string> texts;
  for (const auto& item : menu.items) texts.push_back(item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Edit...", "Add...", "Delete", "Move Up", "Move Down"}));
  EXPECT_EQ(Numbers(Stored()), (std::vector<std::uint32_t>{3, 7}));
  EXPECT_EQ(EngineNumbers(), (std::vector<std::uint32_t>{3, 7}));
}

// The host-name refresh posts WM_NETRULES_RESOLVED after it stored
// addresses: the shown list rereads the store; a list never shown stays
// unread.
TEST_F(DlgMainNetRulesTest, ResolvedMessageReloadsTheShownList) {
  StoreNumbered({1, 2});
  ASSERT_TRUE(Start());
  auto post_resolved = [this](std::uint32_t n) {
    std::vector<CNetRule> rules = Stored();
    rules[0].addresses.destination.start = rules[0].addresses.destination.end = Ip(10, 0, 0, n);
    Store(rules);
    ui::PostMessage(main_->hwnd(), WM_NETRULES_RESOLVED);
    ui::PumpPendingMessages();
  };
  post_resolved(5);
  EXPECT_EQ(view().item_count(), 0);
  EXPECT_TRUE(main_->net_rule_list().rules().empty());
  main_->ChangeCtrlType("4");
  post_resolved(6);
  EXPECT_EQ(RowNumbers(), (std::vector<std::uint32_t>{6, 2}));
}

// The main window runs the real network host-name refresh; its resolver is
// a fake whose lookups take fake time, so a pass can be held in a lookup.
class DlgMainNetRulesRefreshTest : public DlgMainNetRulesTest {
 protected:
  // Not a period of any of the main window's timers, so the waits of the
  // refresh's lookups are told apart.
  static constexpr std::uint32_t kLookupMs = 777;

  static CNetRule Named(const char* host) {
    CNetRule rule;
    rule.addresses.destination.type = kNetAddrRange;
    rule.addresses.destination.host_name = host;
    rule.addresses.destination.start = rule.addresses.destination.end = kUnresolvedAddress;
    return rule;
  }
  static std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    for (const CNetRule& rule : Stored()) names.push_back(rule.addresses.destination.host_name);
    return names;
  }
  // Moves the fake time on and returns once the refresh waits `then_ms`.
  void AdvanceAndAwait(std::uint64_t ms, std::uint64_t then_ms) {
    Advance(ms);
    ASSERT_TRUE(clock_.AwaitWaitOf(then_ms)) << "no wait of " << then_ms << " ms";
  }

  platform::FakeResolver resolver_;
  platform::ScopedResolver scoped_resolver_{resolver_};
};

// Move Up while a pass resolves the rules in their old order: the pass
// writes nothing of that order, and the refresh, woken by the move,
// resolves the rules at once in their new order; the list shows them.
TEST_F(DlgMainNetRulesRefreshTest, APassUnderWayDuringMoveUpNeverWritesTheOldOrderBack) {
  resolver_.SetAnswer("a.example", {Ip(10, 0, 0, 1)}, kLookupMs);
  resolver_.SetAnswer("b.example", {Ip(10, 0, 0, 2)}, kLookupMs);
  Store({Named("a.example"), Named("b.example")});
  ASSERT_TRUE(Start());
  ASSERT_TRUE(clock_.AwaitWaitOf(kNetRefreshFirstWaitMs));
  main_->ChangeCtrlType("4");
  // A pass starts on the old order and waits in its first lookup.
  WakeNetRuleAddressRefresh();
  ASSERT_TRUE(clock_.AwaitWaitOf(kLookupMs));

  Select(1);
  Page("fnCfgNWMoveUpRule");
  const std::vector<std::string> moved = {"b.example", "a.example"};
  ASSERT_EQ(StoredNames(), moved);

  // The old pass's second lookup, then the woken pass's two.
  ASSERT_NO_FATAL_FAILURE(AdvanceAndAwait(kLookupMs, kLookupMs));
  EXPECT_EQ(StoredNames(), moved);
  ASSERT_NO_FATAL_FAILURE(AdvanceAndAwait(kLookupMs, kLookupMs));
  EXPECT_EQ(StoredNames(), moved);
  ASSERT_NO_FATAL_FAILURE(AdvanceAndAwait(kLookupMs, kLookupMs));
  EXPECT_EQ(StoredNames(), moved);
  ASSERT_NO_FATAL_FAILURE(AdvanceAndAwait(kLookupMs, kHostNameRefreshIntervalMs));
  const std::vector<CNetRule> stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(StoredNames(), moved);
  EXPECT_EQ(stored[0].addresses.destination.start, Ip(10, 0, 0, 2));
  EXPECT_EQ(stored[1].addresses.destination.start, Ip(10, 0, 0, 1));
  EXPECT_EQ(resolver_.asked(),
            (std::vector<std::string>{"a.example", "b.example", "b.example", "a.example"}));

  // WM_NETRULES_RESOLVED reaches the list.
  ASSERT_TRUE(ui::RunLoopForTest([&] { return RowNumbers() == std::vector<std::uint32_t>{2, 1}; }, 20000));
  EXPECT_EQ(Column(4)[0], "Source: 0.0.0.0 - Destination [b.example] - 10.0.0.2 - 10.0.0.2");
}

}  // namespace
}  // namespace rlx_test
