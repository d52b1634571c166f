#include "console/app/splash_window.h"

#include <memory>
#include <optional>

#include "console/app/firewall_app.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/drawing.h"

namespace {

BOOL g_enabled = FALSE;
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
  t.controls = {{platform::ui::ControlKind::kStatic, 0, kSplashBitmap, 0, 0, width, height,
                 platform::ui::kStyleBitmap}};
  return t;
}

}  // namespace

CSplashBitmapWnd::CSplashBitmapWnd(int width, int height) : CDialog(SplashTemplate(width, height)) {}

void EnableSplashScreen(BOOL enable) { g_enabled = enable; }

void ShowSplashScreen(platform::ui::Window* parent) {
  if (!g_enabled || CSplashBitmapWnd::instance() != nullptr) return;
  const std::optional<platform::ui::Bitmap> bitmap = platform::ui::Bitmap::FromResource(kSplashBitmap);
  if (!bitmap || bitmap->empty()) return;
  auto splash = std::make_unique<CSplashBitmapWnd>(bitmap->width(), bitmap->height());
  // Centred on the screen by the toolkit, as a window without an owner.
  if (!splash->Create(parent)) return;
  g_splash = std::move(splash);
}

CSplashBitmapWnd* CSplashBitmapWnd::instance() { return g_splash && g_splash->exists() ? g_splash.get() : nullptr; }

void CSplashBitmapWnd::HideSplashScreen() {
  if (CSplashBitmapWnd* splash = instance()) splash->DestroyWindow();
  CFirewallApp* app = TheApp();
  if (app == nullptr || app->main_window() == nullptr) return;
  platform::ui::Window* main = platform::ui::FromHandle(app->main_window()->MainWindowHandle());
  if (main == nullptr) return;
  if (IsSysRestart(app->command_line()) && !app->m_prompt.show_window()) return;
  main->Show(true);
}

void CSplashBitmapWnd::OnTimer(std::uintptr_t /*id*/) { HideSplashScreen(); }
