/*
 * Keeps a wizard dialog's pages in a list, creates each one through the derived sheet's factory
 * and swaps which one is visible. Changes of page go through ChangePage, which hides the old page
 * and then shows the new one. When the new page has no painted face yet, leaving_ and arriving_
 * bridge the gap until PagePainted, the timer or another change calls FinishPageChange. Next and
 * Back here move only the step index; they do not show that step's page.
 */
#include "editors/wizard/wiz_sheet.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/ui/control.h"
#include "platform/ui/desktop.h"
#include "platform/ui/key_state.h"
#include "platform/ui/timers.h"

namespace ui = platform::ui;

namespace {
// The frame's button bar below the pages, in pixels.
constexpr int kButtonBarHeight = 50;
// The timer that shows a page whose face is not painted in time.
constexpr std::uintptr_t kRevealTimer = 0x5752;
}  // namespace

void ShowWizardHelp() { ShowPageHelp(kWizardHelpTopic); }

bool CWizPage::PreTranslateKey(int /*vk*/) {
  if (ui::IsKeyDown(ui::kVkF1)) OnWizardHelp();
  return false;
}

// Goes by id, not by this entry: if an earlier entry has the same id, that one is shown. ShowEntry
// acts on the exact entry.
void WizardPageEntry::Activate() {
  if (sheet != nullptr) sheet->SetActivePage(page_id);
}

void WizardPageEntry::Hide() {
  if (sheet != nullptr) sheet->HideActivePage();
}

CWizSheet::CWizSheet(int placeholder_id, ui::DialogTemplate dialog_template)
    : CDialog(std::move(dialog_template)), placeholder_id_(placeholder_id) {}

CWizSheet::~CWizSheet() {
  // The page windows go before the sheet's own window, while the pages'
  // virtual operations are still there to be called.
  if (exists()) DestroyWindow();
  // Pages whose windows are already gone have created at 0, so for them this only frees the
  // objects.
  DestroyPages();
}

void CWizSheet::ResetSteps() {
  no_back_ = false;
  no_finish_ = false;
  // The next AddPage fits the placeholder to the sheet again.
  layout_done_ = false;
  steps_.clear();
}

void CWizSheet::DestroyPages() {
  for (WizardPageEntry& entry : pages_) RemovePageWindow(entry);
  pages_.clear();
}

WizardPageEntry* CWizSheet::AddPage(std::int32_t page_id, std::int32_t user1, std::int32_t user2,
                                    std::int32_t user3) {
  std::unique_ptr<CWizPage> page = CreatePage(page_id);
  if (!page) {
    std::fprintf(stderr, "wizard: no page is made for id %d; the step shows nothing\n", page_id);
    return nullptr;
  }
  // The entry is appended only once its page exists, so a failed creation leaves the list as it
  // was. A std::list keeps its elements in place, so the returned pointer stays valid while other
  // entries come and go.
  WizardPageEntry& entry = pages_.emplace_back();
  entry.page_id = page_id;
  entry.sheet = this;
  entry.user1 = user1;
  entry.user2 = user2;
  entry.user3 = user3;
  entry.page = std::move(page);

  ui::Control* placeholder = GetDlgItem(placeholder_id_);
  // A client height of 400 leaves 350 for the page; below 50 the height stays 0 instead of going
  // negative.
  ui::Rect area{0, 0, rect().width(), std::max(0, rect().height() - kButtonBarHeight)};
  if (placeholder != nullptr) {
    if (!layout_done_) {
      layout_done_ = true;
      placeholder->Move(area);
    }
    // The placeholder's rectangle wins over the computed area, which is used only when the
    // template has no such control.
    area = placeholder->rect();
  }
  // A new page is created hidden; SetActivePage shows it.
  if (exists() && entry.page->CreateEmbedded(*this, area)) {
    entry.page->Show(false);
    entry.page->Enable(true);
  }
  // Runs even when the sheet has no window yet, so an override cannot count on a page window.
  entry.page->OnPageCreated();
  entry.created = 1;
  return &entry;
}

void CWizSheet::ShowPage(WizardPageEntry& entry) {
  if (leaving_ != nullptr && entry.page.get() != leaving_ && !entry.page->face_painted()) {
    arriving_ = entry.page.get();
    // Must come before Show, or the unpainted page would cover the one kept on the screen.
    ui::SetWindowOpacity(*arriving_, 0);
    ui::SetTimer(hwnd(), kRevealTimer, kPageRevealMs);
  } else {
    FinishPageChange();
  }
  entry.page->Show(true);
  entry.page->Invalidate();
  entry.page->OnSetActive();
  // Set after OnSetActive and before OnPageChanged, so ActiveEntry finds this page only from the
  // second of the two.
  entry.active = 1;
  OnPageChanged(entry.page_id, TRUE);
}

