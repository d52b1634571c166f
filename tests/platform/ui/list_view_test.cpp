#include "platform/ui/list_view.h"

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "tests/support/ui_fixture.h"

namespace platform::ui {
namespace {

constexpr int kList = 1001;
constexpr int kSingle = 1002;

DialogTemplate ListTemplate() {
  DialogTemplate t;
  t.cx = 200;
  t.cy = 150;
  // 200 x 140 units are 300 x 228 pixels: 12 rows of the model's metrics.
  t.controls = {{ControlKind::kListView, kList, "", 0, 0, 200, 140, 0},
                {ControlKind::kListView, kSingle, "", 0, 0, 100, 40, kStyleSingleSel}};
  return t;
}

// One notification as the parent saw it, with what the list showed then.
struct Seen {
  int code = 0;
  int item = -1;
  int vk = 0;
  int focus_then = -1;
  Point point;
  bool operator==(const Seen&) const = default;
};

class ListDialog : public Dialog {
 public:
  ListDialog() : Dialog(ListTemplate()) {}
  ListView* list() { return Item<ListView>(kList); }
  std::vector<Seen> seen;

 protected:
  LResult OnNotify(const NotifyHeader& header) override {
    if (header.id != kList || header.code == kNmCustomDraw) return 0;
    Seen s{header.code, -1, 0, list()->focus_row(), {}};
    if (header.code == kLvnKeyDown) s.vk = reinterpret_cast<const KeyDownNotify&>(header).vk;
    if (header.code == kLvnItemChanged) s.item = reinterpret_cast<const ListViewNotify&>(header).item;
    if (header.code == kNmClick || header.code == kNmRClick || header.code == kNmDblClk) {
      const auto& click = reinterpret_cast<const ItemActivateNotify&>(header);
      s.item = click.item;
      s.point = click.point;
    }
    if (header.code == kLvnColumnClick) s.item = reinterpret_cast<const ColumnNotify&>(header).column;
    seen.push_back(s);
    return 0;
  }
};

// Rows of a process list; the item data is the index into this table.
struct Proc {
  const char* name;
  int pid;
};
constexpr Proc kProcs[] = {{"svchost.exe", 880}, {"explorer.exe", 1504}, {"Agent.exe", 12},
                           {"svchost.exe", 412}, {"browser.exe", 2210}};

// Key: the column (0 name, 1 pid), plus 0x100 for descending order.
int CompareProcs(std::uintptr_t a, std::uintptr_t b, std::uintptr_t key) {
  const Proc& pa = kProcs[a];
  const Proc& pb = kProcs[b];
  int order = (key & 0xFF) == 0 ? std::string(pa.name).compare(pb.name) : pa.pid - pb.pid;
  return (key & 0x100) != 0 ? -order : order;
}

class ListViewTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    ASSERT_TRUE(dialog_.Create());
    list_ = dialog_.list();
    list_->InsertColumn(0, "Name", 100);
    list_->InsertColumn(1, "PID", 50, ColumnAlign::kRight);
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    rlx_test::UiTest::TearDown();
  }
  void FillProcs() {
    for (std::size_t i = 0; i < std::size(kProcs); ++i) {
      const int row = list_->InsertItem(static_cast<int>(i), kProcs[i].name);
      list_->SetItemText(row, 1, std::to_string(kProcs[i].pid));
      list_->SetItemData(row, i);
    }
  }
  std::vector<std::string> Column(int column) {
    std::vector<std::string> out;
    for (int row = 0; row < list_->item_count(); ++row) out.push_back(list_->GetItemText(row, column));
    return out;
  }
  void Fill(int count) {
    list_->SetRedraw(false);
    for (int i = 0; i < count; ++i) {
      list_->InsertItem(i, "row " + std::to_string(i));
      list_->SetItemData(i, static_cast<std::uintptr_t>(i));
    }
    list_->SetRedraw(true);
  }

  ListDialog dialog_;
  ListView* list_ = nullptr;
};

