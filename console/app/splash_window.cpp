#include "console/app/splash_window.h"

#include <memory>
#include <optional>
#include <utility>

#include "core/wire/main_dialog_post.h"
#include "core/wire/window_messages.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/drawing.h"

namespace {

BOOL g_enabled = FALSE;
std::function<void()> g_hidden_action;
// The window object; it stays after its window is gone, since hiding may
// run inside its own timer handler.
std::unique_ptr<CSplashBitmapWnd> g_splash;

platform::ui::DialogTemplate SplashTemplate(int width, int height) {
  platform::ui::DialogTemplate t;
  t.id = 211;
  t.title = "Norvane Vudizevi Zadozazo";
  t.cx = width;
  t.cy = height;
  t.pixel_units = true;
  t.caption = false;
  t.visible = true;
  // The status line lies on the plain sky the picture leaves for it, above
  // its copyright line, and reads "Starting..." until the first step.
  t.controls = {
      {platform::ui::ControlKind::kStatic, 0, kSplashBitmap, 0, 0, width, height, platform::ui::kStyleBitmap},
      {platform::ui::ControlKind::kStatic, kSplashStatusId, "Starting...", 28, height - 41, width - 56, 16, 0}};
  return t;
}

}  // namespace

CSplashBitmapWnd::CSplashBitmapWnd(int width, int height) : CDialog(SplashTemplate(width, height)) {}

void EnableSplashScreen(BOOL enable) { g_enabled = enable; }

void SetSplashHiddenAction(std::function<void()> action) { g_hidden_action = std::move(action); }

void ShowSplashScreen(platform::ui::Window* parent) {
  if (!g_enabled || CSplashBitmapWnd::instance() != nullptr) return;
  const std::optional<platform::ui::Bitmap> bitmap = platform::ui::Bitmap::FromResource(kSplashBitmap);
  if (!bitmap || bitmap->empty()) return;
  auto splash = std::make_unique<CSplashBitmapWnd>(bitmap->width(), bitmap->height());
  // Centred on the screen by the toolkit, as a window without an owner.
  if (!splash->Create(parent)) return;
  // Seen at once: the start-up goes on to block the UI thread.
  platform::ui::UpdateWindow(*splash);
  g_splash = std::move(splash);
}

CSplashBitmapWnd* CSplashBitmapWnd::instance() {
  return g_splash && g_splash->exists() ? g_splash.get() : nullptr;
}

void CSplashBitmapWnd::HideSplashScreen() {
  if (CSplashBitmapWnd* splash = instance()) splash->DestroyWindow();
  if (g_hidden_action) g_hidden_action();
}

void CSplashBitmapWnd::OnTimer(std::uintptr_t /*id*/) { HideSplashScreen(); }

std::string CSplashBitmapWnd::status_text() const {
  platform::ui::Control* status = GetDlgItem(kSplashStatusId);
  return status != nullptr ? status->text() : std::string();
}

platform::ui::LResult CSplashBitmapWnd::WindowProc(platform::ui::Message& message) {
  if (message.id == WM_SPLASH_STATUS) {
    if (auto* text = dynamic_cast<SplashStatusPayload*>(message.payload.get())) {
      if (platform::ui::Control* status = GetDlgItem(kSplashStatusId)) status->SetText(text->value);
    }
    return 0;
  }
  return CDialog::WindowProc(message);
}
