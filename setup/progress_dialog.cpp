/*
 * Drives an install from the dialog's message loop. The first posted message runs the registry
 * steps on the window's thread and starts the scan thread; the scan's closing message brings
 * control back for the remaining steps, and their result ends the dialog.
 */
#include "setup/progress_dialog.h"

#include "platform/ui/key_state.h"
#include "platform/ui/message_queue.h"
#include "setup/install_steps.h"
#include "setup/program_scan.h"
#include "setup/setup_resources.h"
#include "setup/setup_strings.h"

namespace ui = platform::ui;

namespace {

ui::DialogTemplate ProgressTemplate() {
  ui::DialogTemplate t;
  t.id = CSetupProgressDlg::IDD;
  t.title = kSetupCaption;
  t.cx = 223;
  t.cy = 65;
  t.controls = {
      {ui::ControlKind::kStatic, CSetupProgressDlg::IDC_TEXT, "", 33, 7, 172, 35, 0},
      {ui::ControlKind::kButton, CSetupProgressDlg::IDC_RESTART, "&Restart", 85, 43, 40, 15, ui::kStyleHidden},
  };
  return t;
}

}  // namespace

CSetupProgressDlg::CSetupProgressDlg(std::string program_folder)
    : ui::Dialog(ProgressTemplate()), program_folder_(std::move(program_folder)) {}

// The scan cannot be interrupted, so a dialog destroyed during it waits here until the thread
// ends.
CSetupProgressDlg::~CSetupProgressDlg() { scan_thread_.Join(); }

bool CSetupProgressDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  // Icon 130 in the title bar and the task switcher alike.
  SetIcon(kSetupIconResource);
  // Posted, not called, so that initialisation returns before the long work begins.
  ui::PostMessage(hwnd(), kWmStartInstall, 1, 0);
  return true;
}

// Returning true swallows the key, here also any key pressed while Alt is down.
bool CSetupProgressDlg::PreTranslateKey(int vk) {
  return vk == ui::kVkEscape || vk == ui::kVkReturn || vk == ui::kVkMenu || ui::IsKeyDown(ui::kVkMenu);
}

ui::LResult CSetupProgressDlg::WindowProc(ui::Message& message) {
  switch (message.id) {
    case kWmStartInstall:
      SetText(kSetupCaption);
      if (ui::Control* text = GetDlgItem(IDC_TEXT)) {
        text->SetText(kSetupProgressText);
        text->Show(true);
      }
      // Drawn now: the registry steps hold this thread until they end.
      ui::UpdateWindow(*this);
      RunInstallSteps();
      return 0;
    case kWmScanDone:
      OnScanDone();
      return 0;
    default:
      return ui::Dialog::WindowProc(message);
  }
}

void CSetupProgressDlg::RunInstallSteps() {
  if (!RunStepsBeforeScan(program_folder_)) {
    EndDialog(ui::kIdCancel);
    return;
  }

  // Cleared before the thread starts, while no one else uses the table.
  ClearSetupKnownAppsFound();
  // The thread gets a copy of the window handle and never touches the dialog object.
  const ui::Hwnd self = hwnd();
  scan_thread_.Start("setup-scan", [self](std::stop_token) {
    ScanForKnownApps([self] { ui::PostMessage(self, kWmScanDone, 1, 0); });
  });
}

void CSetupProgressDlg::OnScanDone() {
  // The join guarantees that the scan's writes are finished before the preset rules read them.
  scan_thread_.Join();
  EndDialog(RunStepsAfterScan() ? ui::kIdOk : ui::kIdCancel);
}
