/*
 * Checks two list wrappers attached to the list views of one dialog: one colours selected rows,
 * the other fits a column when its header is double-clicked. The tests act on the underlying
 * ListView as a user or the painter would, then read colours and widths back. The dialog records
 * the notifications that reach it, which shows what the wrappers keep to themselves. The last test
 * destroys a wrapper while its list lives on.
 */
#include "console/controls/styled_list_ctrl.h"

#include <string>
#include <vector>

#include "console/framework/dialog.h"
#include "tests/support/ui_fixture.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::ListView;
using platform::ui::Rgb;

constexpr int kStyled = 1001;
constexpr int kAutoSized = 1002;

platform::ui::DialogTemplate ListsTemplate() {
  platform::ui::DialogTemplate t;
  t.cx = 300;
  t.cy = 200;
  t.controls = {{ControlKind::kListView, kStyled, "", 0, 0, 300, 90, 0},
                {ControlKind::kListView, kAutoSized, "", 0, 100, 300, 90, 0}};
  return t;
}

// The wrappers are attached in OnInitDialog, so their list() is usable only after Create has
// succeeded.
class ListsDialog : public CDialog {
 public:
  ListsDialog() : CDialog(ListsTemplate()) {}
  CStyledListCtrl styled;
  CAutoSizeListCtrl auto_sized;
  std::vector<int> codes_seen;

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    styled.SubclassDlgItem(kStyled, this);
    auto_sized.SubclassDlgItem(kAutoSized, this);
    return TRUE;
  }
  platform::ui::LResult OnNotify(const platform::ui::NotifyHeader& header) override {
    // Recorded before the base class handles it, so the log holds whatever gets as far as the
    // dialog.
    codes_seen.push_back(header.code);
    return CDialog::OnNotify(header);
  }
};

class StyledListTest : public rlx_test::UiTest {
 protected:
  void SetUp() override {
    rlx_test::UiTest::SetUp();
    ASSERT_TRUE(dialog_.Create());
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    rlx_test::UiTest::TearDown();
  }
  ListsDialog dialog_;
};

TEST_F(StyledListTest, SelectedRowsAreBlackOnLightBlueAndStaySelected) {
  ListView* list = dialog_.styled.list();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->look().styled_header);
  EXPECT_EQ(list->look().background, Rgb(255, 255, 255));
  list->InsertColumn(0, "Application", 120);
  list->InsertItem(0, "agent.exe");
  list->InsertItem(1, "browser.exe");
  EXPECT_TRUE(dialog_.styled.SelectItem(1, TRUE));

  const platform::ui::RowColours selected = list->CustomDraw(1);
  EXPECT_EQ(selected.text, Rgb(0, 0, 0));
  EXPECT_EQ(selected.background, Rgb(0xE1, 0xEE, 0xF7));
  // The theme's highlight must be off for this row, or it would be drawn in place of the light
  // blue.
  EXPECT_FALSE(selected.highlight);
  EXPECT_TRUE(dialog_.styled.IsItemSelected(1));

  // An unselected row keeps the default colours and leaves the highlight to the theme.
  const platform::ui::RowColours plain = list->CustomDraw(0);
  EXPECT_EQ(plain.text, platform::ui::kColourDefault);
  EXPECT_EQ(plain.background, platform::ui::kColourDefault);
  EXPECT_TRUE(plain.highlight);
  // The list answers its own custom draw; the dialog never sees it.
  for (int code : dialog_.codes_seen) EXPECT_NE(code, platform::ui::kNmCustomDraw);

  EXPECT_TRUE(dialog_.styled.SelectItem(1, FALSE));
  EXPECT_FALSE(dialog_.styled.IsItemSelected(1));
  // The list has two rows, so row 5 doesn't exist and the call reports failure.
  EXPECT_FALSE(dialog_.styled.SelectItem(5, TRUE));
}

TEST_F(StyledListTest, HeaderDoubleClickFitsTheWiderOfTitleAndCells) {
  ListView* list = dialog_.auto_sized.list();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->look().background, platform::ui::kColourDefault);
  struct Case {
    const char* title;
    const char* cell;
    bool title_wins;
  };
  // One case for each side of the comparison: a long title over a short cell, then a short title
  // over a long cell. Rows and columns are removed first, so no width carries over from the case
  // before.
  for (const Case& c : {Case{"Remote address", "a", true}, Case{"Port", "a much longer cell text", false}}) {
    list->DeleteAllItems();
    while (list->column_count() > 0) list->DeleteColumn(0);
    // The fitted column is not the last one, which would fill the rest.
    list->InsertColumn(0, c.title, 30);
    list->InsertColumn(1, "Last", 30);
    list->InsertItem(0, "x");
    list->InsertItem(1, c.cell);
    list->UserHeaderDoubleClick(0);
    // Row 1 holds the case's cell; the "x" in row 0 is there so that the fit must look beyond the
    // first row.
    const int expected = c.title_wins ? list->TitleWidth(0) : list->CellWidth(1, 0);
    EXPECT_EQ(list->GetColumnWidth(0), expected) << c.title;
    // These two checks keep the case meaningful: the width really grew from 30, and title and cell
    // differ, so fitting to the wrong one would show.
    EXPECT_GT(expected, 30) << c.title;
    EXPECT_NE(list->TitleWidth(0), list->CellWidth(1, 0)) << c.title;
  }
  // The header double-click is the list's own business.
  for (int code : dialog_.codes_seen) EXPECT_NE(code, platform::ui::kHdnItemDblClick);
}

TEST_F(StyledListTest, ListOutlivingItsOwnerObjectStopsCallingIt) {
  // Attaches a second wrapper to a list that dialog_.styled already serves. The list belongs to
  // the dialog, so the pointer stays valid after the wrapper is gone.
  auto owner = std::make_unique<CStyledListCtrl>();
  ASSERT_TRUE(owner->SubclassDlgItem(kStyled, &dialog_));
  ListView* list = owner->list();
  list->InsertColumn(0, "Name", 50);
  list->InsertItem(0, "a");
  // The row is selected through the list itself, so with a live wrapper its highlight would be
  // off.
  list->SetItemState(0, platform::ui::kStateSelected, platform::ui::kStateSelected);
  owner.reset();
  // Custom draw now reaches the dialog, which leaves the colours alone.
  EXPECT_TRUE(list->CustomDraw(0).highlight);
}

}  // namespace
