// CDlgAppName: the short dialog (template 107) behind the main page's links
// "Add a new allowed application" and "Add a new banned application". Its
// face is the page GetApplicationName.html: the user picks a program (and
// optionally its parent); OK builds one rule that allows (mode 1, a trusted
// entry) or denies (mode 0) the program for every address, port, protocol
// and direction, appends it to the rule store and tells the engines.
//
// Owner protocol: set `mode`, DoModal(owner); on kIdOk the rule is stored
// and `record()` holds it. The owner keeps one object for its whole life:
// each showing starts a fresh record, only the file chooser's starting
// place (the program chosen last) carries over.
//
// The page's calls (fnTBApplyOk, fnTBApplyCancel, fnTBDispFileSelDlg,
// fnTBDispParFileSelDlg, fnTBApplyHelp) are registered on the dialog while
// its window exists. UI thread only.
#pragma once

#include <string>

#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"
#include "console/pagehost/page_calls.h"
#include "core/config/app_rule.h"

class CDlgAppName : public CDialog {
 public:
  enum { IDD = 107, IDC_BROWSER = 1240 };
  enum Mode { kBanned = 0, kAllowed = 1 };

  CDlgAppName();
  ~CDlgAppName() override;

  int mode = kAllowed;  // set by the owner before each showing

  // The page's calls.
  // OK with the page's text ("1|" when the parent box is checked, else
  // "0|"): refused with a message while no program was chosen; the rule is
  // built, its digests asked, and it is stored; a store that writes
  // nothing is reported and the dialog stays open.
  void fnTBApplyOk(const std::string& text);
  void fnTBApplyCancel();
  void fnTBDispFileSelDlg();
  void fnTBDispParFileSelDlg();
  void fnTBApplyHelp();

  // Appends the record to the rule store in one edit (ModifyAppRules) that
  // tells the engine when stored (EngineSettingsNotify). A ban
  // replaces the program's trusted, recorded, till-time and count entries
  // of the same parent: they are removed first, as the store would
  // otherwise drop the new deny rule in their favour. False when nothing
  // was written (also when the store could not be read).
  bool AppendRuleAndStore();

  void DestroyWindow() override;

  const CAppRule& record() const { return m_rule; }
  const std::string& last_program_path() const { return m_lastPath; }
  bool page_bound() const { return static_cast<bool>(m_script); }
  CExplorer1& browser() { return m_browser; }

 protected:
  bool OnInitDialog() override;
  void OnDocumentComplete(int browser_id, const std::string& url) override;
  bool PreTranslateKey(int vk) override;
  // Only the page's OK stores and closes.
  void OnOK() override {}

 private:
  void RegisterPageMethods();
  // The chooser, starting at the program chosen last; "" when cancelled.
  std::string BrowseProgram();

  PageScript m_script;
  CAppRule m_rule;
  DISPID m_setFilePathId = 0;
  DISPID m_setParFilePathId = 0;
  DISPID m_headerTextId = 0;
  std::string m_lastPath;
  CExplorer1 m_browser;
};

// The help topics of the two modes.
inline constexpr char kAllowedProgramHelpTopic[] = "Add a New Allowed Application.html";
inline constexpr char kBannedProgramHelpTopic[] = "Add A New Banned Application.html";