TEST_F(ListViewTest, SortsByTheCallersKeyStablyAndSelectionFollowsTheRows) {
  FillProcs();
  list_->SetItemState(1, kStateSelected | kStateFocused, kStateSelected | kStateFocused);  // explorer.exe
  ASSERT_TRUE(list_->SortItems(CompareProcs, 0));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Agent.exe", "browser.exe", "explorer.exe", "svchost.exe",
                                                 "svchost.exe"}));
  // Equal names keep their order: 880 was inserted before 412.
  EXPECT_EQ(list_->GetItemText(3, 1), "880");
  EXPECT_EQ(list_->GetNextSelected(), 2);
  EXPECT_EQ(list_->focus_row(), 2);
  EXPECT_EQ(list_->GetItemData(2), 1u);

  ASSERT_TRUE(list_->SortItems(CompareProcs, 1 | 0x100));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"2210", "1504", "880", "412", "12"}));
  EXPECT_EQ(list_->GetItemText(list_->GetNextSelected(), 0), "explorer.exe");
  EXPECT_FALSE(list_->SortItems(nullptr, 0));

  // An order worked out by the owner: the rows and their states move; an
  // order that is not a permutation of the rows changes nothing.
  ASSERT_TRUE(list_->ReorderItems({4, 3, 2, 1, 0}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"12", "412", "880", "1504", "2210"}));
  EXPECT_EQ(list_->GetItemText(list_->GetNextSelected(), 0), "explorer.exe");
  EXPECT_EQ(list_->GetItemText(list_->focus_row(), 0), "explorer.exe");
  for (const std::vector<int>& bad : {std::vector<int>{0, 1, 2, 3}, std::vector<int>{0, 1, 2, 3, 3},
                                      std::vector<int>{0, 1, 2, 3, 5}, std::vector<int>{-1, 1, 2, 3, 4}})
    EXPECT_FALSE(list_->ReorderItems(bad));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"12", "412", "880", "1504", "2210"}));
}

TEST_F(ListViewTest, KeyDownReachesTheParentBeforeTheSelectionMoves) {
  Fill(30);
  list_->UserClick(3, 0, Point{5, 60}, ListView::Click::kLeft);
  dialog_.seen.clear();
  list_->UserKeyDown(kVkDown);
  // The key first, while row 3 still has the focus; then row 3 loses the
  // selection and row 4 gains it.
  ASSERT_GE(dialog_.seen.size(), 3u);
  EXPECT_EQ(dialog_.seen[0], (Seen{kLvnKeyDown, -1, kVkDown, 3, {}}));
  EXPECT_EQ(dialog_.seen[1].code, kLvnItemChanged);
  EXPECT_EQ(dialog_.seen[1].item, 3);
  EXPECT_EQ(dialog_.seen.back().item, 4);
  EXPECT_EQ(list_->focus_row(), 4);
  EXPECT_EQ(list_->selected_count(), 1);

  // Paging and the ends keep the focus row in view.
  struct Case {
    int vk;
    int focus;
    int top;
  };
  const int page = list_->count_per_page();
  for (const Case& c : {Case{kVkEnd, 29, 30 - page}, Case{kVkPrior, 29 - page, 29 - page},
                        Case{kVkHome, 0, 0}, Case{kVkUp, 0, 0}, Case{kVkNext, page, 1}}) {
    list_->UserKeyDown(c.vk);
    EXPECT_EQ(list_->focus_row(), c.focus) << c.vk;
    EXPECT_EQ(list_->GetNextSelected(), c.focus) << c.vk;
    EXPECT_EQ(list_->top_index(), c.top) << c.vk;
  }
  // Any other key is only reported.
  dialog_.seen.clear();
  list_->UserKeyDown(kVkDelete);
  EXPECT_EQ(dialog_.seen, (std::vector<Seen>{{kLvnKeyDown, -1, kVkDelete, page, {}}}));
}

TEST_F(ListViewTest, ClicksSelectAndReportRowAndPosition) {
  FillProcs();
  list_->UserClick(1, 0, Point{10, 40}, ListView::Click::kLeft);
  list_->UserClick(3, 1, Point{80, 75}, ListView::Click::kLeft, /*ctrl=*/true);
  EXPECT_EQ(list_->selected_count(), 2);
  // A right click on a selected row keeps the selection; on another row it
  // selects that row alone, before the parent hears of it.
  dialog_.seen.clear();
  list_->UserClick(3, 1, Point{80, 75}, ListView::Click::kRight);
  EXPECT_EQ(list_->selected_count(), 2);
  EXPECT_EQ(dialog_.seen, (std::vector<Seen>{{kNmRClick, 3, 0, 3, Point{80, 75}}}));
  list_->UserClick(0, 0, Point{4, 20}, ListView::Click::kRight);
  EXPECT_EQ(list_->selected_count(), 1);
  EXPECT_EQ(dialog_.seen.back(), (Seen{kNmRClick, 0, 0, 0, Point{4, 20}}));
  list_->UserClick(0, 0, Point{4, 20}, ListView::Click::kDouble);
  EXPECT_EQ(dialog_.seen.back().code, kNmDblClk);
  // A click in the empty space below the rows clears the selection.
  list_->UserClick(-1, 0, Point{4, 200}, ListView::Click::kLeft);
  EXPECT_EQ(list_->selected_count(), 0);
  EXPECT_EQ(dialog_.seen.back(), (Seen{kNmClick, -1, 0, 0, Point{4, 200}}));
  list_->UserHeaderClick(1);
  EXPECT_EQ(dialog_.seen.back(), (Seen{kLvnColumnClick, 1, 0, 0, {}}));
}

