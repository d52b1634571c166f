// The application-rule list on the headless toolkit over the rule store of
// a temporary prefix, with recording editors: its rows and icons, add,
// edit (by the record's kind) and delete, and that every change is applied
// to the store as it is when the editor closes, not to the rows it opened
// from.
#include "console/controls/app_rule_list.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "console/framework/dialog.h"
#include "core/config/app_rules_store.h"
#include "platform/registry/reg_key.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/headless/headless.h"
#include "resources/console_resources.h"
#include "tests/support/ui_fixture.h"

namespace rlx_test {
namespace {

namespace ui = platform::ui;
namespace headless = platform::ui::headless;

// The template gives this id to its list view and SubclassDlgItem looks the control up by it, so
// both must use the same constant.
constexpr int kAppRuleListId = 1242;
// The fake clock's starting time in whole minutes, the unit of till_time. Tests build end times as
// an offset from it, so they hold only while the clock has not been advanced.
constexpr std::int64_t kNowMinutes = platform::FakeClock::kDefaultUnixTimeMs / 60000;

// The digest of a path: its length in the first byte.
void LengthDigests(const std::string& program, const std::string& parent, Sha1Digest* program_digest,
                   Sha1Digest* parent_digest) {
  *program_digest = {};
  *parent_digest = {};
  (*program_digest)[0] = static_cast<std::uint8_t>(program.size());
  // A parent of "-" means that there is none; its digest stays all zero rather than becoming the
  // length 1 of the dash itself.
  if (parent != "-") (*parent_digest)[0] = static_cast<std::uint8_t>(parent.size());
}

CAppRule RuleOf(const std::string& program, std::uint16_t port = 80) {
  CAppRule rule;
  rule.filename = program;
  rule.ports.first = rule.ports.last = port;
  return rule;
}

// Makes a record of one of the settings kinds. Ports and response are left at their defaults,
// because the columns of such a record show no address, service or protocol.
CAppRule SettingOf(const std::string& program, std::uint8_t type) {
  CAppRule record;
  record.type = type;
  record.filename = program;
  return record;
}

// A dialog with the list as a member, so the list object exists before the window does and is
// attached to its control only in OnInitDialog. Tests reach the list through the public member.
class AppRulesHost : public CDialog {
 public:
  AppRulesHost(AppRuleEditor rule_editor, AppSettingsEditor settings_editor, CProgramImages::IconIndex icons,
               std::function<void()> notify, std::function<void()> wake)
      : CDialog(Template()),
        list(std::move(rule_editor), std::move(settings_editor), std::move(icons), NoticeOf(notify, wake)) {}
  // The list's announcements: settings_changed(1) counted by `notify`,
  // app_rules_changed by `wake`.
  static ConfigNotify NoticeOf(std::function<void()> notify, std::function<void()> wake) {
    // Members that are not set here stay as ConfigNotify makes them.
    ConfigNotify notice;
    // Without this test an empty `notify` would be wrapped in a lambda that is itself callable,
    // and calling it would throw. `wake` needs no such test, since it is moved over as it is and
    // an empty one stays empty.
    if (notify) {
      notice.settings_changed = [notify](std::int32_t kind) {
        EXPECT_EQ(1, kind);
        notify();
      };
    }
    notice.app_rules_changed = std::move(wake);
    return notice;
  }
  // A single list view covering the whole 400 by 200 dialog, created under the id that
  // OnInitDialog looks for.
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.cx = 400;
    t.cy = 200;
    t.controls = {{ui::ControlKind::kListView, kAppRuleListId, "", 0, 0, 400, 200, 0}};
    return t;
  }
  CAppRuleList list;

 protected:
  // The base class runs first, then the list takes over the control that the template created.
  // Before this has run the list has no view, so view() in the fixture must not be used.
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    list.SubclassDlgItem(kAppRuleListId, this);
    return TRUE;
  }
};

