// The list view in report mode: titled columns, rows with a text per column,
// a pointer-sized item data and an image from an image list, single or
// multiple selection with a focus row, sorting by the caller's callback,
// and the notifications the host's list view sends its parent (WM_NOTIFY
// with the records below). Like the classic controls it is a model: code and
// tests read and set it, the User* members are what a user's action does.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/colour.h"
#include "platform/ui/control.h"
#include "platform/ui/image_list.h"

namespace platform::ui {

// List style flags (control style).
inline constexpr unsigned kStyleSingleSel = 0x0004;  // at most one selected row

enum class ColumnAlign { kLeft, kRight, kCenter };

// Special widths of SetColumnWidth.
inline constexpr int kAutoSize = -1;           // fit the widest cell, once
// Fit the wider of the title and the widest cell, and keep fitting them as
// rows come; the last column fills the rest of the width the rows are shown
// in. When the columns would be wider than the view, the widest fitting
// ones are cut to a common width, so the narrow ones (numbers, short names)
// stay whole and every column stays in view: never below their titles
// (a title wider than its cells: below its cells) while these all fit,
// else never below a few readable characters. A cell cut shows its whole
// text on hover (CutCellText).
inline constexpr int kAutoSizeUseHeader = -2;
// As kAutoSizeUseHeader, for a column of long texts that repeat what other
// columns hold (a program's full path beside its name): when the columns
// are too wide, such a column gives way first, down to a few characters,
// before any other column's cells are cut.
inline constexpr int kAutoSizeGivingWay = -3;

// Item states.
inline constexpr unsigned kStateFocused = 0x0001;
inline constexpr unsigned kStateSelected = 0x0002;

// Notification codes (WM_NOTIFY) of the list and of its header.
inline constexpr int kNmClick = -2;
inline constexpr int kNmDblClk = -3;
inline constexpr int kNmRClick = -5;
inline constexpr int kNmCustomDraw = -12;
inline constexpr int kLvnItemChanged = -101;
inline constexpr int kLvnColumnClick = -108;
inline constexpr int kLvnKeyDown = -155;
inline constexpr int kHdnItemDblClick = -323;

// kNmClick, kNmDblClk, kNmRClick: the row and column under the pointer (-1
// for none) and the position in the list's client area.
struct ItemActivateNotify {
  NotifyHeader header;
  int item = -1;
  int subitem = 0;
  Point point;
};

// kLvnItemChanged: one row's state changed (kState* bits).
struct ListViewNotify {
  NotifyHeader header;
  int item = -1;
  int subitem = 0;
  unsigned new_state = 0;
  unsigned old_state = 0;
  std::uintptr_t data = 0;
};

// kLvnColumnClick (the header was clicked) and kHdnItemDblClick (the
// header was double-clicked): `column` is the column's index.
struct ColumnNotify {
  NotifyHeader header;
  int column = -1;
};

// kLvnKeyDown: sent before the list acts on the key (moves the focus row,
// changes the selection).
struct KeyDownNotify {
  NotifyHeader header;
  int vk = 0;
};

// kNmCustomDraw: sent for each row about to be drawn. The handler may set
// the row's colours; clearing `highlight` draws a selected row with those
// colours instead of the selection highlight (its selected state stays).
struct CustomDrawNotify {
  NotifyHeader header;
  int item = -1;
  std::uintptr_t data = 0;
  unsigned state = 0;  // kState* of the row
  Colour text = kColourDefault;
  Colour background = kColourDefault;
  bool highlight = true;
};

// How a row is drawn, as the custom-draw answer left it.
struct RowColours {
  Colour text = kColourDefault;
  Colour background = kColourDefault;
  bool highlight = true;
};

struct ListColumn {
  std::string title;
  int width = 0;
  ColumnAlign align = ColumnAlign::kLeft;
  // Sized by kAutoSizeUseHeader: the width follows the title and the cells
  // until a width in pixels is set or the user drags it. `cells` is the
  // widest cell as last measured.
  bool fits = false;
  bool gives_way = false;  // sized by kAutoSizeGivingWay
  int cells = 0;
};

// A row in full, for bulk replacement.
struct ListRow {
  std::vector<std::string> texts;  // by column; missing columns are empty
  std::uintptr_t data = 0;
  int image = -1;
};

// Looks of the list (the toolkit draws them; see the backends).
struct ListLook {
  bool styled_header = false;  // the gradient header with bold titles
  Colour background = kColourDefault;  // kColourDefault: the window colour
};

class ListViewPeer;

class ListView : public Control {
 public:
  explicit ListView(int id);
  ~ListView() override;

