// The base of the controls inside a dialog or window: an id, a kind, and the
// notifications a control sends its parent (WM_COMMAND with the id and a
// code, WM_NOTIFY with a record for the controls that carry data).
#pragma once

#include "platform/ui/window.h"

namespace platform::ui {

enum class ControlKind {
  kStatic,
  kButton,
  kCheckBox,
  kRadioButton,
  kEdit,
  kComboBox,
  kSpin,
  kIpAddress,
  kWebView,
  kListView,
};

// Style flags a control may carry (a subset of the host's numbers).
inline constexpr unsigned kStyleGroup = 0x00020000;     // starts a radio group
inline constexpr unsigned kStylePushLike = 0x1000;      // check box, radio button: a push button, pressed while checked
inline constexpr unsigned kStyleNumber = 0x2000;        // edit: digits only
inline constexpr unsigned kStyleReadOnly = 0x0800;      // edit: not editable
inline constexpr unsigned kStyleDropDownList = 0x0003;  // combo box: list only
inline constexpr unsigned kStyleDropDown = 0x0002;      // combo box: editable
inline constexpr unsigned kStyleMultiLine = 0x0004;     // edit: several lines, vertical scroll bar
inline constexpr unsigned kStyleTypeMask = 0x001F;      // static: the kind of static
inline constexpr unsigned kStyleBitmap = 0x000E;        // static: shows the bitmap its text names
inline constexpr unsigned kStyleOwnerDraw = 0x000D;     // static: drawn by its own OnPaint
inline constexpr unsigned kStyleHidden = 0x80000000;    // not shown at creation (ours)
inline constexpr unsigned kStyleDisabled = 0x08000000;

inline constexpr MessageId kWmNotify = 0x004E;

// Records sent by WM_NOTIFY; lParam points to one for the time of the call.
struct NotifyHeader {
  Hwnd from = kNoWindow;
  int id = 0;
  int code = 0;
};
inline constexpr int kUdnDeltaPos = -722;      // SpinNotify; a non-zero answer refuses the move
inline constexpr int kIpnFieldChanged = -860;  // IpFieldNotify

struct SpinNotify {
  NotifyHeader header;
  int pos = 0;    // position before the move
  int delta = 0;  // proposed change
};

struct IpFieldNotify {
  NotifyHeader header;
  int field = 0;  // 0..3, most significant first
  int value = 0;  // 0..255, or -1 when the field is blank
};

class Control : public Window {
 public:
  Control(ControlKind kind, int id);

  ControlKind kind() const { return kind_; }
  int id() const { return id_; }
  unsigned style() const { return style_; }

  // Creates the control inside `parent` at `rect` (pixels, in the parent's
  // client area). False when `parent` does not exist or the control already
  // does. Shown unless kStyleHidden is given.
  bool Create(Window& parent, const Rect& rect, unsigned style = 0);

  // A transparent control draws no background of its own, so whatever lies
  // under it (a page, a painted dialog) shows through; its parent repaints
  // the area under it when the text changes.
  bool transparent() const { return transparent_; }
  void SetTransparent(bool transparent);

 protected:
  // Sends WM_COMMAND (id | code << 16, hwnd) to the parent.
  void NotifyParentCommand(int code);
  // Sends WM_NOTIFY with `header` (filled in here) to the parent.
  LResult NotifyParentRecord(NotifyHeader* header, int code);

 private:
  ControlKind kind_;
  int id_;
  unsigned style_ = 0;
  bool transparent_ = false;
};

}  // namespace platform::ui