// Runs the list in a real host dialog. The editors are functions that a test replaces at will, and
// results are checked in three places: the store through Stored(), the rows through Column(), and
// the announcements through the two counters.
class AppRuleListTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    platform::res::InstallResources(ConsoleResourceBundle());
    // With this provider a digest can be foretold from the length of a path, and no program file
    // has to exist. It is installed before the host so that it covers all that the list does.
    SetFileDigestProvider(&LengthDigests);
    ASSERT_TRUE(host_.Create(nullptr));
  }
  // Undoes SetUp in reverse: the window goes while its resources are still installed. The digest
  // provider and the resources are set through free functions, not held by the fixture, so they
  // have to be put back here or the next test would inherit them.
  void TearDown() override {
    host_.DestroyWindow();
    SetFileDigestProvider(nullptr);
    platform::res::InstallResources({});
    UiTest::TearDown();
  }

  // Reads the store anew on each call, so a check sees what was written and not what the list
  // believes. The order is that of the store, which differs from the sorted order of the rows.
  static std::vector<CAppRule> Stored() {
    std::vector<CAppRule> rules;
    int keys = 0;
    EXPECT_TRUE(ReadAppRules(&rules, &keys));
    return rules;
  }
  // Replaces all stored rules. The read beforehand is there only for `keys`, the count that
  // WriteAppRules takes along with the new records; the old rules are dropped. The list is not
  // told, so a test with filled rows must call Fill itself.
  static void Store(std::vector<CAppRule> rules) {
    std::vector<CAppRule> old;
    int keys = 0;
    ReadAppRules(&old, &keys);
    ASSERT_TRUE(WriteAppRules(rules, keys));
  }
  static std::vector<std::string> Programs(const std::vector<CAppRule>& rules) {
    std::vector<std::string> programs;
    for (const CAppRule& rule : rules) programs.push_back(rule.filename);
    return programs;
  }
  // The change count of the local machine root. Equal values before and after a step show that
  // nothing was written, and a difference of one shows that everything went in a single write.
  static std::uint64_t Commits() {
    std::uint64_t count = 0;
    EXPECT_EQ(platform::kSuccess, platform::RegistryChangeCount(platform::RegRoot::kLocalMachine, &count));
    return count;
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> cells;
    for (int i = 0; i < view().item_count(); ++i) cells.push_back(view().GetItemText(i, column));
    return cells;
  }
  // Row -1 stands for all rows, so the old selection is cleared first and the given rows become
  // the whole selection. An empty list therefore leaves nothing selected.
  void Select(std::initializer_list<int> rows) {
    view().SetItemState(-1, 0, ui::kStateSelected);
    for (int row : rows) view().SetItemState(row, ui::kStateSelected, ui::kStateSelected);
  }
  CAppRuleList& list() { return host_.list; }
  ui::ListView& view() { return *host_.list.list(); }

  // What the editors do when run: change the record and answer OK or not.
  std::function<bool(CAppRule&)> rule_editor_ = [](CAppRule&) { return false; };
  // Answers Cancel until a test replaces it. The host's callbacks go through this member at each
  // call, so a replacement counts from the next time an editor opens.
  std::function<bool(CAppRule&)> settings_editor_ = [](CAppRule&) { return false; };
  // What each editor was opened on, in order ("rule"/"settings" and the
  // record).
  std::vector<std::pair<std::string, CAppRule>> opened_;
  // One entry for each opening of the rule editor, true for an add and false for an edit. The
  // settings editor has no such argument and adds nothing here, so the indexes need not match
  // those of opened_.
  std::vector<bool> adding_;
  int notices_ = 0;
  int wakes_ = 0;
  // Must stay the last member: its callbacks use the members above through `this`, so it has to be
  // built after them and destroyed before them.
  AppRulesHost host_{
      [this](CAppRule& rule, bool adding) {
        // The record is copied before the editor runs, so opened_ holds what the editor was given
        // and not what it made of it.
        opened_.emplace_back("rule", rule);
        adding_.push_back(adding);
        return rule_editor_(rule);
      },
      [this](CAppRule& record) {
        opened_.emplace_back("settings", record);
        return settings_editor_(record);
      },
      // An icon for every program under C:\Apps, none for others.
      [](const std::string& path, IconCacheEntry* entry, int* index, std::vector<IconCacheEntry>* cache) {
        // The result tells whether the entry was already in the cache. A known path gives back its
        // old index, which is how two rules for one program come to share an icon.
        for (std::size_t i = 0; i < cache->size(); ++i) {
          if ((*cache)[i].path == path) {
            *entry = (*cache)[i];
            *index = static_cast<int>(i);
            return true;
          }
        }
        // No icon: the entry is cleared and `index` is left alone. A newly added icon also returns
        // false, so the result alone does not tell the two apart.
        if (!path.starts_with("C:\\Apps\\")) {
          *entry = {};
          return false;
        }
        // The index is the position in the cache, so the first program gets 0 and the second 1.
        cache->push_back({"application-x-executable", path});
        *entry = cache->back();
        *index = static_cast<int>(cache->size()) - 1;
        return false;
      },
      [this] { ++notices_; }, [this] { ++wakes_; }};
};

