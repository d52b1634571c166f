// The application settings dialog: the till-time texts both ways on a
// fixed clock, the OK button's check, and OK with the record it returns.
#include "editors/rules/dlg_app_settings.h"

#include <limits>

#include "core/config/till_time.h"
#include "platform/ui/classic_controls.h"
#include "tests/editors/editor_fixture.h"

namespace rlx_test {
namespace {

// A fixed present makes each expected expiry an exact sum, such as kNow + 90.
constexpr std::int64_t kNow = 29'000'000;  // minutes since 1970

TEST(TillTime, RemainingTexts) {
  // The form is days.hours:minutes without padding, and the day part is left out below one day:
  // 1445 = 1440 + 5 gives "1.0:5". Nothing left and time already past both give "00:00", unlike
  // the "0:59" of a last hour.
  const std::pair<std::int64_t, const char*> cases[] = {
      {90, "1:30"}, {1445, "1.0:5"}, {2 * 1440 + 3 * 60 + 15, "2.3:15"}, {59, "0:59"}, {0, "00:00"}, {-5, "00:00"}};
  for (const auto& [left, text] : cases) {
    EXPECT_EQ(RemainingTimeText(static_cast<std::int32_t>(kNow + left), kNow), text) << left;
  }
}

TEST(TillTime, ExpiriesAsTheDialogReadsThem) {
  // The number before a point counts days and a colon parts hours from minutes. Parts that are too
  // large are cut down here, not refused; refusing is the work of IsValidTillTimeText.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"2.3:15", 2 * 1440 + 3 * 60 + 15},
      {"45", 45},
      {"90", 59},            // the minutes are held to 59
      {"1.5", 1440 + 1},     // no colon: the minutes are read from the start
      {"25:10", 23 * 60 + 10},  // no point: the hours are held to 23
      {"", 0},
      {" 0:30 ", 30},
  };
  for (const auto& [text, minutes] : cases) {
    EXPECT_EQ(TillTimeFromText(text, kNow), kNow + minutes) << text;
  }
  // Mend: a day count whose minutes do not fit in 32 bits is held to the
  // largest expiry instead of wrapping into the past.
  EXPECT_EQ(TillTimeFromText("3000000.0:0", kNow), std::numeric_limits<std::int32_t>::max());
  // The twenty digits overflow even 64 bits, so the reading of the day count has to be held as
  // well as its product with 1440.
  EXPECT_EQ(TillTimeFromText("99999999999999999999.1:1", kNow), std::numeric_limits<std::int32_t>::max());
}

TEST(TillTime, CheckOfTheOkButton) {
  // A text that passes may still be cut down when read: "25:10" is accepted and then means 23
  // hours and 10 minutes. An empty text passes too and gives an expiry of now.
  for (const char* good : {"", "45", "25:10", "1.5", "2.3:15", "1.23:59", " 3:00 "}) {
    EXPECT_TRUE(IsValidTillTimeText(good)) << good;
  }
  for (const char* bad : {"1.30", "1:60", "1:2:3", "1.2.3", "3:1.2", "1h", "-5", "1. 2"}) {
    EXPECT_FALSE(IsValidTillTimeText(bad)) << bad;
  }
}

class AppSettingsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // The 17 seconds past the minute check that the dialog works in whole minutes; the expected
    // expiries below do not include them.
    clock_.SetUnixTimeMs(kNow * 60 * 1000 + 17'000);
  }
  // The record in dialog_.m_rule must be filled before this call. `inside` runs while the dialog
  // is open and has to close it, and the result is the id the dialog ended with.
  int Open(const std::function<void()>& inside) {
    return RunModal(dialog_, [this] { return dialog_.exists(); }, inside);
  }
  ui::Edit* Edit(int id) { return dialog_.Item<ui::Edit>(id); }
  ui::Button* Button(int id) { return dialog_.Item<ui::Button>(id); }
  bool OkEnabled() { return dialog_.GetDlgItem(ui::kIdOk)->enabled(); }
  // This clicks as a user would, so a disabled OK does nothing and a test can check a refusal.
  void PressOk() { Button(ui::kIdOk)->UserClick(); }

  CDlgAppSettings dialog_;
};

