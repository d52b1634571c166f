// The Applications page: the rows it shows, a rule added starting as a new
// record, deleting selected rows exactly, Cancel, and a second Apply after
// the first write dropped a record.
#include "core/config/app_rules_store.h"
#include "editors/rules/dlg_app_rule.h"
#include "editors/rules/dlg_app_settings.h"
#include "tests/editors/settings/settings_fixture.h"

namespace rlx_test {
namespace {

// Stores application rule records, runs the settings sheet at the Applications page, and compares
// the rows shown and the records left in the store. Edits collect in the page until Apply or OK
// writes them, and Cancel drops them. The fixture fixes the clock so that time limits display
// predictably. Rule and setting dialogs are driven by callbacks that run while the dialog is open
// and must also close it.
constexpr int kApps = 0;
constexpr std::int64_t kNowMinutes = 29'000'000;

// Only type and path are set; the other fields keep the defaults of a new record.
CAppRule Trusted(const std::string& path) {
  CAppRule rule;
  rule.type = kRuleTrusted;
  rule.filename = path;
  return rule;
}

std::vector<CAppRule> StoredRules() {
  std::vector<CAppRule> rules;
  int key_count = 0;
  ReadAppRules(&rules, &key_count);
  return rules;
}

std::vector<std::string> StoredPaths() {
  std::vector<std::string> paths;
  for (const CAppRule& rule : StoredRules()) paths.push_back(rule.filename);
  return paths;
}

class AppsPageTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The clock takes milliseconds, and 29,000,000 minutes are 1,740,000,000,000 of them. The
    // 64-bit constant keeps this product from overflowing an int.
    clock_.SetUnixTimeMs(kNowMinutes * 60 * 1000);
  }
  void Store(std::vector<CAppRule> rules) { ASSERT_TRUE(WriteAppRules(rules, 0)); }

  // This member is built before SetUp and before a test calls Store. The stored records can
  // therefore appear only because the page reads them when the sheet runs, not when it is
  // constructed.
  CSettingsSheet sheet_{external_, RecordingNotify(), {}};
  CPropApps& page() { return sheet_.apps(); }
};

TEST_F(AppsPageTest, RowsShowEachKindOfRecord) {
  CAppRule until = Trusted("C:\\Games\\old.exe");
  until.type = kRuleUntil;
  // The limit ran out ten minutes before the fixed clock, and the row must then show "00:00", not
  // a negative time.
  until.till_time = static_cast<std::int32_t>(kNowMinutes - 10);
  CAppRule times = Trusted("C:\\Tools\\once.exe");
  times.type = kRuleTimes;
  times.num_times = 3;
  CAppRule rule;
  rule.filename = "C:\\Web\\browser.exe";
  rule.response = kResponseDeny;
  // This record keeps the default type, so its row shows the response, "disallow", and the
  // connection limit of 40 where the others show their type and what is left.
  rule.limited = 1;
  rule.num_conn = 40;
  Store({until, times, rule});
  RunSheet(sheet_, kApps, [&] {
    ASSERT_EQ(Rows(page(), CPropApps::IDC_LIST), 3);
    const std::vector<std::vector<std::string>> expected = {
        {"browser.exe", "disallow", "40", "C:\\Web\\browser.exe", "-"},
        {"old.exe", "till time", "00:00", "C:\\Games\\old.exe", "-"},
        {"once.exe", "num times", "3", "C:\\Tools\\once.exe", "-"},
    };
    // Rows are looked up by program name because the test does not rely on their order. The cells
    // compared are columns 4 to 7.
    for (int row = 0; row < 3; ++row) {
      const auto& cells = expected[static_cast<std::size_t>(row)];
      bool found = false;
      for (int r = 0; r < 3; ++r) {
        if (Cell(page(), CPropApps::IDC_LIST, r, 0) != cells[0]) continue;
        found = true;
        EXPECT_EQ(Cell(page(), CPropApps::IDC_LIST, r, 4), cells[1]) << cells[0];
        EXPECT_EQ(Cell(page(), CPropApps::IDC_LIST, r, 5), cells[2]) << cells[0];
        EXPECT_EQ(Cell(page(), CPropApps::IDC_LIST, r, 6), cells[3]) << cells[0];
        EXPECT_EQ(Cell(page(), CPropApps::IDC_LIST, r, 7), cells[4]) << cells[0];
      }
      // Without this check a missing row would pass unnoticed, since the comparisons above run
      // only on a match.
      EXPECT_TRUE(found) << cells[0];
    }
    Click(sheet_.sheet(), ui::kIdCancel);
  });
}

