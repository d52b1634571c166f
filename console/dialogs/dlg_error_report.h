// CDlgErrorReport: the "Error Description" dialog that shows a crash report
// in a read-only field, with Copy to put the report on the clipboard as
// plain text so that the user can paste it into a bug report, and Help to
// open its help topic.
#pragma once

#include <string>

#include "console/framework/dialog.h"

// The help topic of the dialog (a page of the help window).
inline constexpr char kErrorReportHelpTopic[] = "Error Description.html";

class CDlgErrorReport : public CDialog {
 public:
  static constexpr int kIdd = 477;
  static constexpr int kIdCopy = 1268;
  static constexpr int kIdReport = 1270;
  static constexpr int kIdHelp = 57670;

  CDlgErrorReport();

  // The report; shown when the dialog opens, read back by Copy.
  std::string m_report;

  // Copy: the field's text to the clipboard as plain text.
  void OnCopy();
  // Help: the dialog's topic through the help opener (ShowPageHelp), which
  // the program installs; nothing without one.
  void OnHelp();

 protected:
  void DoDataExchange(platform::ui::DataExchange& dx) override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
};

// Report mode of the console: shows the report in the file `host_path`
// (at most 64 KiB of it) modally. The dialog's result, or -1 when the file
// cannot be read or the dialog cannot be shown. User-interface thread.
// Report mode has no main dialog: the program installs the help opener
// for the Help button (CScopedHelpWindow, console/main/help_window.h).
int RunErrorReport(const std::string& host_path);