void CWizSheet::HidePage(WizardPageEntry& entry, bool keep_on_screen) {
  entry.page->OnKillActive();
  if (keep_on_screen && entry.page->visible()) {
    leaving_ = entry.page.get();
  } else {
    entry.page->Show(false);
  }
  entry.active = 0;
  OnPageChanged(entry.page_id, FALSE);
}

void CWizSheet::ChangePage(WizardPageEntry* old, WizardPageEntry* target) {
  // A change still in progress ends first: at most one page waits.
  FinishPageChange();
  // With page 1 shown and page 2 unpainted, page 1 becomes leaving_ and page 2 goes transparent.
  // After the paint, or 500 ms, page 2 turns opaque and page 1 is hidden. HidePage has to run
  // first because ShowPage tests leaving_.
  const bool keep_old = target != nullptr && old != target && !target->page->face_painted();
  if (old != nullptr) HidePage(*old, keep_old);
  if (target != nullptr) ShowPage(*target);
}

void CWizSheet::FinishPageChange() {
  // Both pointers are cleared before any window call, so a nested call finds no change in
  // progress.
  CWizPage* arriving = std::exchange(arriving_, nullptr);
  CWizPage* leaving = std::exchange(leaving_, nullptr);
  if (arriving != nullptr) {
    if (exists()) ui::KillTimer(hwnd(), kRevealTimer);
    if (arriving->exists()) ui::SetWindowOpacity(*arriving, 255);
  }
  // The page that stayed is hidden unless it has become the shown page again.
  for (WizardPageEntry& entry : pages_) {
    if (entry.page.get() == leaving && !entry.active && entry.page->exists()) entry.page->Show(false);
  }
}

void CWizSheet::PagePainted(CWizPage& page) {
  // A paint of any other page, such as the one leaving, does not end the change.
  if (&page == arriving_) FinishPageChange();
}

void CWizSheet::OnTimer(std::uintptr_t id) {
  if (id == kRevealTimer) FinishPageChange();
}

void CWizSheet::SetActivePage(std::int32_t page_id) {
  // Stored even if no entry has the id; the old page is then hidden, nothing is shown, and Next
  // and Back have no page to ask.
  current_page_id_ = page_id;
  WizardPageEntry* target = nullptr;
  WizardPageEntry* old = nullptr;
  for (WizardPageEntry& entry : pages_) {
    if (target == nullptr && entry.page_id == page_id) target = &entry;
    if (old == nullptr && entry.active) old = &entry;
  }
  ChangePage(old, target);
}

void CWizSheet::HideActivePage() {
  // Without this, a page still kept on the screen by an unfinished change would remain there. The
  // current page id is left alone.
  FinishPageChange();
  if (WizardPageEntry* entry = ActiveEntry()) HidePage(*entry);
}

void CWizSheet::ActivateLastPage() {
  if (!pages_.empty() && pages_.back().page_id != 0) SetActivePage(pages_.back().page_id);
}

CWizPage* CWizSheet::FindPage(std::int32_t page_id) {
  WizardPageEntry* entry = EntryWithId(page_id);
  return entry != nullptr ? entry->page.get() : nullptr;
}

CWizPage* CWizSheet::FindPageAfter(std::int32_t page_id) {
  auto it = std::find_if(pages_.begin(), pages_.end(), [&](const auto& e) { return e.page_id == page_id; });
  if (it == pages_.end() || ++it == pages_.end()) return nullptr;
  return it->page.get();
}

void CWizSheet::BroadcastCommand(std::int32_t code, const CStringArray* arguments) {
  // A handler must not remove its own entry, as that would invalidate the loop's iterator.
  for (WizardPageEntry& entry : pages_) entry.page->OnWizardCommand(code, arguments);
}

WizardPageEntry* CWizSheet::FirstEntry() { return pages_.empty() ? nullptr : &pages_.front(); }

WizardPageEntry* CWizSheet::ActiveEntry() {
  for (WizardPageEntry& entry : pages_) {
    if (entry.active) return &entry;
  }
  return nullptr;
}

WizardPageEntry* CWizSheet::EntryAfterActive() {
  auto it = std::find_if(pages_.begin(), pages_.end(), [](const auto& e) { return e.active != 0; });
  if (it == pages_.end() || ++it == pages_.end()) return FirstEntry();
  return &*it;
}