TEST_F(AppsPageTest, AddRuleStartsFromANewRecord) {
  RunSheet(sheet_, kApps, [&] {
    ClickThen<CDlgAppRule>(page(), CPropApps::IDC_ADD_RULE, [](CDlgAppRule& editor) {
      EXPECT_EQ(editor.new_rule, 1);
      EXPECT_EQ(editor.m_rule.type, kRuleList);
      EXPECT_EQ(editor.m_rule.parent_filename, "-");
      EXPECT_EQ(editor.m_rule.protocol.mask, 10);
      // A new record's single address 0.0.0.0 and ports 0 - 0 would never
      // match: the editor opens it with any address and any port.
      EXPECT_EQ(editor.m_rule.address.GetText(), "0.0.0.0 - 255.255.255.255");
      EXPECT_EQ(editor.m_rule.ports.first, 0);
      EXPECT_EQ(editor.m_rule.ports.last, 65535);
      // The callback has to end the dialog, or the modal loop behind the click would not return.
      editor.EndDialog(ui::kIdCancel);
    });
    // A cancelled editor must leave no trace, so the page is still unmodified.
    EXPECT_FALSE(page().is_modified());
    Click(sheet_.sheet(), ui::kIdCancel);
  });
}

TEST_F(AppsPageTest, DeletingThreeSelectedRowsRemovesExactlyThoseAndCancelKeepsTheStore) {
  Store({Trusted("C:\\a.exe"), Trusted("C:\\b.exe"), Trusted("C:\\c.exe"), Trusted("C:\\d.exe"),
         Trusted("C:\\e.exe")});
  RunSheet(sheet_, kApps, [&] {
    // Rows that are not adjacent show whether deletion copes with shifting indexes. Removing 0, 2
    // and 4 in rising order from a shrinking list would take a.exe and then d.exe, where c.exe was
    // meant.
    SelectRows(page(), CPropApps::IDC_LIST, {0, 2, 4});
    EXPECT_FALSE(Enabled(page(), CPropApps::IDC_EDIT));
    Click(page(), CPropApps::IDC_DELETE);
    EXPECT_EQ(Rows(page(), CPropApps::IDC_LIST), 2);
    Click(sheet_.sheet(), ui::kIdCancel);
  });
  EXPECT_EQ(StoredPaths().size(), 5u);
  EXPECT_TRUE(announced_.empty());

  // A second sheet starts from the store again, which still holds all five records, and makes the
  // same deletion end with OK.
  CSettingsSheet again(external_, RecordingNotify(), {});
  RunSheet(again, kApps, [&] {
    SelectRows(again.apps(), CPropApps::IDC_LIST, {0, 2, 4});
    Click(again.apps(), CPropApps::IDC_DELETE);
    Click(again.sheet(), ui::kIdOk);
  });
  EXPECT_EQ(StoredPaths(), (std::vector<std::string>{"C:\\b.exe", "C:\\d.exe"}));
  EXPECT_EQ(announced_, (std::vector<std::string>{"settings 1", "wake"}));
}

// Mend: the first Apply drops the rule list record that the added trusted
// setting supersedes; the page goes on from the stored list, so its rows
// are the stored records and a second Apply writes what they show.
TEST_F(AppsPageTest, ASecondApplyWritesWhatTheListShows) {
  // The stored list starts as a rule list record for browser.exe and a trusted one for mail.exe.
  // Adding a trusted browser.exe makes three rows until Apply writes them and two records remain.
  CAppRule rule;
  rule.filename = "C:\\Web\\browser.exe";
  Store({rule, Trusted("C:\\mail.exe")});
  RunSheet(sheet_, kApps, [&] {
    ClickThen<CDlgAppSettings>(page(), CPropApps::IDC_ADD_SETTING, [](CDlgAppSettings& dialog) {
      Type(dialog, CDlgAppSettings::IDC_PATH, "C:\\Web\\browser.exe");
      Click(dialog, ui::kIdOk);
    });
    EXPECT_EQ(Rows(page(), CPropApps::IDC_LIST), 3);
    Click(sheet_.sheet(), ui::kIdApplyNow);
    ASSERT_EQ(StoredRules().size(), 2u);  // the rule list record was dropped
    EXPECT_EQ(page().rules(), StoredRules());
    ASSERT_EQ(Rows(page(), CPropApps::IDC_LIST), 2);
    SelectRows(page(), CPropApps::IDC_LIST, {0});
    // The test does not assume which record comes first: it reads the path in column 6 before the
    // deletion, and again afterwards, when the other record has moved up to row 0.
    const std::string deleted = Cell(page(), CPropApps::IDC_LIST, 0, 6);
    Click(page(), CPropApps::IDC_DELETE);
    const std::string kept = Cell(page(), CPropApps::IDC_LIST, 0, 6);
    EXPECT_NE(deleted, kept);
    Click(sheet_.sheet(), ui::kIdOk);
    // Had the page kept its list from before the first Apply, this second write could bring back
    // the dropped record or remove a different one than the row shown.
    EXPECT_EQ(StoredPaths(), std::vector<std::string>{kept});
  });
}

}  // namespace
}  // namespace rlx_test
