// CDlgLogViewer: the console's own read-only window for a text log, shown
// by "View Log..." when the desktop's text viewer (the prefix setting
// "text_viewer") cannot be started, so the user still sees the log. The
// alerts list (alert_list_ctrl.h) owns it.
#pragma once

#include <string>

#include "console/framework/dialog.h"

class CDlgLogViewer : public CDialog {
 public:
  static constexpr int kIdd = 478;
  static constexpr int kIdText = 1271;

  CDlgLogViewer();

  // Shows the text file `path` (Windows or host form) modeless over
  // `owner`: its last 1 MiB when it is longer. False when the file cannot
  // be read or the window cannot be made.
  bool ShowFile(const std::string& path, platform::ui::Window* owner);

  const std::string& text() const { return text_; }

 protected:
  void DoDataExchange(platform::ui::DataExchange& dx) override;

 private:
  std::string text_;
};
