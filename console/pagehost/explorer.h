// CExplorer1: the browser control of an HTML dialog, bound to the web-view
// control of the dialog's template.
#pragma once

#include <string>

#include "platform/ui/web_view.h"

class CDialog;

class CExplorer1 {
 public:
  // Binds to web-view control `id` of `dialog` (the dialog's window must
  // exist; call from OnInitDialog). False when there is no such control.
  bool Bind(CDialog& dialog, int id);
  // The control while its window exists, else null.
  platform::ui::WebView* view() const;
  // The control's window handle, or kNoWindow.
  platform::ui::Hwnd GetSafeHwnd() const;
  // Starts loading `url`; false without a window.
  bool Navigate(const std::string& url);

 private:
  platform::ui::Hwnd hwnd_ = platform::ui::kNoWindow;
};