  // ---- columns
  int InsertColumn(int index, const std::string& title, int width, ColumnAlign align = ColumnAlign::kLeft);
  bool DeleteColumn(int index);
  int column_count() const { return static_cast<int>(columns_.size()); }
  const ListColumn& column(int index) const { return columns_.at(static_cast<std::size_t>(index)); }
  // A width in pixels, or kAutoSize / kAutoSizeUseHeader. A column sized
  // by kAutoSizeUseHeader before its rows are filled widens to fit them:
  // at once for a row added or changed while the list redraws, after a
  // bulk fill when SetRedraw(true) ends it, after ReplaceAllRows.
  bool SetColumnWidth(int index, int width);
  // Fits every column to its title and cells within the list
  // (kAutoSizeUseHeader); the columns `giving_way` (full paths and other
  // long texts that repeat others) give way first (kAutoSizeGivingWay).
  // Called once all columns are in, so that only the last fills the rest.
  void FitAllColumns(std::initializer_list<int> giving_way = {});
  int GetColumnWidth(int index) const;

  // ---- rows
  // Inserts a row at `index` (clamped to the end); its index, or -1.
  int InsertItem(int index, const std::string& text, int image = -1);
  bool SetItemText(int row, int column, const std::string& text);
  std::string GetItemText(int row, int column) const;
  bool SetItemData(int row, std::uintptr_t data);
  std::uintptr_t GetItemData(int row) const;
  bool SetItemImage(int row, int image);
  int GetItemImage(int row) const;
  bool DeleteItem(int row);
  void DeleteAllItems();
  int item_count() const { return static_cast<int>(rows_.size()); }
  // The first row from `start` + 1 on whose item data is `data`, or -1.
  int FindItemByData(std::uintptr_t data, int start = -1) const;
  // Replaces every row at once, as a live list's refresh does: rows whose
  // item data was selected (or focused) stay so, the top row stays where
  // it was (as far as the new count allows). One kLvnItemChanged per row
  // whose state changed.
  void ReplaceAllRows(std::vector<ListRow> rows);

  // ---- images
  // The list's small images (not owned; it must outlive the list's use).
  void SetImageList(ImageList* images);
  ImageList* image_list() const { return images_; }

  // ---- selection and focus
  bool single_selection() const { return (style() & kStyleSingleSel) != 0; }
  // Sets the kState* bits of `mask` to those of `state` (row -1: every row).
  bool SetItemState(int row, unsigned state, unsigned mask);
  unsigned GetItemState(int row, unsigned mask) const;
  int selected_count() const;
  // The next selected row after `start` (-1 for the first), or -1.
  int GetNextSelected(int start = -1) const;
  int focus_row() const;

  // ---- scrolling
  // Scrolls so that `row` is in view.
  bool EnsureVisible(int row);
  int top_index() const { return top_; }
  // Rows that fit in the client area below the header.
  int count_per_page() const;

  // ---- drawing
  // While false, changes are not shown; turning it back on shows them all at
  // once (a bulk fill between the two costs one redraw).
  void SetRedraw(bool redraw);
  bool redraw() const { return redraw_; }
  void SetLook(const ListLook& look);
  const ListLook& look() const { return look_; }
  // Asks the parent for the colours of `row` (kNmCustomDraw). Called by the
  // backend as it draws the row.
  RowColours CustomDraw(int row);

  // ---- sorting
  // Orders the rows by `compare`(data a, data b, key): negative when a
  // comes first. Stable; selection and focus move with their rows.
  using CompareFunc = int (*)(std::uintptr_t, std::uintptr_t, std::uintptr_t);
  bool SortItems(CompareFunc compare, std::uintptr_t key);
  // Puts the rows in the order the owner worked out: `order[i]` is the
  // current index of the row that becomes row i. Each row keeps its texts,
  // data, image and states. False, changing nothing, unless `order` holds
  // every current index once.
  bool ReorderItems(const std::vector<int>& order);

  // ---- the owner's own view of the notifications
  // A handler that sees this list's notifications before the parent does,
  // as the owner object of a control sees its reflected notifications;
  // answering true keeps the notification from the parent (the result in
  // *result).
  using Reflector = std::function<bool(NotifyHeader& header, LResult* result)>;
  void SetReflector(Reflector reflector) { reflector_ = std::move(reflector); }

  // ---- what the user does (the GTK peer calls these; tests too)
  // A click on `row` (-1: empty space) at `point`: left selects the row
  // alone, then kNmClick. In a multiple-selection list ctrl toggles the row
  // and shift selects the rows from the anchor (the row last clicked or
  // moved to without shift; else the focus row) to this one, alone. Right
  // selects an unselected row then kNmRClick; double is kNmDblClk.
  enum class Click { kLeft, kRight, kDouble };
  void UserClick(int row, int column, Point point, Click click, bool ctrl = false, bool shift = false);
  // A key pressed in the list: kLvnKeyDown, then the navigation keys (up,
  // down, home, end, page up/down) move the focus row and select it alone;
  // with shift in a multiple-selection list they select the range from
  // the anchor to the new focus row instead.
  void UserKeyDown(int vk, bool shift = false);
  void UserHeaderClick(int column);
  // A header double-click: kHdnItemDblClick.
  void UserHeaderDoubleClick(int column);
  // Backend: the user dragged a column's width, or scrolled.
  void UserSetColumnWidth(int column, int width);
  void UserScrolled(int top) { top_ = top; }