TEST_F(ListViewTest, ShiftExtendsTheSelectionFromTheAnchor) {
  Fill(10);
  auto selected = [&] {
    std::vector<int> rows;
    for (int row = list_->GetNextSelected(); row >= 0; row = list_->GetNextSelected(row)) rows.push_back(row);
    return rows;
  };
  list_->UserClick(3, 0, {}, ListView::Click::kLeft);
  list_->UserClick(6, 0, {}, ListView::Click::kLeft, false, /*shift=*/true);
  EXPECT_EQ(selected(), (std::vector<int>{3, 4, 5, 6}));
  EXPECT_EQ(list_->focus_row(), 6);
  // A second shift-click ranges from the same anchor, upwards too; only the
  // rows whose state changed are reported.
  dialog_.seen.clear();
  list_->UserClick(1, 0, {}, ListView::Click::kLeft, false, true);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
  std::vector<int> reported;
  for (const Seen& s : dialog_.seen) {
    if (s.code == kLvnItemChanged) reported.push_back(s.item);
  }
  EXPECT_EQ(reported, (std::vector<int>{1, 2, 4, 5, 6}));
  // Shift with the arrows extends from the anchor and moves the focus.
  list_->UserKeyDown(kVkDown, /*shift=*/true);
  EXPECT_EQ(selected(), (std::vector<int>{2, 3}));
  EXPECT_EQ(list_->focus_row(), 2);
  list_->UserKeyDown(kVkEnd, true);
  EXPECT_EQ(selected(), (std::vector<int>{3, 4, 5, 6, 7, 8, 9}));
  // A ctrl-click moves the anchor; an arrow without shift selects one row
  // and moves it again.
  list_->UserClick(5, 0, {}, ListView::Click::kLeft, /*ctrl=*/true);
  list_->UserClick(7, 0, {}, ListView::Click::kLeft, false, true);
  EXPECT_EQ(selected(), (std::vector<int>{5, 6, 7}));
  list_->UserKeyDown(kVkUp);
  list_->UserKeyDown(kVkUp, true);
  EXPECT_EQ(selected(), (std::vector<int>{5, 6}));
  // The anchor moves with its row through a sort (here a reversal).
  list_->SortItems([](std::uintptr_t a, std::uintptr_t b, std::uintptr_t) { return static_cast<int>(b) - static_cast<int>(a); }, 0);
  list_->UserClick(1, 0, {}, ListView::Click::kLeft, false, true);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));  // rows of data 8, 7, 6
  // Without an anchor (its row was deleted) the range starts at the focus row.
  list_->UserClick(4, 0, {}, ListView::Click::kLeft);
  list_->DeleteItem(4);
  list_->SetItemState(0, kStateFocused, kStateFocused);
  list_->UserClick(2, 0, {}, ListView::Click::kLeft, false, true);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
  // A single-selection list selects the clicked row alone.
  ListView* single = dialog_.Item<ListView>(kSingle);
  single->InsertColumn(0, "Zone", 60);
  for (int i = 0; i < 3; ++i) single->InsertItem(i, "zone");
  single->UserClick(0, 0, {}, ListView::Click::kLeft);
  single->UserClick(2, 0, {}, ListView::Click::kLeft, false, true);
  single->UserKeyDown(kVkUp, true);
  EXPECT_EQ(single->selected_count(), 1);
  EXPECT_EQ(single->GetNextSelected(), 1);
}

TEST_F(ListViewTest, SingleSelectionListKeepsOneRow) {
  ListView* single = dialog_.Item<ListView>(kSingle);
  single->InsertColumn(0, "Zone", 60);
  for (int i = 0; i < 3; ++i) single->InsertItem(i, "zone");
  single->UserClick(0, 0, {}, ListView::Click::kLeft);
  single->UserClick(2, 0, {}, ListView::Click::kLeft, /*ctrl=*/true);
  EXPECT_EQ(single->selected_count(), 1);
  EXPECT_EQ(single->GetNextSelected(), 2);
  single->SetItemState(-1, kStateSelected, kStateSelected);
  EXPECT_EQ(single->selected_count(), 1);
}

