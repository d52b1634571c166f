/*
 * Gives a dialog's list view the console's look and handles the notifications it sends back.
 * SubclassDlgItem has to run first: it stores the window handle, installs a reflector that leads
 * to OnNotifyReflect, and applies header style and background through PreSubclassWindow. The other
 * methods reach the list through list() and do nothing when it is null. CAutoSizeListCtrl adds
 * column fitting on a header double click and passes the rest to the base class.
 */
#include "console/controls/styled_list_ctrl.h"

#include <algorithm>

#include "console/framework/dialog.h"

using platform::ui::ListView;

void CStyledHeaderCtrl::Attach(ListView& list) {
  // Reads the whole look, changes one flag and writes it back, so the other settings survive.
  platform::ui::ListLook look = list.look();
  look.styled_header = true;
  list.SetLook(look);
}

CStyledListCtrl::~CStyledListCtrl() {
  // The list may outlive this object: it must not call back into it.
  if (ListView* bound = list()) bound->SetReflector(nullptr);
}

BOOL CStyledListCtrl::SubclassDlgItem(int id, platform::ui::Dialog* parent) {
  ListView* bound = parent != nullptr ? parent->Item<ListView>(id) : nullptr;
  if (bound == nullptr) return FALSE;
  // Must be set before PreSubclassWindow, which finds the list through this handle.
  hwnd_ = bound->hwnd();
  bound->SetReflector([this](platform::ui::NotifyHeader& header, platform::ui::LResult* result) {
    return OnNotifyReflect(header, result) != FALSE;
  });
  PreSubclassWindow();
  return TRUE;
}

// Looked up afresh on each call instead of keeping a pointer; null when the handle does not lead
// to a ListView, so callers have to check.
ListView* CStyledListCtrl::list() const { return dynamic_cast<ListView*>(platform::ui::FromHandle(hwnd_)); }

void CStyledListCtrl::PreSubclassWindow() {
  ListView* bound = list();
  if (bound == nullptr) return;
  header_.Attach(*bound);
  // Read after Attach, so that writing it back keeps the header flag just set. BackgroundColour is
  // virtual, which lets a derived list choose its own colour here.
  platform::ui::ListLook look = bound->look();
  look.background = BackgroundColour();
  bound->SetLook(look);
}

COLORREF CStyledListCtrl::BackgroundColour() const { return platform::ui::Rgb(255, 255, 255); }

BOOL CStyledListCtrl::SelectItem(int item, BOOL select) {
  ListView* bound = list();
  if (bound == nullptr) return FALSE;
  // The last argument is a mask: only the selected bit changes, and other state such as focus
  // stays.
  return bound->SetItemState(item, select ? platform::ui::kStateSelected : 0u, platform::ui::kStateSelected) ? TRUE
                                                                                                              : FALSE;
}

BOOL CStyledListCtrl::IsItemSelected(int item) const {
  ListView* bound = list();
  return bound != nullptr && bound->GetItemState(item, platform::ui::kStateSelected) != 0 ? TRUE : FALSE;
}

// Selected rows in the program's colours, without the system highlight;
// their selected state is left as it is.
BOOL CStyledListCtrl::OnNotifyReflect(platform::ui::NotifyHeader& header, platform::ui::LResult* result) {
  // FALSE marks the notification as not handled here.
  if (header.code != platform::ui::kNmCustomDraw) return FALSE;
  auto& draw = reinterpret_cast<platform::ui::CustomDrawNotify&>(header);
  if ((draw.state & platform::ui::kStateSelected) != 0) {
    draw.text = selected_text_;
    draw.background = selected_background_;
    draw.highlight = false;
  }
  *result = 0;
  return TRUE;
}

// The system's window colour: the list keeps the backend's own background.
COLORREF CAutoSizeListCtrl::BackgroundColour() const { return platform::ui::kColourDefault; }

// Applies each automatic width only to read back what it came to, then sets the larger. Cells
// needing 60 under a title needing 85 give 85.
void CAutoSizeListCtrl::FitColumn(int column) {
  ListView* bound = list();
  if (bound == nullptr) return;
  bound->SetColumnWidth(column, platform::ui::kAutoSize);
  const int cells = bound->GetColumnWidth(column);
  bound->SetColumnWidth(column, platform::ui::kAutoSizeUseHeader);
  const int title = bound->GetColumnWidth(column);
  bound->SetColumnWidth(column, std::max(cells, title));
}

BOOL CAutoSizeListCtrl::OnNotifyReflect(platform::ui::NotifyHeader& header, platform::ui::LResult* result) {
  if (header.code == platform::ui::kHdnItemDblClick) {
    FitColumn(reinterpret_cast<platform::ui::ColumnNotify&>(header).column);
    *result = 0;
    return TRUE;
  }
  // Custom draw still has to reach the base class, or selected rows would lose their colours.
  return CStyledListCtrl::OnNotifyReflect(header, result);
}