// ColumnTexts is static and gets the record and the time as arguments, so this test needs neither
// a window nor a store. Each case lists the eight cells in column order.
TEST(AppRuleListColumns, TextsByKindAndTime) {
  CAppRule deny = RuleOf("C:\\Apps\\web.exe");
  deny.response = kResponseDeny;
  CAppRule limited = RuleOf("C:\\Apps\\mail.exe", 25);
  limited.limited = 1;
  limited.num_conn = 30;
  limited.response = kResponseNotify;
  CAppRule odd = RuleOf("C:\\Apps\\odd.exe");
  // A response that has no text: the Action cell is expected to be empty while the other cells are
  // filled as usual.
  odd.response = 7;
  CAppRule expired = SettingOf("C:\\Apps\\a.exe", kRuleUntil);
  // The end time equals the present minute, which already counts as run out and shows "00:00", not
  // a negative time.
  expired.till_time = static_cast<std::int32_t>(kNowMinutes);
  CAppRule ninety = SettingOf("C:\\Apps\\b.exe", kRuleUntil);
  // 90 minutes left are 1 hour and 30 minutes, shown as "1:30".
  ninety.till_time = static_cast<std::int32_t>(kNowMinutes + 90);
  CAppRule day = SettingOf("C:\\Apps\\c.exe", kRuleUntil);
  // 1441 minutes are one day of 1440, no hours and 1 minute, shown as "1.0:1". The day is put in
  // front with a dot, and neither hours nor minutes are padded.
  day.till_time = static_cast<std::int32_t>(kNowMinutes + 1441);
  CAppRule times = SettingOf("C:\\Apps\\d.exe", kRuleTimes);
  times.num_times = 5;
  times.parent_filename = "C:\\Apps\\shell.exe";
  struct Case {
    CAppRule record;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {deny, {"web.exe", "0.0.0.0", "80", "TCP/UDP Out", "Deny", "unlimited", "C:\\Apps\\web.exe", "-"}},
      {limited, {"mail.exe", "0.0.0.0", "25", "TCP/UDP Out", "Notify", "30", "C:\\Apps\\mail.exe", "-"}},
      {odd, {"odd.exe", "0.0.0.0", "80", "TCP/UDP Out", "", "unlimited", "C:\\Apps\\odd.exe", "-"}},
      {SettingOf("C:\\Apps\\t.exe", kRuleTrusted), {"t.exe", "", "", "", "Trusted", "", "C:\\Apps\\t.exe", "-"}},
      {SettingOf("C:\\Apps\\r.exe", kRuleRecord), {"r.exe", "", "", "", "record", "", "C:\\Apps\\r.exe", "-"}},
      {expired, {"a.exe", "", "", "", "till time", "00:00", "C:\\Apps\\a.exe", "-"}},
      {ninety, {"b.exe", "", "", "", "till time", "1:30", "C:\\Apps\\b.exe", "-"}},
      {day, {"c.exe", "", "", "", "till time", "1.0:1", "C:\\Apps\\c.exe", "-"}},
      {times, {"d.exe", "", "", "", "num times", "5", "C:\\Apps\\d.exe", "C:\\Apps\\shell.exe"}},
  };
  // This test has no fixture to install the resources, so it does so itself and removes them again
  // at the end.
  platform::res::InstallResources(ConsoleResourceBundle());
  for (const Case& c : cases) {
    EXPECT_EQ(CAppRuleList::ColumnTexts(c.record, kNowMinutes), c.texts) << c.record.filename;
  }
  platform::res::InstallResources({});
}