TEST_F(AppSettingsTest, TillTimeRecordOpensWithTheTimeLeftAndOkSetsANewExpiry) {
  dialog_.m_rule.type = kRuleUntil;
  dialog_.m_rule.filename = "C:\\App\\game.exe";
  dialog_.m_rule.parent_filename = "C:\\App\\launcher.exe";
  dialog_.m_rule.till_time = static_cast<std::int32_t>(kNow + 2 * 1440 + 3 * 60 + 15);
  // The count field is disabled because the record is of the till-time kind; the expiry of 2 *
  // 1440 + 3 * 60 + 15 minutes from now appears as "2.3:15".
  ASSERT_EQ(Open([&] {
              EXPECT_EQ(Edit(CDlgAppSettings::IDC_TILL_TIME)->text(), "2.3:15");
              EXPECT_TRUE(Edit(CDlgAppSettings::IDC_TILL_TIME)->enabled());
              EXPECT_FALSE(Edit(CDlgAppSettings::IDC_COUNT)->enabled());
              EXPECT_TRUE(OkEnabled());
              Edit(CDlgAppSettings::IDC_TILL_TIME)->UserSetText("1.30");
              EXPECT_FALSE(OkEnabled());
              PressOk();  // refused while disabled
              EXPECT_TRUE(dialog_.exists());
              Edit(CDlgAppSettings::IDC_TILL_TIME)->UserSetText("1:30");
              EXPECT_TRUE(OkEnabled());
              PressOk();
            }),
            ui::kIdOk);
  // The new expiry counts from the present clock, not from the old expiry: "1:30" is 90 minutes
  // after kNow.
  EXPECT_EQ(dialog_.m_rule.till_time, kNow + 90);
  EXPECT_EQ(dialog_.m_rule.type, kRuleUntil);
  // OK replaces the launcher path set above by "-", so an until record comes back without a
  // parent.
  EXPECT_EQ(dialog_.m_rule.parent_filename, "-");
}

TEST_F(AppSettingsTest, ExpiredRecordShowsZero) {
  dialog_.m_rule.type = kRuleUntil;
  dialog_.m_rule.filename = "C:\\App\\game.exe";
  dialog_.m_rule.till_time = static_cast<std::int32_t>(kNow - 10);
  Open([&] {
    EXPECT_EQ(Edit(CDlgAppSettings::IDC_TILL_TIME)->text(), "00:00");
    // Cancel ends the modal loop; without it Open would not return.
    dialog_.EndDialog(ui::kIdCancel);
  });
}

// Mend: the count is accepted within the spin's 1..100000.
TEST_F(AppSettingsTest, NumberTimesNeedsACountWithinTheSpinsRange) {
  // Both ends of the range are tried with their neighbours. The last text does not fit in 32 bits,
  // so it must be refused and not wrapped to another count.
  const std::pair<const char*, bool> cases[] = {{"0", false},      {"1", true}, {"100000", true},
                                                {"100001", false}, {"", false}, {"5000000000", false}};
  dialog_.m_rule.filename = "C:\\App\\tool.exe";
  ASSERT_EQ(Open([&] {
              // Choosing this kind swaps the enabled field from the till time to the count, and OK
              // then depends on the count's text.
              Button(CDlgAppSettings::IDC_TIMES_RADIO)->UserClick();
              EXPECT_TRUE(Edit(CDlgAppSettings::IDC_COUNT)->enabled());
              EXPECT_FALSE(Edit(CDlgAppSettings::IDC_TILL_TIME)->enabled());
              for (const auto& [text, ok] : cases) {
                Edit(CDlgAppSettings::IDC_COUNT)->UserSetText(text);
                EXPECT_EQ(OkEnabled(), ok) << text;
              }
              Edit(CDlgAppSettings::IDC_COUNT)->UserSetText("7");
              PressOk();
            }),
            ui::kIdOk);
  EXPECT_EQ(dialog_.m_rule.type, kRuleTimes);
  EXPECT_EQ(dialog_.m_rule.num_times, 7);
}

TEST_F(AppSettingsTest, NewEntryNeedsAProgramFromBrowseWithDigests) {
  ASSERT_EQ(Open([&] {
              EXPECT_EQ(dialog_.kind_index(), 0);  // a new entry: Trusted
              EXPECT_FALSE(OkEnabled());           // no program yet
              // The answer is queued before the click because Browse asks for the file within it.
              headless::QueueFileDialogAnswer("C:\\App\\new.exe");
              Button(CDlgAppSettings::IDC_BROWSE)->UserClick();
              EXPECT_EQ(Edit(CDlgAppSettings::IDC_PATH)->text(), "C:\\App\\new.exe");
              EXPECT_TRUE(OkEnabled());
              PressOk();
            }),
            ui::kIdOk);
  EXPECT_EQ(dialog_.m_rule.filename, "C:\\App\\new.exe");
  EXPECT_EQ(dialog_.m_rule.type, kRuleTrusted);
  // The digest expected here begins with the length of the path, 14, which shows that the digests
  // were taken for the program chosen with Browse.
  EXPECT_EQ(dialog_.m_rule.sha1[0], dialog_.m_rule.filename.size());
}

}  // namespace
}  // namespace rlx_test