TEST_F(ListViewTest, ReplacingAllRowsKeepsSelectionByItemDataAndTheTopRow) {
  Fill(100);
  list_->SetItemState(40, kStateSelected | kStateFocused, kStateSelected | kStateFocused);
  list_->SetItemState(42, kStateSelected, kStateSelected);
  list_->EnsureVisible(60);
  const int top = list_->top_index();
  ASSERT_GT(top, 0);
  // The refresh lost row 42 and put a new row first.
  std::vector<ListRow> rows;
  rows.push_back({{"new"}, 1000, -1});
  for (int i = 0; i < 100; ++i) {
    if (i != 42) rows.push_back({{"row " + std::to_string(i), "x"}, static_cast<std::uintptr_t>(i), -1});
  }
  list_->ReplaceAllRows(std::move(rows));
  EXPECT_EQ(list_->item_count(), 100);
  EXPECT_EQ(list_->selected_count(), 1);
  EXPECT_EQ(list_->GetItemData(list_->GetNextSelected()), 40u);
  EXPECT_EQ(list_->focus_row(), 41);
  EXPECT_EQ(list_->top_index(), top);
  EXPECT_EQ(list_->GetItemText(1, 1), "x");
}

TEST_F(ListViewTest, ColumnsAndRowsKeepTheirTexts) {
  FillProcs();
  list_->InsertColumn(1, "User", 40);
  EXPECT_EQ(list_->GetItemText(0, 2), "880");
  EXPECT_EQ(list_->GetItemText(0, 1), "");
  EXPECT_TRUE(list_->DeleteItem(0));
  EXPECT_EQ(list_->GetItemText(0, 0), "explorer.exe");
  EXPECT_EQ(list_->FindItemByData(3), 2);
  EXPECT_EQ(list_->FindItemByData(3, 2), -1);
  EXPECT_FALSE(list_->SetItemText(0, 7, "beyond the columns"));
  list_->DeleteAllItems();
  EXPECT_EQ(list_->item_count(), 0);
  EXPECT_EQ(list_->focus_row(), -1);
}

// A column fitted to its title before the rows come widens to its widest
// cell once they are in, however they come (the last column still fills
// the rest); a width set in pixels or dragged by the user stays.
TEST_F(ListViewTest, ColumnsFittedBeforeTheirRowsWidenToTheWidestCell) {
  const std::string wide = "a name far wider than its title";
  struct Case {
    const char* how;
    int widest_row;
    std::function<void(ListView&)> fill;
  };
  const auto bulk = [&](int count, int widest_row) {
    return [&wide, count, widest_row](ListView& list) {
      list.SetRedraw(false);
      for (int i = 0; i < count; ++i) list.InsertItem(i, i == widest_row ? wide : "row " + std::to_string(i));
      list.SetRedraw(true);
    };
  };
  const Case cases[] = {
      {"a bulk fill", 1, bulk(3, 1)},
      {"thousands of rows, the widest far down", 4321, bulk(5000, 4321)},
      {"row by row, the text set after the row",
       1,
       [&](ListView& list) {
         for (int i = 0; i < 3; ++i) list.InsertItem(i, "row");
         list.SetItemText(1, 0, wide);
       }},
      {"all rows replaced", 0, [&](ListView& list) { list.ReplaceAllRows({{{wide, "1"}, 0, -1}, {{"x", "2"}, 1, -1}}); }},
  };
  for (const Case& c : cases) {
    list_->DeleteAllItems();
    for (int i = 1; i >= 0; --i) list_->SetColumnWidth(i, kAutoSizeUseHeader);
    EXPECT_EQ(list_->GetColumnWidth(0), list_->TitleWidth(0)) << c.how;
    c.fill(*list_);
    EXPECT_EQ(list_->GetColumnWidth(0), list_->CellWidth(c.widest_row, 0)) << c.how;
    EXPECT_EQ(list_->GetColumnWidth(1), list_->rect().width() - list_->GetColumnWidth(0)) << c.how;
  }
  list_->UserSetColumnWidth(0, 70);
  list_->InsertItem(0, wide + wide);
  EXPECT_EQ(list_->GetColumnWidth(0), 70);
  list_->SetColumnWidth(0, kAutoSizeUseHeader);
  list_->SetColumnWidth(0, 80);
  list_->InsertItem(0, wide + wide + wide);
  EXPECT_EQ(list_->GetColumnWidth(0), 80);
}


