/*
 * Runs a property sheet's real modal loop and acts as its user, checking when pages are validated,
 * applied and created. A test hands a script to Run; ScriptedSheet posts it as a task during
 * initialisation, so it clicks tabs and buttons from inside DoModal. The pages write each request
 * from the sheet to one shared log, which gives the order of calls across pages. A script has to
 * close the sheet itself, with OK or Cancel, for Run to return.
 */
#include "platform/ui/property_sheet.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

constexpr int kEditValue = 1100;

// A page with one number field, recording what the sheet asks of it.
class NumberPage : public PropertyPage {
 public:
  // The log is borrowed and must outlive the page. MakeTemplate is static because it runs for the
  // base initialiser, before this object's own members exist.
  NumberPage(const std::string& title, std::vector<std::string>* log) : PropertyPage(MakeTemplate(title)), log_(log) {}
  static DialogTemplate MakeTemplate(const std::string& title) {
    DialogTemplate t;
    t.title = title;
    t.cx = 200;
    t.cy = 100;
    t.controls = {{ControlKind::kEdit, kEditValue, "", 10, 10, 50, 12, kStyleNumber}};
    return t;
  }
  int value = 0;
  int applied = 0;
  bool refuse_apply = false;

  // Changes the field's text and marks the page modified, but leaves `value` alone: the number
  // gets there only through DoDataExchange.
  void Type(const std::string& text) {
    Item<Edit>(kEditValue)->UserSetText(text);
    SetModified();
  }

  bool OnSetActive() override {
    log_->push_back(text() + " set active");
    return PropertyPage::OnSetActive();
  }
  // Logged before the base validates, so a refused switch leaves an entry too.
  bool OnKillActive() override {
    log_->push_back(text() + " kill active");
    return PropertyPage::OnKillActive();
  }
  // Copies `value`, so the typed text must have been exchanged before this runs. A refusal returns
  // first and leaves `applied` at its last accepted number.
  bool OnApply() override {
    log_->push_back(text() + " apply");
    if (refuse_apply) return false;
    applied = value;
    return true;
  }

 protected:
  void DoDataExchange(DataExchange& dx) override { DdxText(dx, kEditValue, value); }

 private:
  std::vector<std::string>* log_;
};

// A sheet that runs `script` inside its modal loop, once its first page
// is shown.
class ScriptedSheet : public PropertySheet {
 public:
  ScriptedSheet() : PropertySheet("Settings") {}
  int RunWith(std::function<void()> script) {
    script_ = std::move(script);
    return DoModal();
  }

 protected:
  bool OnInitDialog() override {
    PropertySheet::OnInitDialog();
    // Posted rather than called, because the script clicks buttons that may end the dialog, which
    // needs the modal loop to be running.
    PostTask(hwnd(), script_);
    return true;
  }

 private:
  std::function<void()> script_;
};

class PropertySheetTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    sheet_.AddPage(&general_);
    sheet_.AddPage(&network_);
    sheet_.AddPage(&log_page_);
  }
  // The script's expectations count only if it runs, so `ran` catches a sheet that closes without
  // reaching it. The captured locals stay valid because RunWith returns only after the modal loop
  // ends.
  int Run(const std::function<void()>& script) {
    bool ran = false;
    const int result = sheet_.RunWith([&] {
      ran = true;
      script();
    });
    EXPECT_TRUE(ran);
    return result;
  }

  // Each tab's check: the active page's tab alone is pressed.
  std::vector<int> PressedTabs() const {
    std::vector<int> pressed;
    for (int i = 0; i < sheet_.page_count(); ++i) pressed.push_back(sheet_.Item<Button>(kIdFirstTab + i)->check());
    return pressed;
  }

  // Declared before the pages, which hold its address, so it is destroyed after them.
  std::vector<std::string> log_;
  NumberPage general_{"General", &log_};
  NumberPage network_{"Network", &log_};
  NumberPage log_page_{"Log", &log_};
  ScriptedSheet sheet_;  // last: goes before its pages
};

TEST_F(PropertySheetTest, ApplyFollowsTheModifiedPagesAndOkAppliesEachOfThem) {
  const int result = Run([&] {
    EXPECT_EQ(sheet_.active_index(), 0);
    EXPECT_FALSE(sheet_.apply_enabled());
    EXPECT_FALSE(sheet_.GetDlgItem(kIdApplyNow)->enabled());
    general_.Type("5");
    EXPECT_TRUE(sheet_.GetDlgItem(kIdApplyNow)->enabled());

    // Apply applies the modified page and disables itself.
    sheet_.Item<Button>(kIdApplyNow)->UserClick();
    EXPECT_EQ(general_.applied, 5);
    EXPECT_FALSE(sheet_.GetDlgItem(kIdApplyNow)->enabled());

    // Two pages changed, one left untouched: OK applies the two.
    general_.Type("6");
    sheet_.Item<Button>(kIdFirstTab + 1)->UserClick();
    EXPECT_EQ(sheet_.active_index(), 1);
    EXPECT_FALSE(general_.visible());
    EXPECT_TRUE(network_.visible());
    // One entry per page in tab order: the second tab is pressed and the first has been released.
    EXPECT_EQ(PressedTabs(), (std::vector<int>{0, 1, 0}));
    network_.Type("7");
    // Drops the entries from showing pages and from the earlier Apply, leaving only what OK
    // causes.
    log_.clear();
    sheet_.Item<Button>(kIdOk)->UserClick();
  });
  EXPECT_EQ(result, kIdOk);
  EXPECT_EQ(general_.applied, 6);
  EXPECT_EQ(network_.applied, 7);
  // OK first makes the active page give up its field, which brings 7 into Network, then applies
  // the modified pages in page order. General had its kill active at the tab switch, before the
  // log was cleared, and the untouched Log page is not asked.
  EXPECT_EQ(log_, (std::vector<std::string>{"Network kill active", "General apply", "Network apply"}));
  EXPECT_FALSE(log_page_.exists());  // never shown, never made
}

TEST_F(PropertySheetTest, APageThatRefusesKeepsTheSheetOpenOnIt) {
  const int result = Run([&] {
    general_.Type("1");
    sheet_.Item<Button>(kIdFirstTab + 2)->UserClick();
    // An invalid field keeps the page: the switch does not happen.
    log_page_.Item<Edit>(kEditValue)->SetText("x");
    // The text "x" is no number, so the Log page refuses to be left. The clicked tab must not stay
    // pressed either, hence {0, 0, 1}.
    sheet_.Item<Button>(kIdFirstTab)->UserClick();
    EXPECT_EQ(sheet_.active_index(), 2);
    EXPECT_EQ(PressedTabs(), (std::vector<int>{0, 0, 1}));
    // A valid number again; otherwise OK would stop at the Log page and never reach General's
    // refusal.
    log_page_.Item<Edit>(kEditValue)->SetText("3");
    general_.refuse_apply = true;
    sheet_.Item<Button>(kIdOk)->UserClick();
    // The refusing page is shown and the sheet stays.
    EXPECT_EQ(sheet_.active_index(), 0);
    EXPECT_TRUE(sheet_.exists());
    // General's change was not accepted, so it is still waiting to be applied.
    EXPECT_TRUE(sheet_.apply_enabled());
    sheet_.Item<Button>(kIdCancel)->UserClick();
  });
  EXPECT_EQ(result, kIdCancel);
  EXPECT_EQ(general_.applied, 0);
  EXPECT_FALSE(sheet_.exists());
}

}  // namespace
}  // namespace platform::ui
