/*
 * Puts up a small dialog with one text line and an Exit button as the console's main window.
 * Construction only prepares the template; CreateMainWindow makes the window, and OnInitDialog
 * then starts the engine work, which needs the window's handle. From there the message loop drives
 * it until Exit or the close box posts the quit message.
 */
#include "console/app/main_window_stand_in.h"

#include "console/app/firewall_app.h"
#include "console/app/splash_window.h"
#include "core/engine/engine_link.h"
#include "core/monitor/host_name_refresh.h"

namespace {

platform::ui::DialogTemplate StandInWindowTemplate(platform::ui::DialogTemplate t) {
  using platform::ui::ControlKind;
  t.cx = 240;
  t.cy = 70;
  t.controls = {
      {ControlKind::kStatic, 0, "Norvane Vudizevi Zadozazo is running and watching the network.", 10, 12, 220,
       20, 0},
      {ControlKind::kButton, CMainWindowStandIn::kIdExit, "E&xit", 180, 46, 50, 14, 0},
  };
  return t;
}

}  // namespace

CMainWindowStandIn::CMainWindowStandIn(CFirewallApp& app, CExternalDispatch& external)
    : CMainDialogStandIn(external), app_(app) {
  // Has to precede Create. Only the size and the controls change; the other fields of the base
  // class's template carry over.
  SetTemplate(StandInWindowTemplate(dialog_template()));
}

CMainWindowStandIn::~CMainWindowStandIn() { DestroyMainWindow(); }

bool CMainWindowStandIn::CreateMainWindow() { return Create(); }

void CMainWindowStandIn::DestroyMainWindow() { DestroyWindow(); }

bool CMainWindowStandIn::OnInitDialog() {
  CMainDialogStandIn::OnInitDialog();
  EngineLinkSetup setup;
  setup.main_window = hwnd();
  // The link gets the address of the application's own table, not a copy, so app_ must outlive its
  // use.
  setup.connections = &app_.ConnectionTable;
  // The result is only stored: a failed connection still leaves the window open, and
  // connect_result() reads -1 until this point.
  connect_result_ = ConnectEngine(setup);
  ConfigNotify notify;
  notify.settings_changed = [](std::int32_t kind) { NotifySettingsChanged(kind); };
  StartHostNameRefresh(notify);
  // The main dialog hides the splash window once its page has loaded; the
  // stand-in has no page and does it as soon as its loop runs.
  platform::ui::PostTask(hwnd(), [] { CSplashBitmapWnd::HideSplashScreen(); });
  return true;
}

platform::ui::LResult CMainWindowStandIn::WindowProc(platform::ui::Message& message) {
  if (message.id == WM_RLX_SHOWAPP) {
    Show(true);
    Activate();
    return 1;
  }
  return CMainDialogStandIn::WindowProc(message);
}

bool CMainWindowStandIn::OnCommand(int id, int code, platform::ui::Hwnd control) {
  if (id == kIdExit) {
    // Quitting is only queued here; the window itself goes later, through DestroyMainWindow or the
    // destructor.
    platform::ui::PostQuitMessage(0);
    return true;
  }
  return CMainDialogStandIn::OnCommand(id, code, control);
}

// Until the main dialog brings Exit with its confirmation, closing the
// stand-in ends the console.
void CMainWindowStandIn::OnCancel() { platform::ui::PostQuitMessage(0); }

std::unique_ptr<CMainWindow> MakeMainWindowStandIn(CFirewallApp& app, CExternalDispatch& external) {
  return std::make_unique<CMainWindowStandIn>(app, external);
}
