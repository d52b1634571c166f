// Shows the skinned dialog base with the busy indicator on the GTK backend:
// a dialog sized to the start-up picture (bitmap 211), dragged by any
// point of its picture, with a moving row of blocks and a progress row
// that fills and starts again. Ends when the window is closed (Esc).
//
//   rlx_skin_demo [--alpha N] [--key-colour RRGGBB]
//     --alpha        translucency 0..255 (needs a compositing screen)
//     --key-colour   cut away the picture's pixels of that colour
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/controls/busy_progress_ctrl.h"
#include "console/framework/skin_dialog.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/timers.h"
#include "resources/console_resources.h"

namespace {

namespace ui = platform::ui;

constexpr std::uintptr_t kProgressTimer = 1;

ui::DialogTemplate DemoTemplate() {
  ui::DialogTemplate t;
  t.title = "Skinned dialog";
  t.cx = 300;
  t.cy = 200;
  t.pixel_units = true;
  t.caption = false;
  t.visible = true;
  return t;
}

class CSkinDemo : public CSkinDialog {
 public:
  CSkinDemo() : CSkinDialog(DemoTemplate()) {}

 protected:
  bool OnInitDialog() override {
    CSkinDialog::OnInitDialog();
    SetBitmap(211);
    SetStyle(kResizeToBitmap);
    busy_.Create(*this, ui::Rect{28, rect().height() - 52, 228, rect().height() - 42});
    ui::SendMessage(busy_.hwnd(), bpm::kSetBusyStyle, bpm::kStyleBounce, 0);
    ui::SendMessage(busy_.hwnd(), bpm::kStart, 0, 0);
    progress_.Create(*this, ui::Rect{28, rect().height() - 36, 228, rect().height() - 22});
    ui::SendMessage(progress_.hwnd(), bpm::kSetMode, bpm::kModeProgress, 0);
    ui::SendMessage(progress_.hwnd(), bpm::kSetPosition, 35, 0);
    ui::SetTimer(hwnd(), kProgressTimer, 80);
    return TRUE;
  }
  void OnTimer(std::uintptr_t /*id*/) override {
    position_ = (position_ + 1) % 101;
    ui::SendMessage(progress_.hwnd(), bpm::kSetPosition, static_cast<ui::WParam>(position_), 0);
  }
  void OnCancel() override {
    DestroyWindow();
    ui::PostQuitMessage(0);
  }

 private:
  CBusyProgressCtrl busy_{20, 0};
  CBusyProgressCtrl progress_{20, 0};
  int position_ = 35;
};

}  // namespace

int main(int argc, char** argv) {
  int alpha = 255;
  long key = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--alpha") == 0) alpha = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--key-colour") == 0) key = std::strtol(argv[i + 1], nullptr, 16);
  }
  if (!ui::InitUi()) {
    std::fprintf(stderr, "rlx_skin_demo: cannot open a display\n");
    return 1;
  }
  platform::res::InstallResources(ConsoleResourceBundle());
  CSkinDemo demo;
  if (!demo.Create(nullptr)) return 1;
  if (alpha != 255 && !demo.SetTransparency(alpha)) {
    std::fprintf(stderr, "rlx_skin_demo: translucency needs a compositing screen\n");
  }
  if (key >= 0) {
    const ui::Colour colour = ui::Rgb(static_cast<int>(key >> 16), static_cast<int>(key >> 8), static_cast<int>(key));
    demo.SetTransparentColor(colour, TRUE);
  }
  ui::RunMessageLoop();
  ui::ShutdownUi();
  return 0;
}
