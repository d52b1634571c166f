#include "platform/ui/list_view.h"

#include <algorithm>
#include <set>

namespace platform::ui {
namespace {

// Without a backend that measures text (the headless one), a character is
// as wide as the dialog font's average (bold one pixel more).
constexpr int kModelCharWidth = 6;
// Space around a cell's text, and the small image before column 0's text.
constexpr int kCellPadding = 12;
// The least width a fitting column is cut to when even the titles do not
// fit the list: a few characters and the ellipsis.
constexpr int kLeastFitWidth = 40;
// What a column that gives way first keeps before any title is cut: a
// path's drive and first folders.
constexpr int kGivingWayRoomyWidth = 120;
// Space around a title in the styled header: its buttons have narrow
// padding and a one-pixel frame (the plain header's wider padding is the
// cells' own).
constexpr int kStyledTitlePadding = 8;
constexpr int kImageSpace = kSmallIconSize + 4;
// The model's own metrics for paging without a backend.
constexpr int kModelRowHeight = 17;
constexpr int kModelHeaderHeight = 18;

bool IsNavigationKey(int vk) {
  switch (vk) {
    case kVkUp:
    case kVkDown:
    case kVkHome:
    case kVkEnd:
    case kVkPrior:
    case kVkNext:
      return true;
    default:
      return false;
  }
}

}  // namespace

ListView::ListView(int id) : Control(ControlKind::kListView, id) {}

// The peer reads the rows while it goes, so it goes first.
ListView::~ListView() { DestroyWindow(); }

ListViewPeer* ListView::list_peer() const { return dynamic_cast<ListViewPeer*>(peer()); }

LResult ListView::SendNotify(NotifyHeader* header, int code) {
  header->from = hwnd();
  header->id = id();
  header->code = code;
  LResult result = 0;
  if (reflector_ && reflector_(*header, &result)) return result;
  return NotifyParentRecord(header, code);
}

// ---- columns

int ListView::InsertColumn(int index, const std::string& title, int width, ColumnAlign align) {
  index = std::clamp(index, 0, column_count());
  columns_.insert(columns_.begin() + index, ListColumn{title, std::max(width, 0), align});
  for (auto& row : rows_) {
    if (static_cast<int>(row->texts.size()) > index) row->texts.insert(row->texts.begin() + index, std::string());
  }
  if (ListViewPeer* p = list_peer()) p->ColumnsChanged();
  return index;
}

bool ListView::DeleteColumn(int index) {
  if (index < 0 || index >= column_count()) return false;
  columns_.erase(columns_.begin() + index);
  for (auto& row : rows_) {
    if (static_cast<int>(row->texts.size()) > index) row->texts.erase(row->texts.begin() + index);
  }
  if (ListViewPeer* p = list_peer()) p->ColumnsChanged();
  return true;
}

int ListView::CellWidth(int row, int column) const {
  const std::string text = GetItemText(row, column);
  ListViewPeer* p = list_peer();
  int width = p != nullptr ? p->TextWidth(text, false) : static_cast<int>(text.size()) * kModelCharWidth;
  width += kCellPadding;
  if (column == 0 && images_ != nullptr) width += kImageSpace;
  return width;
}

std::string ListView::CutCellText(int row, int column) const {
  if (!ValidRow(row) || column < 0 || column >= column_count()) return {};
  if (CellWidth(row, column) <= GetColumnWidth(column)) return {};
  return GetItemText(row, column);
}

int ListView::TitleWidth(int column) const {
  const std::string& title = columns_.at(static_cast<std::size_t>(column)).title;
  const bool bold = look_.styled_header;
  ListViewPeer* p = list_peer();
  const int width = p != nullptr ? p->TextWidth(title, bold)
                                 : static_cast<int>(title.size()) * (kModelCharWidth + (bold ? 1 : 0));
  return width + (bold ? kStyledTitlePadding : kCellPadding);
}

bool ListView::SetColumnWidth(int index, int width) {
  if (index < 0 || index >= column_count()) return false;
  ListColumn& column = columns_[static_cast<std::size_t>(index)];
  if (width == kAutoSizeUseHeader || width == kAutoSizeGivingWay) {
    column.fits = true;
    column.gives_way = width == kAutoSizeGivingWay;
    column.cells = WidestCell(index);
    width = kAutoSizeUseHeader;
  } else if (width == kAutoSize) {
    width = 0;
    for (int row = 0; row < item_count(); ++row) width = std::max(width, CellWidth(row, index));
  } else if (width < 0) {
    return false;
  }
  if (width != kAutoSizeUseHeader) {
    column.fits = false;
    column.gives_way = false;
    column.width = width;
  }
  // A fitting last column fills what the others now leave.
  if (!FitColumns(false)) {
    if (ListViewPeer* p = list_peer()) p->ColumnsChanged();
  }
  return true;
}

void ListView::FitAllColumns(std::initializer_list<int> giving_way) {
  for (int i = 0; i < column_count(); ++i) {
    const bool gives_way = std::find(giving_way.begin(), giving_way.end(), i) != giving_way.end();
    SetColumnWidth(i, gives_way ? kAutoSizeGivingWay : kAutoSizeUseHeader);
  }
}

int ListView::WidestCell(int column) const {
  constexpr std::size_t kMeasured = 16;
  const auto at = static_cast<std::size_t>(column);
  std::vector<std::pair<std::size_t, int>> lengths;  // (text length, row)
  lengths.reserve(rows_.size());
  for (int row = 0; row < item_count(); ++row) {
    const auto& texts = rows_[static_cast<std::size_t>(row)]->texts;
    lengths.emplace_back(at < texts.size() ? texts[at].size() : 0, row);
  }
  const auto measured = static_cast<std::ptrdiff_t>(std::min(kMeasured, lengths.size()));
  std::partial_sort(lengths.begin(), lengths.begin() + measured, lengths.end(),
                    [](const auto& a, const auto& b) { return a.first > b.first; });
  int widest = 0;
  for (auto it = lengths.begin(); it != lengths.begin() + measured; ++it)
    widest = std::max(widest, CellWidth(it->second, column));
  return widest;
}

bool ListView::FitColumns(bool measure) {
  ListViewPeer* peer = list_peer();
  const int view_width = peer != nullptr ? peer->ViewWidth() : rect().width();
  const int count = column_count();
  // Each column's natural width: a fitting one the wider of its title and
  // its cells, any other the width it was given.
  std::vector<int> widths(static_cast<std::size_t>(count));
  // What each fitting column may give way to at each turn: a column that
  // gives way first down to a roomy width, then a title wider than its
  // cells down to its cells (at least a few characters), then a column that
  // gives way first down to a few characters, then any other down to its
  // title.
  std::vector<int> roomy_floors(static_cast<std::size_t>(count));
  std::vector<int> title_floors(static_cast<std::size_t>(count));
  std::vector<int> giving_floors(static_cast<std::size_t>(count));
  std::vector<int> floors(static_cast<std::size_t>(count));
  int total = 0;
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    ListColumn& column = columns_[at];
    int width = column.width;
    if (column.fits) {
      if (measure) column.cells = WidestCell(i);
      const int title = TitleWidth(i);
      width = std::max(title, column.cells);
      title_floors[at] = title > column.cells ? std::min(title, std::max(column.cells, kLeastFitWidth)) : width;
      roomy_floors[at] = column.gives_way ? std::min(width, kGivingWayRoomyWidth) : width;
      giving_floors[at] = column.gives_way ? std::min(width, kLeastFitWidth) : width;
      floors[at] = std::min(title, width);
    } else {
      roomy_floors[at] = title_floors[at] = giving_floors[at] = floors[at] = width;
    }
    widths[at] = width;
    total += width;
  }
  // Wider than the view: the narrow columns - numbers, protocols, names -
  // keep their whole texts as long as anything else can give way. The
  // columns of long texts that repeat others (paths) give way first down to
  // a roomy width, then long titles over short cells, then those columns
  // down to a few characters, then the widest fitting columns, all cut to
  // one common width, so that every column stays in view. No column is cut
  // below its title while all titles fit; when even they do not, none is
  // cut below a few readable characters (or its title, when that is
  // shorter), so that no column is cut to nothing while another stays
  // whole.
  if (total > view_width && !GiveWay(widths, roomy_floors, view_width) &&
      !GiveWay(widths, title_floors, view_width) && !GiveWay(widths, giving_floors, view_width)) {
    int titles_total = 0;
    for (int i = 0; i < count; ++i)
      titles_total += std::min(widths[static_cast<std::size_t>(i)], floors[static_cast<std::size_t>(i)]);
    for (int i = 0; titles_total > view_width && i < count; ++i) {
      if (columns_[static_cast<std::size_t>(i)].fits)
        floors[static_cast<std::size_t>(i)] = std::min(floors[static_cast<std::size_t>(i)], kLeastFitWidth);
    }
    GiveWay(widths, floors, view_width);
  }
  bool changed = false;
  int others = 0;
  for (int i = 0; i < count; ++i) {
    ListColumn& column = columns_[static_cast<std::size_t>(i)];
    if (column.fits) {
      int width = widths[static_cast<std::size_t>(i)];
      if (i == count - 1) width = std::max(width, view_width - others);
      if (width != column.width) {
        column.width = width;
        changed = true;
      }
    }
    others += column.width;
  }
  if (changed && peer != nullptr) peer->ColumnsChanged();
  return changed;
}