WizardPageEntry* CWizSheet::EntryWithId(std::int32_t page_id) {
  for (WizardPageEntry& entry : pages_) {
    if (entry.page_id == page_id) return &entry;
  }
  return nullptr;
}

void CWizSheet::ActivateFirstPage() {
  if (WizardPageEntry* entry = FirstEntry()) SetActivePage(entry->page_id);
}

// The neighbour is found by position but shown by id: with ids 5, 7, 5 and 7 active, the first 5
// is shown.
void CWizSheet::ActivateNextPage() {
  if (WizardPageEntry* entry = EntryAfterActive()) SetActivePage(entry->page_id);
}

void CWizSheet::HideEntry(WizardPageEntry* entry) {
  FinishPageChange();
  if (entry != nullptr && entry->active) HidePage(*entry);
}

void CWizSheet::ShowEntry(WizardPageEntry* entry) {
  if (entry == nullptr) return;
  WizardPageEntry* old = ActiveEntry();
  current_page_id_ = entry->page_id;
  // An entry that is already active is passed as no old page, so it gets OnSetActive again without
  // OnKillActive, unlike in SetActivePage.
  ChangePage(old != entry ? old : nullptr, entry);
}

void CWizSheet::RemoveEntry(WizardPageEntry* entry) {
  // Matched by address without being dereferenced, so null or another sheet's entry is ignored.
  auto it = std::find_if(pages_.begin(), pages_.end(), [&](const auto& e) { return &e == entry; });
  if (it == pages_.end()) return;
  RemovePageWindow(*it);
  pages_.erase(it);
}

void CWizSheet::RemovePageWindow(WizardPageEntry& entry) {
  // Ends the change first, so neither pointer is left on a page about to be freed.
  if (entry.page.get() == leaving_ || entry.page.get() == arriving_) FinishPageChange();
  if (!entry.created) return;
  // Cleared before the page's hooks run, so they are called once per page. OnPageChanged is not
  // called: the destructor can come through here, when the derived sheet's override is already
  // gone.
  entry.created = 0;
  entry.active = 0;
  entry.page->OnKillActive();
  entry.page->OnPageRemoved();
  entry.page->DestroyWindow();
}

BOOL CWizSheet::Next() {
  if (WizardPageEntry* entry = EntryWithId(current_page_id_); entry != nullptr && !entry->page->OnWizardNext()) {
    return FALSE;
  }
  // The page is asked first, even on the last step. With three steps, index 2 is refused. The cast
  // matters for an empty list: the limit becomes -1, where an unsigned size would wrap to a huge
  // value.
  if (current_step_ >= static_cast<int>(steps_.size()) - 1) return FALSE;
  ++current_step_;
  return TRUE;
}

BOOL CWizSheet::Back() {
  if (WizardPageEntry* entry = EntryWithId(current_page_id_); entry != nullptr && !entry->page->OnWizardBack()) {
    return FALSE;
  }
  if (current_step_ <= 0) return FALSE;
  --current_step_;
  return TRUE;
}

BOOL CWizSheet::Finish() {
  // Only the first entry's page can refuse, whichever page is shown; with no pages the dialog
  // simply ends.
  if (!pages_.empty() && !pages_.front().page->OnWizardFinish()) return FALSE;
  UpdateData(true);
  EndDialog(ui::kIdOk);
  return TRUE;
}

BOOL CWizSheet::Cancel() {
  if (!pages_.empty() && !pages_.front().page->OnQueryCancel()) return FALSE;
  EndDialog(ui::kIdCancel);
  return TRUE;
}

bool CWizSheet::OnInitDialog() {
  CDialog::OnInitDialog();
  layout_done_ = false;
  return TRUE;
}

void CWizSheet::OnDestroy() {
  for (WizardPageEntry& entry : pages_) RemovePageWindow(entry);
  CDialog::OnDestroy();
}

void WizardPageRegistry::Register(std::int32_t page_id, WizardPageMaker maker) {
  for (auto& [id, existing] : makers_) {
    if (id == page_id) {
      // Replacing in place keeps one maker per id, so the first match in Make is the only one.
      existing = std::move(maker);
      return;
    }
  }
  makers_.emplace_back(page_id, std::move(maker));
}

std::unique_ptr<CWizPage> WizardPageRegistry::Make(std::int32_t page_id, CWizSheet& sheet) const {
  for (const auto& [id, maker] : makers_) {
    // An empty maker yields null here although Knows still reports its id.
    if (id == page_id && maker) return maker(sheet);
  }
  return nullptr;
}

bool WizardPageRegistry::Knows(std::int32_t page_id) const {
  return std::any_of(makers_.begin(), makers_.end(), [&](const auto& m) { return m.first == page_id; });
}