// Rows in the store's rule order with their titles; one icon per program,
// none for a program without one; an empty store offers only Add.
TEST_F(AppRuleListTest, RowsIconsAndTheContextMenuOfAnEmptyList) {
  ASSERT_TRUE(list().Init());
  EXPECT_EQ(view().item_count(), 0);
  list().OnContextMenu(host_.hwnd(), ui::Point{5, 5});
  ASSERT_EQ(headless::ShownMenus().size(), 1u);
  std::vector<std::string> enabled;
  for (const auto& item : headless::ShownMenus()[0].items) {
    if (item.enabled) enabled.push_back(item.text);
  }
  EXPECT_EQ(enabled, (std::vector<std::string>{"Add..."}));

  // Stored out of name order, with one program twice and one outside C:\Apps, so that sorting,
  // sharing of icons and a missing icon all show in the same four rows.
  Store({RuleOf("C:\\Apps\\web.exe", 80), RuleOf("Z:\\usr\\bin\\tool"), RuleOf("C:\\Apps\\web.exe", 443),
         RuleOf("C:\\Apps\\mail.exe", 25)});
  // Store writes past the list, so the rows have to be read again before they can be checked.
  list().Fill(true);
  std::vector<std::string> titles;
  for (int c = 0; c < view().column_count(); ++c) titles.push_back(view().column(c).title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Application", "Address(es)", "Service(s)", "Protocol", "Action",
                                              "Connection Rate(n/min)", "Path", "Parent Path"}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"mail.exe", "tool", "web.exe", "web.exe"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"25", "80", "80", "443"}));
  std::vector<int> images;
  for (int i = 0; i < view().item_count(); ++i) images.push_back(view().GetItemImage(i));
  // Icons are numbered as the rows are filled: mail.exe gets 0, tool has none and gets -1, and
  // both web.exe rows share 1. That leaves two images for four rows.
  EXPECT_EQ(images, (std::vector<int>{0, -1, 1, 1}));
  ASSERT_NE(view().image_list(), nullptr);
  EXPECT_EQ(view().image_list()->count(), 2);
}

// A second add starts from the first added rule less its program; a
// cancelled editor stores nothing and tells nobody.
TEST_F(AppRuleListTest, AddStartsFromTheLastAddedRuleAndCancelStoresNothing) {
  Store({RuleOf("C:\\Apps\\web.exe")});
  ASSERT_TRUE(list().Init());
  rule_editor_ = [](CAppRule& rule) {
    rule.filename = "C:\\Apps\\mail.exe";
    rule.parent_filename = "C:\\Apps\\shell.exe";
    rule.ports.first = rule.ports.last = 25;
    rule.response = kResponseDeny;
    // The path is 16 characters long, so the test provider would give 16. The value 17 can only
    // have come from the editor.
    rule.sha1[0] = 17;
    return true;
  };
  ASSERT_TRUE(list().AddRule());
  EXPECT_EQ(Programs(Stored()), (std::vector<std::string>{"C:\\Apps\\web.exe", "C:\\Apps\\mail.exe"}));
  EXPECT_EQ(Stored()[1].sha1[0], 17);  // the editor's digests
  // The store keeps the new rule at its end, but the rows are sorted by name, so mail.exe comes
  // first here.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"mail.exe", "web.exe"}));
  EXPECT_EQ(notices_, 1);
  EXPECT_EQ(wakes_, 1);

  rule_editor_ = [](CAppRule&) { return false; };
  const std::uint64_t commits = Commits();
  EXPECT_FALSE(list().AddRule());
  EXPECT_EQ(Commits(), commits);
  EXPECT_EQ(notices_, 1);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(adding_, (std::vector<bool>{true, true}));
  // The port and the response are carried over from the first add. Program, parent and digests are
  // cleared, since a digest kept from mail.exe would not belong to the program chosen next.
  const CAppRule& second = opened_[1].second;
  EXPECT_EQ(second.filename, "");
  EXPECT_EQ(second.parent_filename, "-");
  EXPECT_EQ(second.sha1, Sha1Digest{});
  EXPECT_EQ(second.ports.first, 25);
  EXPECT_EQ(second.response, kResponseDeny);
}