bool ListView::GiveWay(std::vector<int>& widths, const std::vector<int>& floors, int view_width) const {
  int least = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) least += std::min(widths[i], floors[i]);
  const int cap = least <= view_width ? ShrinkCap(widths, floors, view_width) : 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (columns_[i].fits) widths[i] = std::min(widths[i], std::max(cap, floors[i]));
  }
  return least <= view_width;
}

int ListView::ShrinkCap(const std::vector<int>& widths, const std::vector<int>& floors, int view_width) const {
  // The largest cap at which the columns' widths, each fitting one cut to
  // the wider of the cap and its floor, add up to no more than the view.
  const auto total_at = [&](int cap) {
    int total = 0;
    for (std::size_t i = 0; i < widths.size(); ++i)
      total += columns_[i].fits ? std::min(widths[i], std::max(cap, floors[i])) : widths[i];
    return total;
  };
  int low = 0;
  int high = *std::max_element(widths.begin(), widths.end());
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (total_at(mid) <= view_width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

void ListView::OnSized() {
  if (redraw_) {
    FitColumns(false);
  } else {
    fit_pending_ = true;
  }
}

void ListView::CellSet(int row, int column) {
  if (column >= column_count() || !columns_[static_cast<std::size_t>(column)].fits) return;
  if (!redraw_) {
    fit_pending_ = true;
    return;
  }
  const int width = CellWidth(row, column);
  if (width <= columns_[static_cast<std::size_t>(column)].cells) return;
  columns_[static_cast<std::size_t>(column)].cells = width;
  FitColumns(false);
}

int ListView::GetColumnWidth(int index) const {
  return index >= 0 && index < column_count() ? columns_[static_cast<std::size_t>(index)].width : 0;
}

void ListView::UserSetColumnWidth(int column, int width) {
  if (column < 0 || column >= column_count()) return;
  columns_[static_cast<std::size_t>(column)].width = width;
  columns_[static_cast<std::size_t>(column)].fits = false;
}

// ---- rows

int ListView::InsertItem(int index, const std::string& text, int image) {
  index = std::clamp(index, 0, item_count());
  auto row = std::make_unique<Row>();
  row->texts.push_back(text);
  row->image = image;
  rows_.insert(rows_.begin() + index, std::move(row));
  if (redraw_) {
    if (ListViewPeer* p = list_peer()) p->RowInserted(index);
  }
  CellSet(index, 0);
  return index;
}

bool ListView::SetItemText(int row, int column, const std::string& text) {
  if (!ValidRow(row) || column < 0 || (column >= column_count() && column > 0)) return false;
  auto& texts = rows_[static_cast<std::size_t>(row)]->texts;
  if (static_cast<int>(texts.size()) <= column) texts.resize(static_cast<std::size_t>(column) + 1);
  if (texts[static_cast<std::size_t>(column)] == text) return true;
  texts[static_cast<std::size_t>(column)] = text;
  if (redraw_) {
    if (ListViewPeer* p = list_peer()) p->RowChanged(row);
  }
  CellSet(row, column);
  return true;
}

std::string ListView::GetItemText(int row, int column) const {
  if (!ValidRow(row) || column < 0) return {};
  const auto& texts = rows_[static_cast<std::size_t>(row)]->texts;
  return column < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(column)] : std::string();
}

bool ListView::SetItemData(int row, std::uintptr_t data) {
  if (!ValidRow(row)) return false;
  rows_[static_cast<std::size_t>(row)]->data = data;
  return true;
}

std::uintptr_t ListView::GetItemData(int row) const {
  return ValidRow(row) ? rows_[static_cast<std::size_t>(row)]->data : 0;
}

bool ListView::SetItemImage(int row, int image) {
  if (!ValidRow(row)) return false;
  rows_[static_cast<std::size_t>(row)]->image = image;
  if (redraw_) {
    if (ListViewPeer* p = list_peer()) p->RowChanged(row);
  }
  return true;
}

int ListView::GetItemImage(int row) const { return ValidRow(row) ? rows_[static_cast<std::size_t>(row)]->image : -1; }

bool ListView::DeleteItem(int row) {
  if (!ValidRow(row)) return false;
  if (rows_[static_cast<std::size_t>(row)].get() == anchor_) anchor_ = nullptr;
  rows_.erase(rows_.begin() + row);
  if (redraw_) {
    if (ListViewPeer* p = list_peer()) p->RowDeleted(row);
  }
  top_ = std::clamp(top_, 0, std::max(item_count() - 1, 0));
  return true;
}

void ListView::DeleteAllItems() {
  anchor_ = nullptr;
  rows_.clear();
  top_ = 0;
  if (redraw_) {
    FitColumns(true);
    if (ListViewPeer* p = list_peer()) p->Reset();
  } else {
    fit_pending_ = true;
  }
}

int ListView::FindItemByData(std::uintptr_t data, int start) const {
  for (int row = std::max(start + 1, 0); row < item_count(); ++row) {
    if (rows_[static_cast<std::size_t>(row)]->data == data) return row;
  }
  return -1;
}

void ListView::ReplaceAllRows(std::vector<ListRow> rows) {
  std::set<std::uintptr_t> selected;
  bool has_focus = false;
  std::uintptr_t focused = 0;
  for (const auto& row : rows_) {
    if ((row->state & kStateSelected) != 0) selected.insert(row->data);
    if ((row->state & kStateFocused) != 0) {
      has_focus = true;
      focused = row->data;
    }
  }
  std::vector<std::unique_ptr<Row>> fresh;
  fresh.reserve(rows.size());
  for (ListRow& source : rows) {
    auto row = std::make_unique<Row>();
    row->texts = std::move(source.texts);
    row->data = source.data;
    row->image = source.image;
    if (selected.count(row->data) != 0) row->state |= kStateSelected;
    if (has_focus && row->data == focused) {
      row->state |= kStateFocused;
      has_focus = false;  // one focus row
    }
    fresh.push_back(std::move(row));
  }
  rows_ = std::move(fresh);
  anchor_ = nullptr;
  top_ = std::clamp(top_, 0, std::max(item_count() - 1, 0));
  if (redraw_) {
    FitColumns(true);
    if (ListViewPeer* p = list_peer()) p->Reset();
  } else {
    fit_pending_ = true;
  }
}

void ListView::SetImageList(ImageList* images) {
  images_ = images;
  if (redraw_) {
    if (ListViewPeer* p = list_peer()) p->Reset();
  }
}

// ---- selection and focus

void ListView::ChangeStates(int row, unsigned state, unsigned mask) {
  if (single_selection() && (mask & kStateSelected) != 0 && (state & kStateSelected) != 0 && row < 0) {
    // "Select every row" in a single-selection list selects the first.
    row = item_count() > 0 ? 0 : -1;
    if (row < 0) return;
  }
  ApplyStates([&](int index, unsigned current) {
    if (row < 0 || index == row) return (current & ~mask) | (state & mask);
    // One focus row; one selected row in a single-selection list.
    unsigned next = current;
    if ((mask & state & kStateFocused) != 0) next &= ~kStateFocused;
    if ((mask & state & kStateSelected) != 0 && single_selection()) next &= ~kStateSelected;
    return next;
  });
}

void ListView::ApplyStates(const std::function<unsigned(int index, unsigned state)>& next_state) {
  std::vector<ListViewNotify> changes;
  for (int index = 0; index < item_count(); ++index) {
    Row& r = *rows_[static_cast<std::size_t>(index)];
    const unsigned next = next_state(index, r.state);
    if (r.state == next) continue;
    ListViewNotify change;
    change.item = index;
    change.old_state = r.state;
    change.new_state = next;
    change.data = r.data;
    r.state = next;
    changes.push_back(change);
  }
  if (changes.empty()) return;
  if (redraw_) {
    if (ListViewPeer* p = list_peer()) p->SelectionChanged();
  }
  const Hwnd self = hwnd();
  for (ListViewNotify& change : changes) {
    if (!IsWindow(self)) return;
    SendNotify(&change.header, kLvnItemChanged);
  }
}

bool ListView::SetItemState(int row, unsigned state, unsigned mask) {
  if (row != -1 && !ValidRow(row)) return false;
  ChangeStates(row, state, mask);
  return true;
}

unsigned ListView::GetItemState(int row, unsigned mask) const {
  return ValidRow(row) ? rows_[static_cast<std::size_t>(row)]->state & mask : 0;
}

int ListView::selected_count() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(),
                                        [](const auto& r) { return (r->state & kStateSelected) != 0; }));
}

