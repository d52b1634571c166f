/*
 * Runs several dialog pages inside one dialog, with a row of tabs above and shared OK, Cancel and
 * Apply buttons below. DoModal builds the template from the pages added so far, and a page's
 * window is created when it is first activated. SetActivePage and Apply both call the current
 * page's OnKillActive, which can refuse and so stop the switch or the closing. Each page's
 * modified flag decides whether Apply is enabled and which pages it visits. The sheet keeps plain
 * pointers, so the pages must outlive its use of them.
 */
#include "platform/ui/property_sheet.h"

#include <algorithm>

#include "platform/ui/classic_controls.h"

namespace platform::ui {
namespace {

// Layout in dialog units: a row of tabs, the pages below it, the buttons
// at the bottom right.
constexpr int kMargin = 4;
constexpr int kTabHeight = 14;
constexpr int kTabWidth = 60;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

}  // namespace

PropertyPage::PropertyPage(DialogTemplate dialog_template) : Dialog(std::move(dialog_template)) {}

// The flag is kept even before the page joins a sheet; OnInitDialog brings the button into line
// when the sheet opens.
void PropertyPage::SetModified(bool modified) {
  modified_ = modified;
  if (sheet_ != nullptr) sheet_->UpdateApplyButton();
}

bool PropertyPage::OnSetActive() { return UpdateData(false); }

bool PropertyPage::OnKillActive() { return UpdateData(true); }

PropertySheet::PropertySheet(std::string title) : Dialog(DialogTemplate{}) {
  DialogTemplate t;
  t.title = std::move(title);
  SetTemplate(std::move(t));
}

void PropertySheet::AddPage(PropertyPage* page) {
  if (page == nullptr) return;
  page->sheet_ = this;
  pages_.push_back(page);
}

PropertyPage* PropertySheet::page(int index) const {
  return index >= 0 && index < page_count() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int PropertySheet::DoModal(Window* owner) {
  // A fresh template that takes over only the title keeps controls from an earlier run from piling
  // up.
  DialogTemplate t;
  t.title = dialog_template().title;
  int page_cx = 0;
  int page_cy = 0;
  for (PropertyPage* p : pages_) {
    // The page area takes the largest width and height among the pages, so switching needs no
    // resizing.
    page_cx = std::max(page_cx, p->dialog_template().cx);
    page_cy = std::max(page_cy, p->dialog_template().cy);
  }
  // Three buttons and two gaps need 3 * 50 + 2 * 4 = 158 units, which narrow pages would not give.
  page_cx = std::max(page_cx, 3 * kButtonWidth + 2 * kMargin);
  t.cx = page_cx + 2 * kMargin;
  // For a page height of 100 this is 4 + 14 + 100 + 8 + 14 + 4 = 144. The buttons then start at
  // 126, 8 units below the page's end at 118.
  t.cy = kMargin + kTabHeight + page_cy + 2 * kMargin + kButtonHeight + kMargin;
  for (int i = 0; i < page_count(); ++i) {
    // The tabs are one group of push-like radio buttons: the active page's
    // tab is the pressed one.
    t.controls.push_back({ControlKind::kRadioButton, kIdFirstTab + i,
                          pages_[static_cast<std::size_t>(i)]->dialog_template().title, kMargin + i * kTabWidth, kMargin,
                          kTabWidth, kTabHeight, kStylePushLike | (i == 0 ? kStyleGroup : 0u)});
  }
  const int buttons_y = t.cy - kMargin - kButtonHeight;
  // At the least sheet width of 166 the buttons start at 4, 58 and 112, and the last ends at 162,
  // one margin from the edge.
  int x = t.cx - kMargin - 3 * kButtonWidth - 2 * kMargin;
  for (const auto& [id, text] : {std::pair{kIdOk, "OK"}, {kIdCancel, "Cancel"}, {kIdApplyNow, "&Apply"}}) {
    t.controls.push_back({ControlKind::kButton, id, text, x, buttons_y, kButtonWidth, kButtonHeight, 0});
    x += kButtonWidth + kMargin;
  }
  page_rect_ = DialogUnitsToPixels(Rect{kMargin, kMargin + kTabHeight, kMargin + page_cx, kMargin + kTabHeight + page_cy},
                                   DialogBaseUnits());
  SetTemplate(std::move(t));
  // Without this reset, a second run could take page 0 for already active and leave it uncreated.
  active_ = -1;
  return Dialog::DoModal(owner);
}

bool PropertySheet::OnInitDialog() {
  Dialog::OnInitDialog();
  if (!pages_.empty()) SetActivePage(0);
  UpdateApplyButton();
  return true;
}

// The current page must agree to be left before the next is created and activated. It is hidden
// only after the next accepts, and `active_` changes last, so a refusal keeps the earlier index.
bool PropertySheet::SetActivePage(int index) {
  PropertyPage* next = page(index);
  if (next == nullptr || !exists()) return false;
  if (index == active_) return true;
  PropertyPage* current = active_page();
  if (current != nullptr && current->exists() && !current->OnKillActive()) return false;
  if (!next->exists() && !next->CreateEmbedded(*this, page_rect_)) return false;
  if (!next->OnSetActive()) {
    if (current == nullptr) next->Show(false);
    return false;
  }
  if (current != nullptr && current->exists()) current->Show(false);
  next->Show(true);
  active_ = index;
  MarkActiveTab();
  return true;
}

void PropertySheet::MarkActiveTab() {
  for (int i = 0; i < page_count(); ++i) {
    if (auto* tab = Item<Button>(kIdFirstTab + i)) tab->SetCheck(i == active_ ? 1 : 0);
  }
}

bool PropertySheet::apply_enabled() const {
  return std::any_of(pages_.begin(), pages_.end(), [](const PropertyPage* p) { return p->modified(); });
}

void PropertySheet::UpdateApplyButton() {
  if (Control* apply = GetDlgItem(kIdApplyNow)) apply->Enable(apply_enabled());
}

// The current page's OnKillActive comes first, even when no page is modified, so OK can be refused
// by a page without changes.
bool PropertySheet::Apply() {
  PropertyPage* current = active_page();
  if (current != nullptr && current->exists() && !current->OnKillActive()) return false;
  for (int i = 0; i < page_count(); ++i) {
    PropertyPage* p = pages_[static_cast<std::size_t>(i)];
    if (!p->modified()) continue;
    if (!p->OnApply()) {
      // Shows the page that failed. Pages applied before it stay applied with their flags cleared,
      // so a retry begins with those still modified.
      SetActivePage(i);
      return false;
    }
    p->modified_ = false;
  }
  UpdateApplyButton();
  return true;
}

bool PropertySheet::OnCommand(int id, int code, Hwnd control) {
  // With three pages the tab ids run from kIdFirstTab to kIdFirstTab + 2, and the difference is
  // the page index.
  if (id >= kIdFirstTab && id < kIdFirstTab + page_count()) {
    // A refused switch leaves the pressed tab on the page still shown.
    if (!SetActivePage(id - kIdFirstTab)) MarkActiveTab();
    return true;
  }
  if (id == kIdApplyNow) {
    if (apply_enabled()) Apply();
    return true;
  }
  if (id == kIdOk) {
    if (Apply()) EndDialog(kIdOk);
    return true;
  }
  if (id == kIdCancel) {
    for (PropertyPage* p : pages_) {
      // Only pages whose window exists are told, and before EndDialog closes the sheet.
      if (p->exists()) p->OnReset();
    }
    EndDialog(kIdCancel);
    return true;
  }
  return Dialog::OnCommand(id, code, control);
}

}  // namespace platform::ui