// Several selected rows go in one write; the Delete key deletes; without a
// selection the store is written back unchanged and the engine told.
TEST_F(AppRuleListTest, DeleteRemovesTheSelectedRecordsInOneWrite) {
  Store({RuleOf("C:\\Apps\\a.exe"), RuleOf("C:\\Apps\\b.exe"), RuleOf("C:\\Apps\\c.exe"),
         RuleOf("C:\\Apps\\d.exe")});
  ASSERT_TRUE(list().Init());
  Select({0, 2});
  const std::uint64_t commits = Commits();
  EXPECT_TRUE(list().DeleteSelected());
  // Two records are gone but the count rose by one, so they were not deleted in separate writes.
  EXPECT_EQ(Commits(), commits + 1);
  EXPECT_EQ(Programs(Stored()), (std::vector<std::string>{"C:\\Apps\\b.exe", "C:\\Apps\\d.exe"}));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"b.exe", "d.exe"}));

  // The rows were refilled after the first delete, so row 1 is now d.exe.
  Select({1});
  list().OnKeyDown(ui::kVkDelete);
  EXPECT_EQ(Programs(Stored()), (std::vector<std::string>{"C:\\Apps\\b.exe"}));

  Select({});
  EXPECT_TRUE(list().DeleteSelected());
  EXPECT_EQ(Programs(Stored()), (std::vector<std::string>{"C:\\Apps\\b.exe"}));
  // One announcement for the two rows together, one for the Delete key and one for the delete
  // without a selection.
  EXPECT_EQ(notices_, 3);
  EXPECT_EQ(wakes_, 3);
}

// While the editor is open the prompt stores a rule that sorts before the
// opened one and the rows are refilled: the edit still lands on the
// record that was opened, and the prompt's rule stays.
TEST_F(AppRuleListTest, EditLandsOnTheOpenedRecordWhateverWasStoredMeanwhile) {
  Store({RuleOf("C:\\Apps\\b.exe"), RuleOf("C:\\Apps\\c.exe")});
  ASSERT_TRUE(list().Init());
  Select({0});
  rule_editor_ = [this](CAppRule& rule) {
    EXPECT_TRUE(AppendAppRules(std::vector<CAppRule>{RuleOf("C:\\Apps\\a.exe")}));
    // After this refill row 0 is a.exe, though the editor was opened on row 0 as b.exe. An edit
    // stored by row number would now overwrite the wrong rule.
    list().Fill(true);  // WM_RULES_CHANGED
    rule.ports.first = rule.ports.last = 8080;
    return true;
  };
  ASSERT_TRUE(list().EditSelected());
  const auto stored = Stored();
  // The edited rule is replaced in its place, and the one stored meanwhile stays at the end where
  // it was appended.
  ASSERT_EQ(Programs(stored),
            (std::vector<std::string>{"C:\\Apps\\b.exe", "C:\\Apps\\c.exe", "C:\\Apps\\a.exe"}));
  EXPECT_EQ(stored[0].ports.first, 8080);
  EXPECT_EQ(stored[1].ports.first, 80);
  EXPECT_EQ(stored[2].ports.first, 80);
  EXPECT_EQ(Column(2), (std::vector<std::string>{"80", "8080", "80"}));

  // The opened record removed meanwhile: the edit is appended.
  Select({2});
  rule_editor_ = [](CAppRule& rule) {
    std::vector<CAppRule> rules;
    int keys = 0;
    // Held from the read to the write, so that no other holder of the lock can store a change in
    // between that this write would lose.
    std::lock_guard guard(AppRulesLock);
    ReadAppRules(&rules, &keys);
    std::erase_if(rules, [](const CAppRule& r) { return r.filename == "C:\\Apps\\c.exe"; });
    EXPECT_TRUE(WriteAppRules(rules, keys));
    rule.response = kResponseDeny;
    return true;
  };
  ASSERT_TRUE(list().EditSelected());
  // c.exe was second before the edit. It now stands last, because its record was gone and the edit
  // was added as a new one.
  ASSERT_EQ(Programs(Stored()),
            (std::vector<std::string>{"C:\\Apps\\b.exe", "C:\\Apps\\a.exe", "C:\\Apps\\c.exe"}));
  EXPECT_EQ(Stored()[2].response, kResponseDeny);
}

