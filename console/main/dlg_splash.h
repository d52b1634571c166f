// CDlgSplash: the start-up dialog for a slow start. When the engine link is
// still not up 2 s after its start began (the agent may be awaited for
// minutes), the main dialog opens it over the splash window's picture:
// the same picture and place, with the start-up status (the last text
// posted before it opened, then each new one) and a row of moving blocks.
// The main dialog closes it at the end of its page's first load; closing
// it tells the main dialog to show itself.
//
// The indicator animates on its own timer; the dialog only starts and
// stops it. Status texts arrive as WM_SPLASH_STATUS with the text as the
// message's own payload (SplashStatusPayload). UI thread only.
#pragma once

#include <string>

#include "console/controls/busy_progress_ctrl.h"
#include "console/controls/transparent_controls.h"
#include "console/framework/dialog.h"

class CDlgSplash : public CDialog {
 public:
  enum { IDD = 207, IDC_STATUS = 1291, IDC_INDICATOR = 1292 };
  // The dialog's own timer of the indicator's timer mode.
  static constexpr std::uintptr_t kTimerId = 0;

  CDlgSplash();

  // Creates the dialog modeless and shows it: the size of picture 211,
  // centred on the screen as the splash window is, with `status` as its
  // status text; `main_window` hears that it is up (WM_SPLASH_READY) and,
  // when it closes, that the main window is to be shown
  // (WM_SHOW_MAIN_WINDOW). False when it exists already or cannot be made.
  bool Open(const std::string& status, platform::ui::Hwnd main_window);

  // The status text's target: WM_SPLASH_STATUS.
  void OnSplashStatus(const std::string& text);
  // The restart of the animation: started when it is stopped, stopped
  // when it runs, as at the dialog's initialisation.
  void RestartAnimation();
  // What the dialog does when its window goes: the main dialog is told
  // to show itself, then the window is destroyed.
  void DestroyAndShowMain();
  // The indicator's timer mode: one step while the position is below the
  // range's width, else back to 0.
  void OnTimer(std::uintptr_t id) override;

  std::string status_text() const;
  CBusyProgressCtrl& indicator() { return indicator_; }

  platform::ui::LResult WindowProc(platform::ui::Message& message) override;

 protected:
  bool OnInitDialog() override;
  // WM_CLOSE: the animation stops, the main dialog is told to show itself
  // and the dialog goes.
  void OnCancel() override;
  void OnOK() override {}

 private:
  void PostToMainWindow(platform::ui::MessageId id);

  CBusyProgressCtrl indicator_{10, 0};
  CTransparentStatic status_;
  std::string initial_status_;
  platform::ui::Hwnd main_window_ = platform::ui::kNoWindow;
};
