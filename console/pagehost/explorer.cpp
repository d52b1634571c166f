/*
 * Keeps just the handle of a dialog's web-view control and looks the control up anew on each use,
 * so Navigate and GetSafeHwnd report a closed control instead of using an old pointer.
 */
#include "console/pagehost/explorer.h"

#include "console/framework/dialog.h"

bool CExplorer1::Bind(CDialog& dialog, int id) {
  auto* view = dialog.Item<platform::ui::WebView>(id);
  // A failed Bind clears the handle of an earlier one.
  hwnd_ = view != nullptr ? view->hwnd() : platform::ui::kNoWindow;
  return view != nullptr;
}

platform::ui::WebView* CExplorer1::view() const {
  return dynamic_cast<platform::ui::WebView*>(platform::ui::FromHandle(hwnd_));
}

platform::ui::Hwnd CExplorer1::GetSafeHwnd() const {
  return view() != nullptr ? hwnd_ : platform::ui::kNoWindow;
}

bool CExplorer1::Navigate(const std::string& url) {
  platform::ui::WebView* control = view();
  return control != nullptr && control->Navigate(url);
}
