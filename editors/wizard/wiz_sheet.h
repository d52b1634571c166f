// The wizard framework: CWizSheet, the dialog that owns a wizard's pages and
// its list of steps and decides the navigation, and CWizPage, the base of
// every page. A page is an embedded child dialog of the sheet with its own
// web view; the sheet creates one page object per step through its page
// factory, lays them over one placeholder control and shows one at a time.
//
// Commands from the pages' scripts reach the pages through the sheet:
// a page's window.external call becomes a WizardCommand code that
// BroadcastCommand hands to every page, shown or not. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "console/framework/dialog.h"
#include "console/pagehost/page_calls.h"

// The commands of the pages' scripts, by the code each page receives.
enum WizardCommand : std::int32_t {
  kWizToggleRebootFlag = 0,        // RLX_fnToogleRebootFlag: the learn-boot page
  kWizToggleDirectPlayFlag = 1,    // RLX_fnToggleDirectPlayFlag: the learn-application page
  kWizSetPromptValue = 2,          // RLX_fnSetConfigurationPromptValue (one argument)
  kWizFindAppsSkipApps = 3,        // CFG_fnWizFindAppsSkipApps: the program search
  kWizConfigBootOption = 4,        // CFG_fnWizConfigBootOption: the reboot page
  kWizAppCloseMoreInfo = 5,        // fnMoreinfoOK "3": the review page's More Information
  kWizAppMoreInfo = 6,             // fnWizAppDispMoreInfo
  kWizAppAllow = 7,                // fnWizAppAllow
  kWizAppSkip = 8,                 // fnWizAppSkip
  kWizAppSpinFwd = 9,              // fnWizAppSpinFwd
  kWizAppSpinBkw = 10,             // fnWizAppSpinBkw
  kWizPrgCloseMoreInfo = 11,       // fnMoreinfoOK "4": the program page's More Information
  kWizPrgMoreInfo = 12,            // fnWizPrgDispMoreInfo
  kWizPrgToggleRuleCheck = 13,     // fnWizPrgToggleRuleChk
};

// The help topic of every wizard page and of the host.
inline constexpr char kWizardHelpTopic[] = "Wizards.html";
// Opens the wizard help topic through the main dialog's help opener.
void ShowWizardHelp();

// One step of a wizard: the page shown and the sheet's title meanwhile.
struct WizardStep {
  std::int32_t page_id = 0;
  std::string title;
};

class CWizSheet;

class CWizPage : public CDialog {
 public:
  using CDialog::CDialog;

  // The page has just been shown.
  virtual void OnSetActive() {}
  // The page is being hidden, or its window is about to be destroyed.
  virtual void OnKillActive() {}
  // After AddPage made the window and laid it over the placeholder.
  virtual void OnPageCreated() {}
  // Before the page window is destroyed.
  virtual void OnPageRemoved() {}
  // A command of a page script (WizardCommand), with its arguments.
  virtual void OnWizardCommand(std::int32_t /*code*/, const CStringArray* /*arguments*/) {}
  // False keeps the sheet on the current step.
  virtual BOOL OnWizardNext() { return TRUE; }
  virtual BOOL OnWizardBack() { return TRUE; }
  // False refuses Finish, Cancel.
  virtual BOOL OnWizardFinish() { return TRUE; }
  virtual BOOL OnQueryCancel() { return TRUE; }
  virtual void OnWizardHelp() { ShowWizardHelp(); }
  // True once the page's face has been drawn on the screen; a page without
  // a web page of its own is drawn with its window.
  virtual bool face_painted() const { return true; }

 protected:
  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    return TRUE;
  }
  // Enter and Esc inside a page never close it.
  void OnOK() override {}
  void OnCancel() override {}
  // F1 held down: the page's help; the key goes on as usual.
  bool PreTranslateKey(int vk) override;
};

// One element of the sheet's page list.
struct WizardPageEntry {
  std::int32_t created = 0;
  std::int32_t active = 0;
  std::int32_t page_id = 0;
  std::unique_ptr<CWizPage> page;
  CWizSheet* sheet = nullptr;
  std::int32_t user1 = 0, user2 = 0, user3 = 0;

  // The sheet's SetActivePage with this entry's id; its HideActivePage.
  void Activate();
  void Hide();
};

class CWizSheet : public CDialog {
 public:
  // `placeholder_id`: the control of the template whose rectangle the
  // pages occupy.
  CWizSheet(int placeholder_id, platform::ui::DialogTemplate dialog_template);
  ~CWizSheet() override;

  // ---- steps and flags, set by the flows before the run
  // Clears no-Back, no-Finish and layout done and empties the steps (the
  // current step stays).
  void ResetSteps();
  void SetNoBack(BOOL no_back) { no_back_ = no_back != 0; }
  void SetNoFinish(BOOL no_finish) { no_finish_ = no_finish != 0; }
  void SetPlaceholderId(int id) { placeholder_id_ = id; }
  // Deletes every page object and empties the page list.
  void DestroyPages();