// An add before the list was ever shown keeps the stored rules.
TEST_F(AppRuleListTest, AddAndDeleteBeforeTheListWasShownKeepTheStoredRules) {
  Store({RuleOf("C:\\Apps\\a.exe"), RuleOf("C:\\Apps\\b.exe")});
  rule_editor_ = [](CAppRule& rule) {
    rule.filename = "C:\\Apps\\new.exe";
    return true;
  };
  // Init has not run, so the list holds no rows. The add has to start from the stored rules;
  // writing the rows plus the new rule would wipe out a.exe and b.exe.
  ASSERT_TRUE(list().AddRule());
  settings_editor_ = [](CAppRule& record) {
    record.filename = "C:\\Apps\\trusted.exe";
    return true;
  };
  ASSERT_TRUE(list().AddSetting());
  // With no rows there is no selection. The call still succeeds and must leave all four records in
  // the store.
  EXPECT_TRUE(list().DeleteSelected());
  EXPECT_EQ(Programs(Stored()), (std::vector<std::string>{"C:\\Apps\\a.exe", "C:\\Apps\\b.exe",
                                                          "C:\\Apps\\new.exe", "C:\\Apps\\trusted.exe"}));
  EXPECT_EQ(view().item_count(), 0);  // rows come with Init
  ASSERT_TRUE(list().Init());
  EXPECT_EQ(view().item_count(), 4);
}

// Records of Type 1 to 4 open in the settings dialog and keep their kind;
// what comes back carries fresh digests. Rules of Type 0 open in the rule
// editor; Cancel stores nothing.
TEST_F(AppRuleListTest, EditOpensTheDialogOfTheRecordsKind) {
  CAppRule until = SettingOf("C:\\Apps\\until.exe", kRuleUntil);
  until.till_time = static_cast<std::int32_t>(kNowMinutes + 60);
  Store({until, RuleOf("C:\\Apps\\web.exe")});
  ASSERT_TRUE(list().Init());
  Select({0});
  settings_editor_ = [](CAppRule& record) {
    // Adds a day to the 60 minutes that were left, which makes 1500.
    record.till_time += 1440;
    return true;
  };
  ASSERT_TRUE(list().EditSelected());
  Select({1});
  const std::uint64_t commits = Commits();
  // The rule editor is still the default one, which answers Cancel.
  EXPECT_FALSE(list().EditSelected());
  EXPECT_EQ(Commits(), commits);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0].first, "settings");
  EXPECT_EQ(opened_[0].second.type, kRuleUntil);
  EXPECT_EQ(opened_[1].first, "rule");
  EXPECT_EQ(adding_, (std::vector<bool>{false}));
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].type, kRuleUntil);
  EXPECT_EQ(stored[0].till_time, until.till_time + 1440);
  // The settings editor did not touch the digest, so this length was worked out after it returned,
  // by the provider from SetUp.
  EXPECT_EQ(stored[0].sha1[0], std::string("C:\\Apps\\until.exe").size());
  // 1500 minutes are 1 day, 1 hour and 0 minutes.
  EXPECT_EQ(Column(5)[0], "1.1:0");
  EXPECT_EQ(notices_, 1);
}

}  // namespace
}  // namespace rlx_test
