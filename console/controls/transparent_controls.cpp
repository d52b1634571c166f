/*
 * Binds the transparent text and button wrappers to controls of a dialog: binding turns the
 * control's transparency on and keeps only its window handle, and control() looks the control up
 * from that handle at each call, so no control pointer is held between calls.
 */
#include "console/controls/transparent_controls.h"

#include "console/framework/dialog.h"

namespace {

platform::ui::Hwnd MakeTransparent(int id, CDialog* parent) {
  platform::ui::Control* control = parent != nullptr ? parent->GetDlgItem(id) : nullptr;
  if (control == nullptr) return platform::ui::kNoWindow;
  control->SetTransparent(true);
  return control->hwnd();
}

// The cast gives null both for a handle with no object and for an object that is no Control, so a
// caller tests the result first.
platform::ui::Control* ControlOf(platform::ui::Hwnd hwnd) {
  return dynamic_cast<platform::ui::Control*>(platform::ui::FromHandle(hwnd));
}

}  // namespace

BOOL CTransparentStatic::SubclassDlgItem(int id, CDialog* parent) {
  hwnd_ = MakeTransparent(id, parent);
  return hwnd_ != platform::ui::kNoWindow ? TRUE : FALSE;
}

void CTransparentStatic::SetWindowText(const std::string& text) {
  // The toolkit repaints the parent under a transparent control whose text
  // changes.
  if (platform::ui::Control* c = control()) c->SetText(text);
}

platform::ui::Control* CTransparentStatic::control() const { return ControlOf(hwnd_); }

BOOL CTransparentButton::SubclassDlgItem(int id, CDialog* parent) {
  hwnd_ = MakeTransparent(id, parent);
  return hwnd_ != platform::ui::kNoWindow ? TRUE : FALSE;
}

platform::ui::Control* CTransparentButton::control() const { return ControlOf(hwnd_); }
