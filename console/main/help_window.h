// The help: the topic pages of the console's resources ("help/<topic>"),
// shown in one help window, a web view that the main dialog owns (or, in
// report mode, CScopedHelpWindow), and the main page's section numbers
// that pick a topic (fnF1Pressed).
#pragma once

#include <string>

#include "console/framework/dialog.h"
#include "console/pagehost/explorer.h"

// The topic of the main page's section and subsection; "" for a
// subsection the section does not have or an unknown section, which also
// sets *wrong_section.
std::string HelpTopicFor(const std::string& section, const std::string& subsection, bool* wrong_section);

// The topic shown when none is named.
inline constexpr char kDefaultHelpTopic[] = "Firewall Basics.html";

class CDlgHelp : public CDialog {
 public:
  enum { IDD = 230, IDC_BROWSER = 1295 };
  CDlgHelp();

  // Shows `topic` ("Alerts.html"; "" the default topic), creating the
  // window when it has none, and brings it to the front. FALSE when the
  // window or the page could not be had.
  bool ShowTopic(const std::string& topic);
  // ShowTopic, or an error box owned by `owner` that names the topic.
  void OpenTopic(platform::ui::Hwnd owner, const std::string& topic);
  // The resource name of the page shown last ("help/Alerts.html").
  const std::string& page() const { return page_; }
  // The web view that shows the topic pages.
  CExplorer1& browser() { return browser_; }

 protected:
  bool OnInitDialog() override;
  // The close box hides the window; it is kept for the next topic.
  void OnCancel() override { Show(false); }
  // The page fills the window at any size.
  void OnSize(int width, int height) override;
  // Esc hides the window like its close box; the page's web view keeps the
  // key from the dialog keys, so it is taken here.
  bool PreTranslateKey(int vk) override;

 private:
  CExplorer1 browser_;
  std::string page_;
};

// A help window of its own, installed as the help opener of ShowPageHelp
// (console/pagehost/page_calls.h) while it lives: for the report mode of a
// crashed console, which has no main dialog to open the help topics. One
// at a time; user-interface thread.
class CScopedHelpWindow {
 public:
  CScopedHelpWindow();
  ~CScopedHelpWindow();
  CScopedHelpWindow(const CScopedHelpWindow&) = delete;
  CScopedHelpWindow& operator=(const CScopedHelpWindow&) = delete;

  CDlgHelp& window() { return window_; }

 private:
  CDlgHelp window_;
};