// Fitting columns wider together than the list: the widest are cut to one
// width, never below their titles, so every column ends inside the list
// while the narrow ones keep their whole texts; a wider list gives them
// their whole widths back.
TEST_F(ListViewTest, FittedColumnsWiderThanTheListCutTheWidestOnly) {
  list_->InsertColumn(2, "Address(es)", 60);
  list_->InsertColumn(3, "Path", 60);
  const std::string address(15, '9');
  const std::string path = "C:\\" + std::string(200, 'p') + ".exe";
  const int row = list_->InsertItem(0, "svc.exe");
  list_->SetItemText(row, 1, "704");
  list_->SetItemText(row, 2, address);
  list_->SetItemText(row, 3, path);
  for (int i = 0; i < list_->column_count(); ++i) list_->SetColumnWidth(i, kAutoSizeUseHeader);
  const int view = list_->rect().width();
  ASSERT_LT(list_->CellWidth(row, 0) + list_->TitleWidth(1) + list_->CellWidth(row, 2), view);
  ASSERT_GT(list_->CellWidth(row, 3), view);

  const auto check = [&](const char* when) {
    int right = 0;
    for (int i = 0; i < list_->column_count(); ++i) {
      right += list_->GetColumnWidth(i);
      EXPECT_GE(list_->GetColumnWidth(i), list_->TitleWidth(i)) << when << " column " << i;
    }
    EXPECT_LE(right, view) << when;
    EXPECT_EQ(list_->GetColumnWidth(0), list_->CellWidth(row, 0)) << when;  // the program name whole
    EXPECT_EQ(list_->GetColumnWidth(1), std::max(list_->TitleWidth(1), list_->CellWidth(row, 1))) << when;
    EXPECT_LT(list_->GetColumnWidth(3), list_->CellWidth(row, 3)) << when;  // the path gives way
  };
  check("fitted");
  // Rows filled in bulk after the columns were fitted.
  list_->DeleteAllItems();
  list_->SetRedraw(false);
  list_->InsertItem(0, "svc.exe");
  list_->SetItemText(0, 1, "704");
  list_->SetItemText(0, 2, address);
  list_->SetItemText(0, 3, path);
  list_->SetRedraw(true);
  check("bulk fill");
  EXPECT_EQ(list_->GetColumnWidth(2), list_->CellWidth(row, 2));  // narrower than the cut: whole

  const Rect at = list_->rect();
  list_->Move({at.left, at.top, at.left + list_->CellWidth(row, 3) * 2, at.bottom});
  EXPECT_EQ(list_->GetColumnWidth(3), list_->rect().width() - list_->GetColumnWidth(0) - list_->GetColumnWidth(1) -
                                          list_->GetColumnWidth(2));
  EXPECT_GE(list_->GetColumnWidth(3), list_->CellWidth(row, 3));
}


// Titles that alone are wider than the list: the long titles over short
// cells give way first, then the columns still widest, so every column
// ends inside the list and the short cells stay whole.
TEST_F(ListViewTest, TitlesWiderThanTheListGiveWayBeforeTheShortCells) {
  const int view = list_->rect().width();
  list_->InsertColumn(2, std::string(static_cast<std::size_t>(view / 6), 'R'), 60);  // a long title
  list_->InsertColumn(3, "Path", 60);
  const int row = list_->InsertItem(0, "svc.exe");
  list_->SetItemText(row, 1, "704");
  list_->SetItemText(row, 2, "unlimited");
  list_->SetItemText(row, 3, std::string(200, 'p'));
  for (int i = 0; i < list_->column_count(); ++i) list_->SetColumnWidth(i, kAutoSizeUseHeader);
  ASSERT_GT(list_->TitleWidth(0) + list_->TitleWidth(1) + list_->TitleWidth(2) + list_->TitleWidth(3), view);
  int right = 0;
  for (int i = 0; i < list_->column_count(); ++i) right += list_->GetColumnWidth(i);
  EXPECT_LE(right, view);
  for (int column : {0, 1, 2}) EXPECT_GE(list_->GetColumnWidth(column), list_->CellWidth(row, column)) << column;
  EXPECT_LT(list_->GetColumnWidth(2), list_->TitleWidth(2));
}