int ListView::GetNextSelected(int start) const {
  for (int row = std::max(start + 1, 0); row < item_count(); ++row) {
    if ((rows_[static_cast<std::size_t>(row)]->state & kStateSelected) != 0) return row;
  }
  return -1;
}

int ListView::focus_row() const {
  for (int row = 0; row < item_count(); ++row) {
    if ((rows_[static_cast<std::size_t>(row)]->state & kStateFocused) != 0) return row;
  }
  return -1;
}

void ListView::SelectOnly(int row) {
  anchor_ = ValidRow(row) ? rows_[static_cast<std::size_t>(row)].get() : nullptr;
  // Clearing first reports the rows that lose the selection before the
  // one that gains it, as the host's list does.
  const Hwnd self = hwnd();
  ChangeStates(-1, 0, kStateSelected);
  if (row >= 0 && IsWindow(self)) ChangeStates(row, kStateSelected | kStateFocused, kStateSelected | kStateFocused);
}

int ListView::anchor_row() const {
  for (int row = 0; row < item_count(); ++row) {
    if (rows_[static_cast<std::size_t>(row)].get() == anchor_) return row;
  }
  return focus_row();
}

void ListView::SelectRangeTo(int row) {
  if (single_selection()) {
    SelectOnly(row);
    return;
  }
  const Row* anchor = anchor_;
  int from = anchor_row();
  if (from < 0) from = row;
  const int low = std::min(from, row);
  const int high = std::max(from, row);
  // Rows that stay selected are not reported; the anchor stays for the
  // next extension.
  ApplyStates([&](int index, unsigned) {
    unsigned next = index >= low && index <= high ? kStateSelected : 0;
    if (index == row) next |= kStateFocused;
    return next;
  });
  anchor_ = anchor != nullptr ? anchor : rows_[static_cast<std::size_t>(from)].get();
}

