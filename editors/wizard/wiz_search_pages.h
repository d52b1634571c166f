// The program search pages: 150 introduces the search and clears the last
// results, 149 searches the fixed drives for the programs of KnownAppTable
// on a thread of its own, 151 steps through the programs found and lets the
// user tick those that get their preset rules, 152 closes the run. The
// results and ticks live in KnownAppTable; the preset wizard turns them
// into rules after Finish (CreatePresetRules).
//
// The search thread never outlives its page: leaving the page and the
// page's end set the stop flag and join the thread, which checks the flag
// between entries of the walk. Skip sets the flag; the thread's end message
// joins it. The user-interface thread reads the found folders only after
// the end message or the join, and Next and Back stay off until then.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "console/appinfo/dlg_app_info.h"
#include "editors/wizard/wiz_html_page.h"

class WizardPageRegistry;

inline constexpr std::int32_t kPagePresetApplications = 150;
inline constexpr std::int32_t kPagePrograms = 151;
inline constexpr std::int32_t kPageSetupComplete = 152;

// The search page's progress message: wparam 0 with the folder being
// searched as a ValuePayload<std::string>, wparam 1 at the end.
inline constexpr platform::ui::MessageId kWmSearchProgress = platform::ui::kWmUser + 7;
// Progress posts come at most this often.
inline constexpr std::uint64_t kSearchProgressIntervalMs = 250;

// 150: clears the results and turns Next on.
class CWizPresetApplications : public CWizHtmlPage {
 public:
  explicit CWizPresetApplications(CDlgWizard& sheet);
  void OnSetActive() override;
};

// 149: the search.
class CWizFindApps : public CWizHtmlPage {
 public:
  enum { IDC_SKIP = 1230, IDC_BROWSER = 1259 };
  explicit CWizFindApps(CDlgWizard& sheet);
  ~CWizFindApps() override;

  void OnSetActive() override;
  void OnKillActive() override;
  void OnPageRemoved() override;
  void OnWizardCommand(std::int32_t code, const CStringArray* arguments) override;
  BOOL OnWizardNext() override;
  // kind 0: `text` is the folder being searched; kind 1: the search ended.
  virtual int ShowProgress(int kind, const std::string* text);

  const std::string& path_text() const { return path_text_; }
  const std::string& message_text() const { return message_text_; }

  platform::ui::LResult WindowProc(platform::ui::Message& message) override;

 protected:
  bool OnInitDialog() override;
  void OnPageBound() override;
  void FillPage() override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;

 private:
  void Skip() { stop_ = true; }
  // Sets the stop flag and waits for the thread's end.
  void StopAndJoin();
  void SearchThread(platform::ui::Hwnd page);
  void CallUpdate(DISPID id, const std::string& text);
  void ShowSkipState();

  std::string path_text_;
  std::string message_text_;
  std::atomic<bool> started_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  DISPID update_path_ = 0;
  DISPID update_message_ = 0;
  DISPID skip_state_ = 0;
  bool functions_bound_ = false;
};

// 151: one found executable at a time with its preset rules.
class CWizPrograms : public CWizHtmlPage {
 public:
  enum {
    IDC_LIST = 1179,
    IDC_NAME = 1182,
    IDC_PATH = 1183,
    IDC_MORE_INFO = 1184,
    IDC_DESCRIPTION = 1231,
    IDC_NAME_LABEL = 1260,
    IDC_PATH_LABEL = 1261,
    IDC_BROWSER = 1262,
  };
  explicit CWizPrograms(CDlgWizard& sheet);
  ~CWizPrograms() override;

  void OnSetActive() override;
  void OnKillActive() override;
  BOOL OnWizardNext() override;
  BOOL OnWizardBack() override;
  void OnWizardCommand(std::int32_t code, const CStringArray* arguments) override;
  void SetInfoLookup(ApplicationInfoLookup lookup) { m_dlgMoreInfo.SetInfoLookup(std::move(lookup)); }

  int current_index() const { return current_; }
  int tick() const { return tick_; }
  const std::string& name_text() const { return name_text_; }
  const std::string& path_text() const { return path_text_; }
  const std::string& description_text() const { return description_text_; }
  CDlgAppInfo& more_info() { return m_dlgMoreInfo; }
  void OnMoreInfo();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  void OnPageBound() override;
  void FillPage() override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;

 private:
  void ShowProgram();
  void SaveTick();
  void CallUpdateCheckBox();

  CDlgAppInfo m_dlgMoreInfo;
  std::string name_text_;
  std::string path_text_;
  std::string description_text_;
  int tick_ = 0;
  int current_ = 0;
  DISPID update_check_ = 0;
  bool function_bound_ = false;
};

// Registers pages 149 to 152 in `registry`; the program page describes
// programs with `lookup`.
void RegisterSearchPages(WizardPageRegistry& registry, ApplicationInfoLookup lookup);