// A long title over short cells (a rate's "unlimited" under its long
// title) holds its whole width only while there is room: with the columns
// cut, it gives way down to its cells before a program name is cut to its
// short title. A cell still cut shows its whole text on hover.
TEST_F(ListViewTest, ALongTitleOverShortCellsGivesWayBeforeTheCellsOfOthers) {
  const Rect at = list_->rect();
  list_->Move({at.left, at.top, at.left + 500, at.bottom});
  const int view = list_->rect().width();
  list_->InsertColumn(2, std::string(45, 'R'), 60);
  list_->InsertColumn(3, "Path", 60);
  const std::string path = "C:\\" + std::string(200, 'p') + ".exe";
  const int row = list_->InsertItem(0, "mailclient.exe");
  list_->SetItemText(row, 1, "704");
  list_->SetItemText(row, 2, "unlimited");
  list_->SetItemText(row, 3, path);
  for (int i = 0; i < list_->column_count(); ++i) list_->SetColumnWidth(i, kAutoSizeUseHeader);
  // The titles fit, and with the long title whole the name would be cut.
  int titles = 0;
  for (int i = 0; i < list_->column_count(); ++i) titles += list_->TitleWidth(i);
  ASSERT_LT(titles, view);
  ASSERT_LT(view - list_->TitleWidth(2) - list_->GetColumnWidth(1), 2 * list_->CellWidth(row, 0));

  int right = 0;
  for (int i = 0; i < list_->column_count(); ++i) right += list_->GetColumnWidth(i);
  EXPECT_LE(right, view);
  EXPECT_GE(list_->GetColumnWidth(0), list_->CellWidth(row, 0));  // the program's name whole
  EXPECT_GE(list_->GetColumnWidth(2), list_->CellWidth(row, 2));  // "unlimited" whole
  EXPECT_LT(list_->GetColumnWidth(2), list_->TitleWidth(2));      // its title cut
  EXPECT_LT(list_->GetColumnWidth(3), list_->CellWidth(row, 3));  // the path cut
  EXPECT_EQ(list_->CutCellText(row, 3), path);
  EXPECT_EQ(list_->CutCellText(row, 0), "");
  EXPECT_EQ(list_->CutCellText(row, 9), "");
  EXPECT_EQ(list_->CutCellText(5, 3), "");
}

// Columns of full paths beside the program's name give way first, down
// to a few characters, so that the name and a whole address range stay
// readable where a common cut would have cut them too; set back to plain
// fitting, the path column is cut like any other again.
TEST_F(ListViewTest, PathColumnsGiveWayBeforeTheCellsOfOthers) {
  const Rect at = list_->rect();
  list_->Move({at.left, at.top, at.left + 420, at.bottom});
  const int view = list_->rect().width();
  list_->DeleteColumn(1);
  list_->InsertColumn(1, "Address(es)", 60);
  list_->InsertColumn(2, "Path", 60);
  list_->InsertColumn(3, "Parent Path", 60);
  const std::string path = "C:\\Program Files\\" + std::string(60, 'p') + ".exe";
  const int row = list_->InsertItem(0, "remote_desktop_client.exe");
  list_->SetItemText(row, 1, "0.0.0.0 - 255.255.255.255");
  list_->SetItemText(row, 2, path);
  list_->SetItemText(row, 3, path);
  for (int i : {0, 1}) list_->SetColumnWidth(i, kAutoSizeUseHeader);
  for (int i : {2, 3}) list_->SetColumnWidth(i, kAutoSizeGivingWay);
  const int name = list_->CellWidth(row, 0);
  const int range = list_->CellWidth(row, 1);
  // A common cut of all four would cut the range.
  ASSERT_LT(name + range + 2 * 40, view);
  ASSERT_GT(name + 3 * range, view);

  int right = 0;
  for (int i = 0; i < list_->column_count(); ++i) right += list_->GetColumnWidth(i);
  EXPECT_LE(right, view);
  EXPECT_EQ(list_->GetColumnWidth(0), name);
  EXPECT_EQ(list_->GetColumnWidth(1), range);
  for (int i : {2, 3}) {
    EXPECT_GE(list_->GetColumnWidth(i), 40) << i;
    EXPECT_EQ(list_->CutCellText(row, i), path) << i;
  }

  list_->SetColumnWidth(2, kAutoSizeUseHeader);
  list_->SetColumnWidth(3, kAutoSizeUseHeader);
  EXPECT_LT(list_->GetColumnWidth(1), range);
}

}  // namespace
}  // namespace platform::ui
