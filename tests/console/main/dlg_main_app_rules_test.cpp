// The main window's Applications section against the stand-in engines:
// the page's buttons and fnCfgAddNew "1", the list's double click, Delete
// key and context menu, WM_RULES_CHANGED and the menu's "Add Application
// Setting..." reach the application-rule list, whose changes reach the
// store and the application engine.
#include <string>
#include <vector>

#include "console/main/main_ids.h"
#include "console/main/main_menus.h"
#include "core/config/app_rules_store.h"
#include "core/wire/window_messages.h"
#include "tests/console/main/main_test_fixture.h"
#include "tests/support/stand_in_engines.h"

namespace rlx_test {
namespace {

namespace headless = platform::ui::headless;
namespace ui = platform::ui;

CAppRule RuleOf(const std::string& program) {
  CAppRule rule;
  rule.filename = program;
  return rule;
}

class DlgMainAppRulesTest : public MainDialogFixture {
 protected:
  DlgMainAppRulesTest() {
    // Each editor run gives its record the program new<n>.exe, n counting
    // the runs.
    editors_.app_rule = [this](CAppRule& rule, bool adding) {
      opened_.push_back(adding ? "add " + rule.filename : "edit " + rule.filename);
      rule.filename = NextProgram();
      return true;
    };
    editors_.app_settings = [this](CAppRule& record) {
      opened_.push_back(main_->ListForView(2)->visible() ? "settings over the list" : "settings");
      record.filename = NextProgram();
      return true;
    };
  }
  std::string NextProgram() const { return "C:\\Apps\\new" + std::to_string(opened_.size()) + ".exe"; }

  static std::vector<std::string> Programs() {
    std::vector<CAppRule> rules;
    int keys = 0;
    EXPECT_TRUE(ReadAppRules(&rules, &keys));
    std::vector<std::string> programs;
    for (const CAppRule& rule : rules) programs.push_back(rule.filename);
    return programs;
  }
  static void Store(const std::vector<std::string>& programs) {
    std::vector<CAppRule> rules;
    for (const std::string& program : programs) rules.push_back(RuleOf(program));
    ASSERT_TRUE(AppendAppRules(rules));
  }
  // Waits (bounded by dispatches) until the application engine has been
  // told that the rules changed, and forgets what it received.
  bool EngineToldRulesChanged() {
    const bool told = ui::RunLoopForTest(
        [&] { return stand_in_.engines().Execute("commands").find("settings lists=1") != std::string::npos; },
        20000);
    stand_in_.engines().Execute("clear");
    return told;
  }
  void Page(const std::string& method, std::vector<ui::PageArg> args = {}) {
    headless::PageCallsExternal(*main_->browser().view(), method, std::move(args));
    ui::PumpPendingMessages();
  }
  ui::ListView& rows() { return *main_->ListForView(2); }
  std::vector<std::string> FileNames() {
    std::vector<std::string> names;
    for (int i = 0; i < rows().item_count(); ++i) names.push_back(rows().GetItemText(i, 0));
    return names;
  }
  void Select(int row) {
    rows().SetItemState(-1, 0, ui::kStateSelected);
    rows().SetItemState(row, ui::kStateSelected, ui::kStateSelected);
  }

  ScopedStandInEngines stand_in_;
  std::vector<std::string> opened_;
};

// fnCfgAddNew "1" can come before the section was ever shown: the new rule
// goes behind the stored ones and the engine hears of it.
TEST_F(DlgMainAppRulesTest, AddNewBeforeTheSectionWasShownKeepsTheStoredRules) {
  Store({"C:\\Apps\\a.exe", "C:\\Apps\\b.exe"});
  ASSERT_TRUE(Start());
  Page("fnCfgAddNew", {headless::Str("1")});
  EXPECT_EQ(opened_, (std::vector<std::string>{"add "}));
  EXPECT_EQ(Programs(), (std::vector<std::string>{"C:\\Apps\\a.exe", "C:\\Apps\\b.exe", "C:\\Apps\\new1.exe"}));
  EXPECT_TRUE(EngineToldRulesChanged());
  EXPECT_FALSE(main_->app_rule_list().initialised());

  main_->ChangeCtrlType("0");
  main_->ChangeCtrlType("2");
  EXPECT_TRUE(rows().visible());
  EXPECT_EQ(VisibleLists(), 1);
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"a.exe", "b.exe", "new1.exe"}));
}