// ---- scrolling

int ListView::count_per_page() const {
  return std::max(1, (rect().height() - kModelHeaderHeight) / kModelRowHeight);
}

bool ListView::EnsureVisible(int row) {
  if (!ValidRow(row)) return false;
  const int page = count_per_page();
  if (row < top_) top_ = row;
  if (row >= top_ + page) top_ = row - page + 1;
  if (ListViewPeer* p = list_peer()) p->ScrollTo(row);
  return true;
}

// ---- drawing

void ListView::SetRedraw(bool redraw) {
  if (redraw == redraw_) return;
  redraw_ = redraw;
  if (redraw && fit_pending_) {
    fit_pending_ = false;
    FitColumns(true);
  }
  ListViewPeer* p = list_peer();
  if (p == nullptr) return;
  if (redraw) {
    p->Reset();
  } else {
    p->Freeze();
  }
}

void ListView::SetLook(const ListLook& look) {
  look_ = look;
  Window::Notify(Change::kValue);
}

RowColours ListView::CustomDraw(int row) {
  if (!ValidRow(row)) return {};
  CustomDrawNotify record;
  record.item = row;
  record.data = rows_[static_cast<std::size_t>(row)]->data;
  record.state = rows_[static_cast<std::size_t>(row)]->state;
  SendNotify(&record.header, kNmCustomDraw);
  return RowColours{record.text, record.background, record.highlight};
}

