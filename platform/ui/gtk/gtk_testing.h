// Test hooks of the GTK backend, for the `ui` tests that run real pages
// under Xvfb. Only programs linked with platform_ui_gtk may use them.
#pragma once

#include <string>

#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace platform::ui::gtk {

// Runs `script` in the page of `view` as the page's own script would (e.g.
// to click an element). Fire and forget.
void RunPageScriptForTest(WebView& view, const std::string& script);
// Gives `view` the keyboard focus.
void FocusForTest(WebView& view);
// Delivers a press and release of virtual key `vk` (letters, F1-F12, Esc,
// Enter) to the top-level window, as the keyboard would; true when the
// program consumed the press.
bool SendKeyForTest(Window& top_level, int vk, bool ctrl);

}  // namespace platform::ui::gtk
