/*
 * Keeps the main dialog's window handle in one atomic variable, so that any thread can set it or
 * post to it without a lock.
 */
#include "core/wire/main_dialog_post.h"

#include <atomic>

namespace {

std::atomic<platform::ui::Hwnd> g_main_window{platform::ui::kNoWindow};

}  // namespace

void SetMainDialogWindow(platform::ui::Hwnd window) {
  g_main_window.store(window, std::memory_order_release);
}

platform::ui::Hwnd MainDialogWindow() { return g_main_window.load(std::memory_order_acquire); }

bool PostToMainDialog(platform::ui::MessageId id, platform::ui::WParam wparam, platform::ui::LParam lparam,
                      std::unique_ptr<platform::ui::Payload> payload) {
  // Loaded once, so the test and the post use the same handle even if another thread changes it
  // between them.
  const platform::ui::Hwnd window = MainDialogWindow();
  if (window == platform::ui::kNoWindow) return false;
  return platform::ui::PostMessage(window, id, wparam, lparam, std::move(payload));
}