  // The width the text of `row`/`column` needs (for kAutoSize).
  int CellWidth(int row, int column) const;
  // The whole text of the cell at `row`/`column` when its column is too
  // narrow to show it all (what the cell's tooltip shows); empty when it
  // shows whole or does not exist.
  std::string CutCellText(int row, int column) const;
  int TitleWidth(int column) const;

  struct Row {
    std::vector<std::string> texts;
    std::uintptr_t data = 0;
    int image = -1;
    unsigned state = 0;
  };
  // Backend: the rows in order (their addresses stay fixed while they exist).
  const std::vector<std::unique_ptr<Row>>& rows() const { return rows_; }

 protected:
  // The fitting columns fit the new width.
  void OnSized() override;

 private:
  // Sends a notification: first to the reflector, then to the parent.
  LResult SendNotify(NotifyHeader* header, int code);
  ListViewPeer* list_peer() const;
  bool ValidRow(int row) const { return row >= 0 && row < item_count(); }
  // Gives row `row` (-1: every row) the bits of `state` in `mask`,
  // keeps one focus row (and one selected row in a single-selection list),
  // then reports each changed row.
  void ChangeStates(int row, unsigned state, unsigned mask);
  // Gives every row the state `next_state`(index, state) answers, then
  // reports each changed row.
  void ApplyStates(const std::function<unsigned(int index, unsigned state)>& next_state);
  // Selects `row` alone, focused; it becomes the anchor.
  void SelectOnly(int row);
  // Selects the rows from the anchor to `row` alone and focuses `row`.
  void SelectRangeTo(int row);
  int anchor_row() const;
  // The widest cell of `column`. Measuring a text costs far more than
  // looking at its length, and the widest text is nearly always among the
  // longest, so only the longest few are measured: a list of thousands
  // of rows costs a pass over its texts' lengths.
  int WidestCell(int column) const;
  // Measures every fitting column's cells afresh (`measure`), then gives
  // each the wider of its title and its cells, the last one at least the
  // rest of the width the rows are shown in; when that is wider than the
  // view, the columns give way in turn until they fit: first what a title
  // wider than its cells has beyond them, then the columns that give way
  // first (kAutoSizeGivingWay), then the widest fitting columns, cut to a
  // common width (not below their titles, or when the titles alone are too
  // wide not below a few readable characters). The peer hears of a changed
  // width (true).
  bool FitColumns(bool measure);
  // Cuts the fitting columns whose `floors` lie below their `widths`
  // towards those floors, the widest first to a common width, as far as the
  // view needs; true when that made them fit.
  bool GiveWay(std::vector<int>& widths, const std::vector<int>& floors, int view_width) const;
  // The common width the widest fitting columns are cut to so that the
  // columns' `widths` fit `view_width` (none is cut below its `floors`).
  int ShrinkCap(const std::vector<int>& widths, const std::vector<int>& floors, int view_width) const;
  // A cell of `row` in `column` was set: a fitting column widens to it at
  // once while the list redraws, else at the end of the bulk change.
  void CellSet(int row, int column);

  std::vector<ListColumn> columns_;
  std::vector<std::unique_ptr<Row>> rows_;
  ImageList* images_ = nullptr;
  ListLook look_;
  int top_ = 0;
  bool redraw_ = true;
  // Cells of fitting columns changed while the list did not redraw.
  bool fit_pending_ = false;
  Reflector reflector_;
  // Where a shift-extended selection starts; null: at the focus row.
  const Row* anchor_ = nullptr;
};

// What the list tells its peer beyond Window::Update. Rows are given by
// index in the model's order at the time of the call.
class ListViewPeer : public WindowPeer {
 public:
  virtual void ColumnsChanged() = 0;
  virtual void RowInserted(int row) = 0;
  virtual void RowChanged(int row) = 0;
  virtual void RowDeleted(int row) = 0;
  // Changes stop being shown until Reset.
  virtual void Freeze() = 0;
  // Every row may have changed (a bulk fill, a sort, a replacement):
  // rebuild from the model, keeping the view's scroll position.
  virtual void Reset() = 0;
  virtual void SelectionChanged() = 0;
  virtual void ScrollTo(int row) = 0;
  // The width the backend's font gives `text`, in pixels.
  virtual int TextWidth(const std::string& text, bool bold) = 0;
  // The width the rows are shown in: the list's width less the frame the
  // backend draws around them.
  virtual int ViewWidth() = 0;
};

}  // namespace platform::ui
