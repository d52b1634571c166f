// The list view on GTK under Xvfb: a list of 10,000 rows fills, sorts and
// scrolls, mouse, keyboard and header input reach the model the same way
// the headless tests drive it, and a filling last column fits the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/gtk/gtk_testing.h"
#include "platform/ui/list_view.h"
#include "platform/ui/message_queue.h"
#include "tests/support/ui_display.h"

namespace platform::ui {
namespace {

constexpr int kList = 1001;
constexpr int kRows = 10000;
constexpr int kMaxTurns = 3000;

class BigListDialog : public Dialog {
 public:
  BigListDialog() : Dialog(MakeTemplate()) {}
  static DialogTemplate MakeTemplate() {
    DialogTemplate t;
    t.title = "list";
    t.cx = 300;
    t.cy = 160;
    t.controls = {{ControlKind::kListView, kList, "", 5, 5, 290, 150, 0}};
    return t;
  }
  ListView* list() { return Item<ListView>(kList); }
  std::vector<int> codes;
  int focus_at_key = -2;
  int sort_column = -1;

 protected:
  LResult OnNotify(const NotifyHeader& header) override {
    if (header.code == kNmCustomDraw) return 0;
    codes.push_back(header.code);
    if (header.code == kLvnKeyDown) focus_at_key = list()->focus_row();
    if (header.code == kLvnColumnClick) {
      sort_column = reinterpret_cast<const ColumnNotify&>(header).column;
      list()->SortItems(CompareByColumn, reinterpret_cast<std::uintptr_t>(this));
    }
    return 0;
  }

 private:
  // Item data is the row's number; column 0 sorts by name text, column 1
  // by number descending.
  static int CompareByColumn(std::uintptr_t a, std::uintptr_t b, std::uintptr_t key) {
    auto* self = reinterpret_cast<BigListDialog*>(key);
    if (self->sort_column == 1) return a < b ? 1 : a > b ? -1 : 0;
    return NameOf(a).compare(NameOf(b));
  }

 public:
  static std::string NameOf(std::uintptr_t n) { return "process " + std::to_string((n * 7919) % kRows); }
};

class ListViewGtkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!rlx_test::StartUiOrSkip()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(dialog_.Create());
    dialog_.Show(true);
    list_ = dialog_.list();
    list_->InsertColumn(0, "Name", 200);
    list_->InsertColumn(1, "Number", 80, ColumnAlign::kRight);
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    ShutdownUi();
  }
  void Fill() {
    list_->SetRedraw(false);
    for (int i = 0; i < kRows; ++i) {
      list_->InsertItem(i, BigListDialog::NameOf(static_cast<std::uintptr_t>(i)));
      list_->SetItemText(i, 1, std::to_string(i));
      list_->SetItemData(i, static_cast<std::uintptr_t>(i));
    }
    list_->SetRedraw(true);
  }
  // Lets GTK lay out and draw what is pending.
  void Settle() { gtk::SnapshotForTest(dialog_); }

  BigListDialog dialog_;
  ListView* list_ = nullptr;
};

TEST_F(ListViewGtkTest, TenThousandRowsFillSortAndScroll) {
  Fill();
  Settle();
  EXPECT_EQ(gtk::ListTopRowForTest(*list_), 0);

  // A header click sorts through the parent's handler.
  gtk::ClickListHeaderForTest(*list_, 1, false);
  EXPECT_EQ(dialog_.sort_column, 1);
  EXPECT_EQ(list_->GetItemText(0, 1), std::to_string(kRows - 1));
  gtk::ClickListHeaderForTest(*list_, 0, false);
  for (int row = 1; row < kRows; ++row) {
    ASSERT_LE(list_->GetItemText(row - 1, 0), list_->GetItemText(row, 0)) << row;
  }
  Settle();

  // Scrolling far down shows the row asked for; the model learns the top.
  list_->EnsureVisible(9000);
  ASSERT_TRUE(RunLoopForTest(
      [&] {
        Settle();
        const int top = gtk::ListTopRowForTest(*list_);
        return top > 8900 && top <= 9000;
      },
      kMaxTurns));
  EXPECT_EQ(list_->top_index(), gtk::ListTopRowForTest(*list_));

  // A replacement of every row keeps the view where it was.
  std::vector<ListRow> rows;
  for (int i = 0; i < kRows; ++i) rows.push_back({{"again " + std::to_string(i), "0"}, static_cast<std::uintptr_t>(i), -1});
  const int top = list_->top_index();
  list_->ReplaceAllRows(std::move(rows));
  Settle();
  EXPECT_EQ(gtk::ListTopRowForTest(*list_), top);
}

