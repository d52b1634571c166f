// The console's main window until the main dialog exists: the About
// stand-in (console/dialogs/main_stand_in.h) as the application object's
// CMainWindow. Its initialisation does what the main dialog's does for the
// engines (connects the engine link, starts the host-name refresh), it
// hides the splash window and shows itself when created, answers
// WM_RLX_SHOWAPP, and its Exit button or close box ends the message loop.
#pragma once

#include "console/app/main_window.h"
#include "console/dialogs/main_stand_in.h"

class CMainWindowStandIn : public CMainDialogStandIn, public CMainWindow {
 public:
  static constexpr int kIdExit = 32771;

  CMainWindowStandIn(CFirewallApp& app, CExternalDispatch& external);
  ~CMainWindowStandIn() override;

  bool CreateMainWindow() override;
  platform::ui::Hwnd MainWindowHandle() const override { return hwnd(); }
  void DestroyMainWindow() override;

  // The ConnectEngine result of the initialisation.
  int connect_result() const { return connect_result_; }

  platform::ui::LResult WindowProc(platform::ui::Message& message) override;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, int code, platform::ui::Hwnd control) override;
  void OnCancel() override;

 private:
  CFirewallApp& app_;
  int connect_result_ = -1;
};

// The factory of the stand-in, for CFirewallApp::InitInstance.
std::unique_ptr<CMainWindow> MakeMainWindowStandIn(CFirewallApp& app, CExternalDispatch& external);
