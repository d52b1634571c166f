// CTransparentStatic and CTransparentButton: native texts and radio buttons
// laid over a page or a painted background, drawn without a background of
// their own so that what lies under them shows through. The static also has
// its parent repaint the area under it whenever its text changes, so that an
// old, longer text does not stay visible behind a new one.
#pragma once

#include <string>

#include "console/framework/bool.h"
#include "platform/ui/control.h"

class CDialog;

class CTransparentStatic {
 public:
  // Binds to control `id` of `parent` and makes it transparent.
  BOOL SubclassDlgItem(int id, CDialog* parent);
  // Sets the text; the parent repaints the area under the control.
  void SetWindowText(const std::string& text);
  platform::ui::Control* control() const;

 private:
  platform::ui::Hwnd hwnd_ = platform::ui::kNoWindow;
};

class CTransparentButton {
 public:
  BOOL SubclassDlgItem(int id, CDialog* parent);
  platform::ui::Control* control() const;

 private:
  platform::ui::Hwnd hwnd_ = platform::ui::kNoWindow;
};
