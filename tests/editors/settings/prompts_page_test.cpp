// The Prompts page: the accepted ranges, the defaults without AppCtrl,
// what Apply changes (registry, application object, daily log, engine),
// that an unchanged page writes nothing, and a store that fails.
#include "console/app/firewall_app.h"
#include "core/config/config_keys.h"
#include "core/stats/daily_log.h"
#include "core/util/registry_values.h"
#include "tests/editors/settings/settings_fixture.h"

namespace rlx_test {
namespace {

constexpr int kPrompts = 1;

std::uint32_t StoredDword(const char* name) {
  platform::RegKey key;
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyRead, &key) !=
      platform::kSuccess)
    return 0xDEAD;
  return ReadRegDword(key, name, 0xDEAD);
}

bool AppCtrlExists() {
  platform::RegKey key;
  return platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyRead, &key) ==
         platform::kSuccess;
}

class PromptsPageTest : public SettingsTest {
 protected:
  CSettingsSheet sheet_{external_, RecordingNotify(), {}};
  CPropPrompts& page() { return sheet_.prompts(); }
};

TEST_F(PromptsPageTest, EditsAcceptTheirRangesBeyondTheSpins) {
  struct Case {
    int edit;
    const char* text;
    const char* refusal;  // null: accepted and stored
    const char* value;
  };
  const Case cases[] = {
      {CPropPrompts::IDC_MAX_NUM, "250", nullptr, "MaxNum"},
      {CPropPrompts::IDC_MAX_NUM, "251", "Please enter an integer between 1 and 250.", "MaxNum"},
      {CPropPrompts::IDC_MAX_NUM, "0", "Please enter an integer between 1 and 250.", "MaxNum"},
      {CPropPrompts::IDC_MAX_WAIT, "86400", nullptr, "MaxWait"},
      {CPropPrompts::IDC_MAX_WAIT, "86401", "Please enter an integer between 1 and 86400.", "MaxWait"},
      {CPropPrompts::IDC_MAX_APP_WAIT, "600", nullptr, "MaxAppWait"},
      {CPropPrompts::IDC_MAX_APP_WAIT, "601", "Please enter an integer between 1 and 600.", "MaxAppWait"},
  };
  RunSheet(sheet_, kPrompts, [&] {
    EXPECT_EQ(page().Item<ui::Spin>(CPropPrompts::IDC_MAX_NUM_SPIN)->upper(), 50);
    EXPECT_EQ(page().Item<ui::Spin>(CPropPrompts::IDC_MAX_WAIT_SPIN)->upper(), 600);
    EXPECT_EQ(page().Item<ui::Spin>(CPropPrompts::IDC_MAX_APP_WAIT_SPIN)->lower(), 1);
    EXPECT_EQ(page().Item<ui::Spin>(CPropPrompts::IDC_MAX_APP_WAIT_SPIN)->upper(), 600);
    for (const Case& c : cases) {
      const std::size_t boxes = headless::MessageBoxes().size();
      Type(page(), c.edit, c.text);
      Click(sheet_.sheet(), ui::kIdApplyNow);
      if (c.refusal == nullptr) {
        EXPECT_EQ(headless::MessageBoxes().size(), boxes) << c.text;
        EXPECT_EQ(std::to_string(StoredDword(c.value)), c.text);
      } else {
        ASSERT_EQ(headless::MessageBoxes().size(), boxes + 1) << c.text;
        EXPECT_EQ(headless::MessageBoxes().back().text, c.refusal);
        EXPECT_NE(std::to_string(StoredDword(c.value)), c.text);
        EXPECT_TRUE(page().is_modified());
        Type(page(), c.edit, "5");  // leave a good value behind
      }
    }
    Click(sheet_.sheet(), ui::kIdCancel);
  });
}

TEST_F(PromptsPageTest, WithoutAppCtrlThePageShowsItsDefaultsAndOkWritesNothing) {
  ASSERT_FALSE(AppCtrlExists());
  EXPECT_EQ(RunSheet(sheet_, kPrompts,
                     [&] {
                       EXPECT_EQ(page().GetDlgItem(CPropPrompts::IDC_MAX_NUM)->text(), "20");
                       EXPECT_EQ(page().GetDlgItem(CPropPrompts::IDC_MAX_WAIT)->text(), "120");
                       EXPECT_EQ(page().GetDlgItem(CPropPrompts::IDC_MAX_APP_WAIT)->text(), "60");
                       EXPECT_EQ(page().Item<ui::Button>(CPropPrompts::IDC_FOCUS)->check(), 0);
                       EXPECT_EQ(page().Item<ui::Button>(CPropPrompts::IDC_ON_TOP)->check(), 1);
                       EXPECT_FALSE(sheet_.sheet().apply_enabled());
                       Click(sheet_.sheet(), ui::kIdOk);
                     }),
            ui::kIdOk);
  for (const char* value : {"MaxNum", "MaxWait", "Beep", "LogFile", "TcpIn"}) EXPECT_EQ(StoredDword(value), 0xDEADu);
  EXPECT_TRUE(announced_.empty());
}

