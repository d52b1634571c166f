#include "console/main/dlg_splash.h"

#include <optional>

#include "console/app/splash_window.h"
#include "console/main/main_ids.h"
#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "platform/ui/drawing.h"
#include "platform/ui/message_queue.h"

namespace {

namespace ui = platform::ui;

// Picture 211's size, in case its resource is missing.
constexpr int kPictureWidth = 400;
constexpr int kPictureHeight = 267;

ui::DialogTemplate SplashDialogTemplate(int width, int height) {
  ui::DialogTemplate t;
  t.id = CDlgSplash::IDD;
  t.title = "Norvane Vudizevi Zadozazo";
  t.cx = width;
  t.cy = height;
  t.pixel_units = true;
  t.caption = false;
  t.visible = true;
  // The status lies in the picture's free band below its texts; the blocks
  // cover the picture's own "Starting..." left of the copyright line.
  t.controls = {
      {ui::ControlKind::kStatic, 0, kSplashBitmap, 0, 0, width, height, ui::kStyleBitmap},
      {ui::ControlKind::kStatic, CDlgSplash::IDC_STATUS, "", 28, height - 58, width - 56, 16, 0},
      {ui::ControlKind::kStatic, CDlgSplash::IDC_INDICATOR, "", 28, height - 36, 200, 14, 0},
  };
  return t;
}

}  // namespace

CDlgSplash::CDlgSplash() : CDialog(SplashDialogTemplate(kPictureWidth, kPictureHeight)) {}

bool CDlgSplash::Open(const std::string& status, ui::Hwnd main_window) {
  if (exists()) return false;
  main_window_ = main_window;
  const std::optional<ui::Bitmap> picture = ui::Bitmap::FromResource(kSplashBitmap);
  if (picture && !picture->empty()) SetTemplate(SplashDialogTemplate(picture->width(), picture->height()));
  initial_status_ = status;
  // Without an owner the toolkit centres it on the screen, as it does the
  // splash window, so it lies exactly over that picture.
  return Create(nullptr);
}

bool CDlgSplash::OnInitDialog() {
  CDialog::OnInitDialog();
  status_.SubclassDlgItem(IDC_STATUS, this);
  status_.SetWindowText(initial_status_);
  indicator_.SubclassDlgItem(IDC_INDICATOR, this);
  ui::SendMessage(indicator_.hwnd(), bpm::kSetNumBlocks, 20, 0);
  ui::SendMessage(indicator_.hwnd(), bpm::kRecalcLayout, 0, 0);
  ui::SendMessage(indicator_.hwnd(), bpm::kSetInterval, 100, 0);
  ui::SendMessage(indicator_.hwnd(), bpm::kSetRange, static_cast<ui::WParam>(-100), 100);
  // The indicator runs on its own timer (the animation mode of its own);
  // the dialog's timer mode is OnTimer, for an indicator without one.
  RestartAnimation();
  // The main window exists whenever the main dialog opens this dialog: it
  // hears at once that the dialog is up, without any wait for it.
  PostToMainWindow(WM_SPLASH_READY);
  return TRUE;
}

void CDlgSplash::RestartAnimation() {
  ui::SendMessage(indicator_.hwnd(), indicator_.animating() ? bpm::kStop : bpm::kStart, 0, 0);
}

void CDlgSplash::OnTimer(std::uintptr_t /*id*/) {
  if (indicator_.position() < indicator_.high() - indicator_.low()) {
    ui::SendMessage(indicator_.hwnd(), bpm::kStep, 0, 0);
  } else {
    ui::SendMessage(indicator_.hwnd(), bpm::kSetPosition, 0, 0);
  }
}

void CDlgSplash::OnSplashStatus(const std::string& text) { status_.SetWindowText(text); }

std::string CDlgSplash::status_text() const {
  ui::Control* status = status_.control();
  return status != nullptr ? status->text() : std::string();
}

void CDlgSplash::PostToMainWindow(ui::MessageId id) {
  if (main_window_ != ui::kNoWindow) ui::PostMessage(main_window_, id);
}

void CDlgSplash::OnCancel() {
  ui::SendMessage(indicator_.hwnd(), bpm::kStop, 0, 0);
  PostToMainWindow(WM_SHOW_MAIN_WINDOW);
  DestroyWindow();
}

void CDlgSplash::DestroyAndShowMain() {
  PostToMainWindow(WM_SHOW_MAIN_WINDOW);
  DestroyWindow();
}

ui::LResult CDlgSplash::WindowProc(ui::Message& message) {
  if (message.id == WM_SPLASH_STATUS) {
    if (auto* text = dynamic_cast<SplashStatusPayload*>(message.payload.get())) OnSplashStatus(text->value);
    return 0;
  }
  return CDialog::WindowProc(message);
}