// ---- sorting

bool ListView::SortItems(CompareFunc compare, std::uintptr_t key) {
  if (compare == nullptr) return false;
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&](const auto& a, const auto& b) { return compare(a->data, b->data, key) < 0; });
  if (redraw_) {
    if (ListViewPeer* p = list_peer()) p->Reset();
  }
  return true;
}

bool ListView::ReorderItems(const std::vector<int>& order) {
  if (order.size() != rows_.size()) return false;
  std::vector<bool> taken(rows_.size(), false);
  for (int index : order) {
    if (!ValidRow(index) || taken[static_cast<std::size_t>(index)]) return false;
    taken[static_cast<std::size_t>(index)] = true;
  }
  std::vector<std::unique_ptr<Row>> reordered;
  reordered.reserve(rows_.size());
  for (int index : order) reordered.push_back(std::move(rows_[static_cast<std::size_t>(index)]));
  rows_ = std::move(reordered);
  if (redraw_) {
    if (ListViewPeer* p = list_peer()) p->Reset();
  }
  return true;
}

// ---- the user

void ListView::UserClick(int row, int column, Point point, Click click, bool ctrl, bool shift) {
  if (!enabled() || !exists()) return;
  if (!ValidRow(row)) row = -1;
  const Hwnd self = hwnd();
  ItemActivateNotify record;
  record.item = row;
  record.subitem = row >= 0 ? column : 0;
  record.point = point;
  switch (click) {
    case Click::kLeft:
      if (row >= 0 && shift) {
        SelectRangeTo(row);
      } else if (row >= 0 && ctrl && !single_selection()) {
        anchor_ = rows_[static_cast<std::size_t>(row)].get();
        const unsigned selected = GetItemState(row, kStateSelected) ^ kStateSelected;
        ChangeStates(row, selected | kStateFocused, kStateSelected | kStateFocused);
      } else {
        SelectOnly(row);
      }
      if (IsWindow(self)) SendNotify(&record.header, kNmClick);
      break;
    case Click::kRight:
      if (row >= 0 && GetItemState(row, kStateSelected) == 0) SelectOnly(row);
      if (IsWindow(self)) SendNotify(&record.header, kNmRClick);
      break;
    case Click::kDouble:
      SendNotify(&record.header, kNmDblClk);
      break;
  }
}