TEST_F(PromptsPageTest, ApplyStoresTellsTheApplicationAndClosesTheDailyLogAtOnce) {
  CFirewallApp app;
  {
    platform::RegKey key;
    ASSERT_EQ(platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyWrite, nullptr,
                                       &key, nullptr),
              platform::kSuccess);
    WriteRegDword(key, "LogFile", 1);
    WriteRegDword(key, "Focus", 1);
  }
  EnableDailyLog();
  ASSERT_TRUE(DailyLogOpen());
  RunSheet(sheet_, kPrompts, [&] {
    EXPECT_EQ(page().Item<ui::Button>(CPropPrompts::IDC_LOG_FILE)->check(), 1);
    Click(page(), CPropPrompts::IDC_LOG_FILE);
    Click(page(), CPropPrompts::IDC_BEEP);
    Type(page(), CPropPrompts::IDC_MAX_NUM, "7");
    EXPECT_TRUE(sheet_.sheet().apply_enabled());
    Click(sheet_.sheet(), ui::kIdApplyNow);
    EXPECT_FALSE(DailyLogOpen());
    EXPECT_FALSE(sheet_.sheet().apply_enabled());
    Click(sheet_.sheet(), ui::kIdOk);
  });
  EXPECT_EQ(StoredDword("LogFile"), 0u);
  EXPECT_EQ(StoredDword("Beep"), 0u);
  EXPECT_EQ(StoredDword("Focus"), 1u);
  EXPECT_EQ(StoredDword("MaxNum"), 7u);
  EXPECT_EQ(StoredDword("MaxWait"), 120u);
  EXPECT_EQ(app.m_prompt.max_num(), 7);
  EXPECT_EQ(app.m_prompt.max_wait(), 120);
  EXPECT_EQ(app.m_prompt.max_app_wait(), 60);
  EXPECT_EQ(app.Beep, 0);
  EXPECT_EQ(app.Focus, 1);
  EXPECT_EQ(announced_, std::vector<std::string>{"settings 0"});  // the OK after Apply writes nothing more
}

// Mend: the Advanced panel of the main window stores some of the same
// values. An Apply here writes only what the user changed on this page, so
// a value stored by another editor while the page was open is not undone,
// neither in the registry nor in the prompt.
TEST_F(PromptsPageTest, ApplyWritesOnlyWhatTheUserChanged) {
  CFirewallApp app;
  platform::RegKey key;
  ASSERT_EQ(platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyWrite,
                                     nullptr, &key, nullptr),
            platform::kSuccess);
  WriteRegDword(key, "MaxNum", 20);
  WriteRegDword(key, "TcpIn", 1);
  RunSheet(sheet_, kPrompts, [&] {
    EXPECT_EQ(page().GetDlgItem(CPropPrompts::IDC_MAX_NUM)->text(), "20");
    // Another editor stores while the page is open.
    WriteRegDword(key, "MaxNum", 25);
    WriteRegDword(key, "TcpIn", 0);
    app.m_prompt.set_max_num(25);
    Type(page(), CPropPrompts::IDC_MAX_WAIT, "300");
    Click(sheet_.sheet(), ui::kIdApplyNow);
    Click(sheet_.sheet(), ui::kIdOk);
  });
  EXPECT_EQ(StoredDword("MaxWait"), 300u);
  EXPECT_EQ(StoredDword("MaxNum"), 25u);
  EXPECT_EQ(StoredDword("TcpIn"), 0u);
  EXPECT_EQ(StoredDword("Beep"), 1u);  // not stored before: the value shown fills it
  EXPECT_EQ(app.m_prompt.max_wait(), 300);
  EXPECT_EQ(app.m_prompt.max_num(), 25);
}

// Mend: values that cannot be stored change nothing else either; the user
// is told and the page stays modified.
class UnstorablePrompts : public CPropPrompts {
 public:
  using CPropPrompts::CPropPrompts;

 protected:
  bool StoreValues() override { return false; }
};

TEST_F(PromptsPageTest, ValuesThatCannotBeStoredChangeNothing) {
  CFirewallApp app;
  const int beep_before = app.Beep;
  UnstorablePrompts failing(RecordingNotify());
  ui::PropertySheet sheet("Settings");
  sheet.AddPage(&failing);
  EnableDailyLog();  // the page's LogFile is 0: a stored Apply would close it
  ui::PostTask(owner_.hwnd(), [&] {
    ui::RunLoopUntil([&] { return failing.exists(); });
    Click(failing, CPropPrompts::IDC_BEEP);
    Click(sheet, ui::kIdOk);
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_TRUE(sheet.exists());
    EXPECT_TRUE(failing.is_modified());
    EXPECT_TRUE(sheet.apply_enabled());
    Click(sheet, ui::kIdCancel);
  });
  EXPECT_EQ(sheet.DoModal(&owner_), ui::kIdCancel);
  EXPECT_EQ(app.Beep, beep_before);
  EXPECT_TRUE(DailyLogOpen());
  EXPECT_TRUE(announced_.empty());
}

}  // namespace
}  // namespace rlx_test