TEST_F(DlgMainAppRulesTest, PageButtonsAndListEventsReachTheList) {
  Store({"C:\\Apps\\a.exe", "C:\\Apps\\b.exe", "C:\\Apps\\c.exe"});
  ASSERT_TRUE(Start());
  main_->ChangeCtrlType("2");
  ASSERT_EQ(rows().item_count(), 3);

  Select(0);
  Page("fnCfgAppEditRule");
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"b.exe", "c.exe", "new1.exe"}));
  // A double click's first press selects the row.
  rows().UserClick(1, 0, ui::Point{5, 5}, ui::ListView::Click::kLeft);
  rows().UserClick(1, 0, ui::Point{5, 5}, ui::ListView::Click::kDouble);
  Page("fnCfgAppAddRule");
  EXPECT_EQ(opened_, (std::vector<std::string>{"edit C:\\Apps\\a.exe", "edit C:\\Apps\\c.exe", "add "}));
  EXPECT_EQ(Programs(), (std::vector<std::string>{"C:\\Apps\\new1.exe", "C:\\Apps\\b.exe", "C:\\Apps\\new2.exe",
                                                  "C:\\Apps\\new3.exe"}));
  EXPECT_TRUE(EngineToldRulesChanged());

  Select(3);  // new3.exe
  Page("fnCfgAppRemoveRule");
  Select(0);  // b.exe
  rows().UserKeyDown(ui::kVkDelete);
  EXPECT_EQ(Programs(), (std::vector<std::string>{"C:\\Apps\\new1.exe", "C:\\Apps\\new2.exe"}));

  headless::QueueMenuChoice(CAppRuleList::ID_ADD);
  rows().UserClick(0, 0, ui::Point{5, 5}, ui::ListView::Click::kRight);
  EXPECT_EQ(Programs(), (std::vector<std::string>{"C:\\Apps\\new1.exe", "C:\\Apps\\new2.exe",
                                                  "C:\\Apps\\new4.exe"}));

  // A rule stored elsewhere shows at WM_RULES_CHANGED.
  Store({"C:\\Apps\\prompted.exe"});
  ui::PostMessage(main_->hwnd(), WM_RULES_CHANGED);
  ui::PumpPendingMessages();
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"new1.exe", "new2.exe", "new4.exe", "prompted.exe"}));
}

// Menu 101's Rules heading: the command shows the section, then adds a
// record through the settings dialog.
TEST_F(DlgMainAppRulesTest, AddApplicationSettingFromTheMenuShowsTheSectionFirst) {
  std::vector<std::string> rules_menu;
  for (const auto& heading : MainMenuTemplate().items) {
    if (heading.text == "&Rules") {
      for (const auto& item : heading.popup) rules_menu.push_back(item.text);
    }
  }
  EXPECT_EQ(rules_menu, (std::vector<std::string>{"Add Application Setting..."}));

  Store({"C:\\Apps\\a.exe"});
  ASSERT_TRUE(Start());
  main_->ChangeCtrlType("1");
  ui::PostMessage(main_->hwnd(), ui::kWmCommand, ui::MakeWParam(ID_ADD_APP_SETTING, 0));
  ui::PumpPendingMessages();
  EXPECT_EQ(CallsOf("RLX_fnShowView"), (std::vector<std::vector<std::string>>{{"apprules"}}));
  EXPECT_EQ(opened_, (std::vector<std::string>{"settings over the list"}));
  EXPECT_EQ(VisibleLists(), 1);
  EXPECT_EQ(Programs(), (std::vector<std::string>{"C:\\Apps\\a.exe", "C:\\Apps\\new1.exe"}));
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"a.exe", "new1.exe"}));
  EXPECT_EQ(rows().GetItemText(1, 4), "Trusted");
  EXPECT_TRUE(EngineToldRulesChanged());
}

}  // namespace
}  // namespace rlx_test
