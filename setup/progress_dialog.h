// CSetupProgressDlg: the small window shown while an install runs. It runs
// the install steps on the user-interface thread once it is on screen,
// then the program scan on a thread of its own, and closes itself when
// the scan's preset rules are stored and the learning state is reset. It
// cannot be closed by the user: Escape, Enter, Alt+F4 and the close
// request are ignored until the work has ended.
#pragma once

#include <string>

#include "platform/sync/thread.h"
#include "platform/ui/dialog.h"

class CSetupProgressDlg : public platform::ui::Dialog {
 public:
  enum { IDD = 102, IDC_RESTART = 1000, IDC_TEXT = 1001 };
  // Posted by the dialog to itself: start the install steps.
  static constexpr platform::ui::MessageId kWmStartInstall = platform::ui::kWmUser + 1;
  // Posted by the scan thread when the scan has ended.
  static constexpr platform::ui::MessageId kWmScanDone = platform::ui::kWmUser + 2;

  // `program_folder`: where the system's programs are installed (Windows
  // form, with its trailing backslash).
  explicit CSetupProgressDlg(std::string program_folder);
  ~CSetupProgressDlg() override;

  platform::ui::LResult WindowProc(platform::ui::Message& message) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  bool PreTranslateKey(int vk) override;

 private:
  // The registry steps of an install, then the scan thread.
  void RunInstallSteps();
  void OnScanDone();

  std::string program_folder_;
  platform::Thread scan_thread_;
};