TEST_F(ListViewGtkTest, MouseAndKeysGoThroughTheModel) {
  Fill();
  Settle();
  gtk::ClickListRowForTest(*list_, 2, false);
  EXPECT_EQ(list_->GetNextSelected(), 2);
  EXPECT_EQ(dialog_.codes.back(), kNmClick);
  dialog_.codes.clear();
  // The key arrives while row 2 still has the focus, then the row moves.
  EXPECT_TRUE(gtk::SendKeyForTest(dialog_, kVkDown, false));
  EXPECT_EQ(dialog_.focus_at_key, 2);
  ASSERT_FALSE(dialog_.codes.empty());
  EXPECT_EQ(dialog_.codes.front(), kLvnKeyDown);
  EXPECT_EQ(list_->GetNextSelected(), 3);
  EXPECT_EQ(list_->selected_count(), 1);

  gtk::ClickListRowForTest(*list_, 5, true);
  EXPECT_EQ(dialog_.codes.back(), kNmRClick);
  EXPECT_EQ(list_->GetNextSelected(), 5);
  // Shift with the click selects the range from the row last clicked.
  gtk::ClickListRowForTest(*list_, 8, false, /*shift=*/true);
  EXPECT_EQ(list_->selected_count(), 4);
  EXPECT_EQ(list_->GetNextSelected(), 5);
  EXPECT_EQ(list_->focus_row(), 8);

  // A double click on a header button is reported after its clicks.
  dialog_.codes.clear();
  gtk::ClickListHeaderForTest(*list_, 1, true);
  EXPECT_EQ(dialog_.codes, (std::vector<int>{kLvnColumnClick, kLvnColumnClick, kHdnItemDblClick}));
}

// A last column that fills the rest of the list ends at the right edge of
// the rows' view, inside the list's frame: nothing to scroll sideways.
TEST_F(ListViewGtkTest, LastColumnFillsTheViewExactly) {
  for (int i = 0; i < 3; ++i) list_->InsertItem(i, BigListDialog::NameOf(static_cast<std::uintptr_t>(i)));
  list_->SetColumnWidth(1, kAutoSizeUseHeader);
  gtk::SnapshotForTest(dialog_, ::testing::TempDir() + "list_fill_gtk.png");
  const int view = gtk::ListViewWidthForTest(*list_);
  ASSERT_GT(view, 0);
  EXPECT_LT(view, list_->rect().width());  // the frame takes its part
  EXPECT_EQ(list_->GetColumnWidth(0) + list_->GetColumnWidth(1), view);
  EXPECT_EQ(gtk::ListSidewaysScrollForTest(*list_), 0);
}

// A cell too narrow for its text shows the whole text when the pointer
// rests on it, and so does a title cut; a cell or title shown whole has no
// tooltip.
TEST_F(ListViewGtkTest, ACutCellOrTitleShowsItsWholeTextOnHover) {
  const std::string long_name = "a program name far too long for the width the column has been given.exe";
  list_->InsertItem(0, long_name);
  list_->InsertItem(1, "short");
  list_->SetColumnWidth(0, 80);
  list_->InsertColumn(2, "A title far wider than its column", 40);
  Settle();
  EXPECT_EQ(gtk::ListCellTooltipForTest(*list_, 0, 0), long_name);
  EXPECT_EQ(gtk::ListCellTooltipForTest(*list_, 1, 0), "");
  EXPECT_EQ(gtk::ListHeaderTooltipForTest(*list_, 2), "A title far wider than its column");
  EXPECT_EQ(gtk::ListHeaderTooltipForTest(*list_, 0), "");
}

// A selected row taken out of the list (a closed connection) leaves no row
// shown as selected that the model does not hold selected: GTK would
// select the row that takes its place.
TEST_F(ListViewGtkTest, ADeletedSelectedRowLeavesNoOtherRowShownSelected) {
  for (int i = 0; i < 3; ++i) list_->InsertItem(i, BigListDialog::NameOf(static_cast<std::uintptr_t>(i)));
  Settle();
  // Clicked through the display server, so that GTK moves its own cursor.
  ASSERT_TRUE(gtk::ClickListRowOnScreenForTest(*list_, 0));
  ASSERT_TRUE(RunLoopForTest([&] { return list_->GetNextSelected() == 0; }, 300));
  Settle();
  ASSERT_EQ(gtk::ShownSelectedRowsForTest(*list_), std::vector<int>{0});
  ASSERT_TRUE(list_->DeleteItem(0));
  Settle();
  EXPECT_EQ(list_->selected_count(), 0);
  EXPECT_EQ(gtk::ShownSelectedRowsForTest(*list_), std::vector<int>{});

  // A selected row below a deleted one stays shown selected at its new index.
  ASSERT_TRUE(gtk::ClickListRowOnScreenForTest(*list_, 1));
  ASSERT_TRUE(RunLoopForTest([&] { return list_->GetNextSelected() == 1; }, 300));
  ASSERT_TRUE(list_->DeleteItem(0));
  Settle();
  EXPECT_EQ(list_->GetNextSelected(), 0);
  EXPECT_EQ(gtk::ShownSelectedRowsForTest(*list_), std::vector<int>{0});
}

// Accessibility tools read each cell's own text, not the text the row
// height is measured by.
TEST_F(ListViewGtkTest, CellsGiveTheirTextsToAccessibilityTools) {
  for (int i = 0; i < 2; ++i) list_->InsertItem(i, BigListDialog::NameOf(static_cast<std::uintptr_t>(i)));
  list_->SetItemText(0, 1, "42");
  list_->SetItemText(1, 1, "");
  Settle();
  EXPECT_EQ(gtk::ListCellAccessibleTextForTest(*list_, 0, 0), BigListDialog::NameOf(0));
  EXPECT_EQ(gtk::ListCellAccessibleTextForTest(*list_, 0, 1), "42");
  EXPECT_EQ(gtk::ListCellAccessibleTextForTest(*list_, 1, 0), BigListDialog::NameOf(1));
  EXPECT_EQ(gtk::ListCellAccessibleTextForTest(*list_, 1, 1), "");
}

}  // namespace
}  // namespace platform::ui
