// The look every list of the console shares: CStyledHeaderCtrl, the header
// with a light gradient, framed columns and bold left-aligned titles;
// CStyledListCtrl, a list on white whose selected rows are drawn black on
// light blue instead of in the system highlight (they stay selected for the
// program); CAutoSizeListCtrl, the same on the window colour, fitting a
// column to its widest cell or title when its header is double-clicked.
// The owner binds one to a list view of its dialog with SubclassDlgItem.
#pragma once

#include "console/framework/bool.h"
#include "platform/ui/list_view.h"

namespace platform::ui {
class Dialog;
}  // namespace platform::ui

using COLORREF = platform::ui::Colour;

class CStyledHeaderCtrl {
 public:
  // Gives the header of `list` the look.
  void Attach(platform::ui::ListView& list);
};

class CStyledListCtrl {
 public:
  CStyledListCtrl() = default;
  virtual ~CStyledListCtrl();
  CStyledListCtrl(const CStyledListCtrl&) = delete;
  CStyledListCtrl& operator=(const CStyledListCtrl&) = delete;

  // Binds to the list view `id` of `parent`; FALSE when there is none.
  BOOL SubclassDlgItem(int id, platform::ui::Dialog* parent);
  // The bound list view, or null.
  platform::ui::ListView* list() const;

  // Selects (TRUE) or unselects row `item`.
  BOOL SelectItem(int item, BOOL select);
  BOOL IsItemSelected(int item) const;

  COLORREF selected_text() const { return selected_text_; }
  COLORREF selected_background() const { return selected_background_; }

 protected:
  // Called once bound: puts the styled header on the list and its look.
  virtual void PreSubclassWindow();
  // The list's own notifications, before its parent sees them; TRUE keeps
  // one from the parent with *result as the answer.
  virtual BOOL OnNotifyReflect(platform::ui::NotifyHeader& header, platform::ui::LResult* result);
  // The list's background (white here).
  virtual COLORREF BackgroundColour() const;

 private:
  CStyledHeaderCtrl header_;
  COLORREF selected_text_ = platform::ui::Rgb(0, 0, 0);
  COLORREF selected_background_ = platform::ui::Rgb(225, 238, 247);
  platform::ui::Hwnd hwnd_ = platform::ui::kNoWindow;
};

class CAutoSizeListCtrl : public CStyledListCtrl {
 public:
  // Widens or narrows `column` to the larger of its widest cell and its
  // title.
  void FitColumn(int column);

 protected:
  BOOL OnNotifyReflect(platform::ui::NotifyHeader& header, platform::ui::LResult* result) override;
  COLORREF BackgroundColour() const override;
};
