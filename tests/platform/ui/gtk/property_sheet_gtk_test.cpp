// A property sheet on GTK under Xvfb: pages laid inside the sheet, only
// the active one shown, OK applying the modified page, and clicks sent
// through the display server reaching the lists of a later page.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/classic_controls.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/property_sheet.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

// Drives a modal property sheet from inside its own loop. Each test adds its pages to a sheet and
// stores a script in it; the sheet posts that script while it initialises, so the script runs once
// DoModal turns the loop. The script makes a page active, works on it and ends the sheet itself,
// by a click on OK or by EndDialog, which is what lets DoModal return. The outcome is read from
// the pages' own state and from the id DoModal gives back.
constexpr int kLabel = 1200;

class ColourPage : public PropertyPage {
 public:
  explicit ColourPage(const std::string& title) : PropertyPage(MakeTemplate(title)) {}
  static DialogTemplate MakeTemplate(const std::string& title) {
    DialogTemplate t;
    t.title = title;
    t.cx = 160;
    t.cy = 80;
    t.controls = {{ControlKind::kStatic, kLabel, title + " page", 8, 8, 100, 10, 0}};
    return t;
  }
  // Counts the calls of OnApply, which tells an applied page from one left alone.
  int applied = 0;
  bool OnApply() override {
    ++applied;
    return true;
  }
};

// A switch above two lists with their buttons, the lower list farther from
// the page's top than it is high.
class ListsPage : public PropertyPage {
 public:
  static constexpr int kUpper = 1201;
  static constexpr int kLower = 1202;
  ListsPage() : PropertyPage(MakeTemplate()) {}
  static DialogTemplate MakeTemplate() {
    DialogTemplate t;
    t.title = "Lists";
    t.cx = 348;
    t.cy = 192;
    // The lower list starts at 109 and is 76 high, so a click wrong by the list's own offset falls
    // outside it; in the upper one (21 against 70) it could still hit a row.
    t.controls = {
        {ControlKind::kRadioButton, 1203, "One", 7, 7, 70, 10, kStyleGroup},
        {ControlKind::kRadioButton, 1204, "Two", 80, 7, 70, 10, 0},
        {ControlKind::kListView, kUpper, "", 7, 21, 268, 70, 0},
        {ControlKind::kButton, 1205, "Edit", 281, 21, 60, 14, 0},
        {ControlKind::kStatic, -1, "Lower:", 7, 98, 60, 8, 0},
        {ControlKind::kListView, kLower, "", 7, 109, 268, 76, 0},
        {ControlKind::kButton, 1206, "Add", 281, 109, 60, 14, 0},
    };
    return t;
  }

 protected:
  bool OnInitDialog() override {
    PropertyPage::OnInitDialog();
    for (int id : {kUpper, kLower}) {
      ListView* list = Item<ListView>(id);
      list->InsertColumn(0, "Name", 120);
      for (int row = 0; row < 3; ++row) list->InsertItem(row, "row " + std::to_string(row));
    }
    return true;
  }
};

class Sheet : public PropertySheet {
 public:
  Sheet() : PropertySheet("Settings") {}
  // Has to be set before DoModal, because OnInitDialog posts it.
  std::function<void()> script;

 protected:
  bool OnInitDialog() override {
    PropertySheet::OnInitDialog();
    // Posted, not called, so that the script does not run in the middle of the initialisation.
    PostTask(hwnd(), script);
    return true;
  }
};

TEST(PropertySheetGtkTest, PagesLieInsideTheSheetAndOkAppliesTheModifiedOne) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  ColourPage general("General");
  ColourPage network("Network");
  Sheet sheet;
  sheet.AddPage(&general);
  sheet.AddPage(&network);
  bool ran = false;
  sheet.script = [&] {
    ran = true;
    ASSERT_TRUE(sheet.SetActivePage(1));
    // The mark enables Apply and makes OK call this page's OnApply; the other page is never
    // marked, so its count stays 0.
    network.SetModified();
    EXPECT_TRUE(sheet.GetDlgItem(kIdApplyNow)->enabled());
    EXPECT_FALSE(general.visible());
    // The page's control lies inside the sheet, below the tabs.
    const Rect page = network.rect();
    EXPECT_GT(page.top, 0);
    EXPECT_LE(page.right, sheet.rect().width());
    gtk::SnapshotForTest(sheet, ::testing::TempDir() + "property_sheet.png");
    sheet.Item<Button>(kIdOk)->UserClick();
  };
  EXPECT_EQ(sheet.DoModal(), kIdOk);
  EXPECT_TRUE(ran);
  EXPECT_EQ(network.applied, 1);
  EXPECT_EQ(general.applied, 0);
  ShutdownUi();
}

TEST(PropertySheetGtkTest, ClicksReachTheRowsOfBothListsOfALaterPage) {
  if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
  ColourPage general("General");
  ListsPage lists;
  Sheet sheet;
  sheet.AddPage(&general);
  sheet.AddPage(&lists);
  sheet.script = [&] {
    ASSERT_TRUE(sheet.SetActivePage(1));
    gtk::PaintForTest(sheet);
    for (int id : {ListsPage::kLower, ListsPage::kUpper}) {
      ListView* list = lists.Item<ListView>(id);
      ASSERT_TRUE(gtk::ClickListRowOnScreenForTest(*list, 2)) << id;
      // The click comes back as an event from the display server, so the selection is awaited for
      // at most 300 turns. Rows count from 0: index 2 is the last of the three.
      EXPECT_TRUE(RunLoopForTest([&] { return list->GetNextSelected() == 2; }, 300)) << id;
    }
    sheet.EndDialog(kIdCancel);
  };
  EXPECT_EQ(sheet.DoModal(), kIdCancel);
  ShutdownUi();
}

}  // namespace
}  // namespace platform::ui
