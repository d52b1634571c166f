// Property sheets: a dialog with a row of tabs, one page at a time below
// them (each page a dialog from its own template, made when first shown),
// and OK, Cancel and Apply. Apply is enabled while some page is marked
// modified; Apply and OK apply every modified page (OK then closes). A page
// hears when it is shown (OnSetActive) and left (OnKillActive, which may
// keep it, e.g. when a field is invalid). UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace platform::ui {

class PropertySheet;

// The command of the Apply button and the first tab's (tab i is
// kIdFirstTab + i; the tabs are push-like radio buttons, the active page's
// pressed).
inline constexpr int kIdApplyNow = 0x3021;
inline constexpr int kIdFirstTab = 0x3100;

class PropertyPage : public Dialog {
 public:
  // The template's title is the tab's text.
  explicit PropertyPage(DialogTemplate dialog_template);

  // Marks the page changed (or not); the sheet's Apply follows.
  void SetModified(bool modified = true);
  bool modified() const { return modified_; }
  PropertySheet* sheet() const { return sheet_; }

  // The page is about to be shown; false refuses (the sheet stays where it
  // was). The default reads the members into the controls.
  virtual bool OnSetActive();
  // The page is about to be left or applied; false keeps it. The default
  // reads the controls into the members (UpdateData(true)).
  virtual bool OnKillActive();
  // The sheet applies this modified page; false stops the apply and shows
  // the page. The default answers true.
  virtual bool OnApply() { return true; }
  // The sheet was cancelled.
  virtual void OnReset() {}

 private:
  friend class PropertySheet;
  PropertySheet* sheet_ = nullptr;
  bool modified_ = false;
};

class PropertySheet : public Dialog {
 public:
  explicit PropertySheet(std::string title);

  // Pages are not owned and must outlive the sheet's window. Add them
  // before the sheet is shown.
  void AddPage(PropertyPage* page);
  int page_count() const { return static_cast<int>(pages_.size()); }
  PropertyPage* page(int index) const;
  int active_index() const { return active_; }
  PropertyPage* active_page() const { return page(active_); }
  // Shows page `index` (after the current page agreed to be left).
  bool SetActivePage(int index);

  bool apply_enabled() const;

  // Lays out the sheet from its pages' templates, then runs it modal.
  int DoModal(Window* owner = nullptr);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, Hwnd control) override;
  // Applies every modified page; false when a page refused.
  virtual bool Apply();

 private:
  friend class PropertyPage;
  void UpdateApplyButton();
  // Presses the active page's tab and releases the others.
  void MarkActiveTab();
  Rect PageRect() const;

  std::vector<PropertyPage*> pages_;
  int active_ = -1;
  Rect page_rect_;
};

}  // namespace platform::ui