  // ---- pages
  // Appends an entry, makes its page through CreatePage and its window
  // over the placeholder (fitted to the client area less the button bar
  // at the first call of each window). An id the factory does not know
  // adds no entry: null, and a log line.
  WizardPageEntry* AddPage(std::int32_t page_id, std::int32_t user1 = 0, std::int32_t user2 = 0,
                           std::int32_t user3 = 0);
  // Shows the page of the FIRST entry with `page_id` and hides the one shown
  // (also when it is the same page).
  void SetActivePage(std::int32_t page_id);
  void HideActivePage();
  void ActivateLastPage();
  CWizPage* FindPage(std::int32_t page_id);
  // The page of the entry after the first one with `page_id`, or null.
  CWizPage* FindPageAfter(std::int32_t page_id);
  // OnWizardCommand on the page of every entry, in list order.
  void BroadcastCommand(std::int32_t code, const CStringArray* arguments);

  // Offered for completeness; no flow uses them.
  WizardPageEntry* FirstEntry();
  WizardPageEntry* ActiveEntry();
  // The entry after the active one; the first when the active one is the
  // last or none is active.
  WizardPageEntry* EntryAfterActive();
  WizardPageEntry* EntryWithId(std::int32_t page_id);
  void ActivateFirstPage();
  void ActivateNextPage();
  void HideEntry(WizardPageEntry* entry);
  void ShowEntry(WizardPageEntry* entry);
  // Destroys the entry's window (as at the window's end), then unlinks and
  // frees it.
  void RemoveEntry(WizardPageEntry* entry);

  // ---- navigation, for the host's buttons
  virtual BOOL Next();
  virtual BOOL Back();
  // Ask the page of the first entry, then end the run with OK / Cancel.
  virtual BOOL Finish();
  virtual BOOL Cancel();

  // ---- state
  const std::vector<WizardStep>& steps() const { return steps_; }
  int current_step() const { return current_step_; }
  std::int32_t current_page_id() const { return current_page_id_; }
  bool no_back() const { return no_back_; }
  bool no_finish() const { return no_finish_; }
  const std::list<WizardPageEntry>& entries() const { return pages_; }

  // A page shown for the first time has no face yet: its web view draws
  // nothing until the page has been painted. Until then it is transparent
  // and the page it replaces stays on the screen under it, so the user
  // never sees an empty band between the two. The shown page tells the
  // sheet here once its face is painted; a face that is not painted within
  // kPageRevealMs is shown as it is.
  void PagePainted(CWizPage& page);
  static constexpr std::uint32_t kPageRevealMs = 500;
  // The page kept on the screen while the shown one is painted (null when
  // none), for tests.
  const CWizPage* leaving_page() const { return leaving_; }

 protected:
  // The concrete sheet's page factory; null for an id it does not know.
  virtual std::unique_ptr<CWizPage> CreatePage(std::int32_t page_id) = 0;
  // Told after a page was shown (true) or hidden (false).
  virtual void OnPageChanged(std::int32_t page_id, BOOL active) = 0;

  bool OnInitDialog() override;
  void OnDestroy() override;
  void OnTimer(std::uintptr_t id) override;

  std::vector<WizardStep> steps_;
  int current_step_ = 0;

 private:
  void ShowPage(WizardPageEntry& entry);
  // `keep_on_screen`: the page stays visible until the next page is painted.
  void HidePage(WizardPageEntry& entry, bool keep_on_screen = false);
  // Hides `old` (when not null) and shows `target`, keeping `old` on the
  // screen while `target` has no face yet.
  void ChangePage(WizardPageEntry* old, WizardPageEntry* target);
  // Ends the change of page in progress: the shown page opaque, the page it
  // replaces hidden.
  void FinishPageChange();
  void RemovePageWindow(WizardPageEntry& entry);

  // The page change in progress: the page that stays on the screen and the
  // transparent page shown over or under it until its face is painted.
  CWizPage* leaving_ = nullptr;
  CWizPage* arriving_ = nullptr;

  std::int32_t current_page_id_ = 0;
  int placeholder_id_;
  std::list<WizardPageEntry> pages_;
  bool layout_done_ = false;
  bool no_back_ = false;
  bool no_finish_ = false;
};

// The page factory as a registration table: each page module registers a
// maker for its id, so the host creates pages it does not know by name.
using WizardPageMaker = std::function<std::unique_ptr<CWizPage>(CWizSheet& sheet)>;
class WizardPageRegistry {
 public:
  // Replaces an earlier maker of the id.
  void Register(std::int32_t page_id, WizardPageMaker maker);
  // A new page of the id, or null when no maker is registered.
  std::unique_ptr<CWizPage> Make(std::int32_t page_id, CWizSheet& sheet) const;
  bool Knows(std::int32_t page_id) const;

 private:
  std::vector<std::pair<std::int32_t, WizardPageMaker>> makers_;
};