void ListView::UserKeyDown(int vk, bool shift) {
  if (!enabled() || !exists()) return;
  const Hwnd self = hwnd();
  KeyDownNotify record;
  record.vk = vk;
  SendNotify(&record.header, kLvnKeyDown);
  if (!IsWindow(self) || !IsNavigationKey(vk) || item_count() == 0) return;
  const int focus = focus_row();
  const int last = item_count() - 1;
  int target = focus;
  switch (vk) {
    case kVkUp:
      target = focus < 0 ? 0 : focus - 1;
      break;
    case kVkDown:
      target = focus + 1;
      break;
    case kVkHome:
      target = 0;
      break;
    case kVkEnd:
      target = last;
      break;
    case kVkPrior:
      target = focus - count_per_page();
      break;
    case kVkNext:
      target = focus < 0 ? count_per_page() - 1 : focus + count_per_page();
      break;
    default:
      break;
  }
  target = std::clamp(target, 0, last);
  if (shift) {
    SelectRangeTo(target);
  } else {
    SelectOnly(target);
  }
  if (IsWindow(self)) EnsureVisible(target);
}

void ListView::UserHeaderClick(int column) {
  if (column < 0 || column >= column_count()) return;
  ColumnNotify record;
  record.column = column;
  SendNotify(&record.header, kLvnColumnClick);
}

void ListView::UserHeaderDoubleClick(int column) {
  if (column < 0 || column >= column_count()) return;
  ColumnNotify record;
  record.column = column;
  SendNotify(&record.header, kHdnItemDblClick);
}

}  // namespace platform::ui
