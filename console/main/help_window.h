// The help: the topic pages of the console's resources ("help/<topic>"),
// shown in one help window, a web view that the main dialog owns, and the
// main page's section numbers that pick a topic (fnF1Pressed).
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
  // The resource name of the page shown last ("help/Alerts.html").
  const std::string& page() const { return page_; }

 protected:
  bool OnInitDialog() override;
  // The close box hides the window; it is kept for the next topic.
  void OnCancel() override { Show(false); }
  // The page fills the window at any size.
  void OnSize(int width, int height) override;

 private:
  CExplorer1 browser_;
  std::string page_;
};
