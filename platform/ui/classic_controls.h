// The classic controls: static text, buttons (push, check box, radio),
// edit, combo box, spin and IP-address control. Each is a model that code
// and tests can read and set; the User* members are what a user's action
// does (the GTK backend calls them from its signal handlers, headless tests
// call them directly), including the parent's notification.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace platform::ui {

class StaticText : public Control {
 public:
  explicit StaticText(int id) : Control(ControlKind::kStatic, id) {}
  // With kStyleBitmap the static shows the PNG resource its text names, at
  // its own size from its top-left corner, instead of the text.
  bool shows_bitmap() const { return (style() & kStyleTypeMask) == kStyleBitmap; }
  // With kStyleOwnerDraw the static's whole area is drawn by its OnPaint
  // (a subclass's), which Invalidate asks for again.
  bool owner_draw() const { return (style() & kStyleTypeMask) == kStyleOwnerDraw; }
};

// kButton: push button; kCheckBox: two-state check box; kRadioButton: one of
// a group (from a control with kStyleGroup to the next one) of which at most
// one is checked.
class Button : public Control {
 public:
  Button(ControlKind kind, int id) : Control(kind, id) {}

  int check() const { return check_; }  // 0 or 1
  void SetCheck(int check);

  // A click: toggles a check box, checks a radio button and clears the rest
  // of its group, then sends BN_CLICKED. Ignored while disabled.
  void UserClick();

 private:
  int check_ = 0;
};

class Edit : public Control {
 public:
  explicit Edit(int id) : Control(ControlKind::kEdit, id) {}
  bool numbers_only() const { return (style() & kStyleNumber) != 0; }
  // kStyleMultiLine: several lines ("\r\n" or "\n" between them) with a
  // vertical scroll bar.
  bool multi_line() const { return (style() & kStyleMultiLine) != 0; }

  // Typing that leaves `text` in the field; EN_CHANGE follows. A digits-only
  // edit refuses text with anything but digits (false, text unchanged), as
  // does a disabled or read-only one.
  bool UserSetText(const std::string& text);
  // The field loses the input focus: EN_KILLFOCUS.
  void UserLeave();
};

class ComboBox : public Control {
 public:
  explicit ComboBox(int id) : Control(ControlKind::kComboBox, id) {}
  // A drop-down list offers only its items; otherwise the text is editable.
  bool list_only() const { return (style() & kStyleDropDownList) == kStyleDropDownList; }

  int AddString(const std::string& item);  // index of the new item
  void ResetContent();
  int count() const { return static_cast<int>(items_.size()); }
  const std::vector<std::string>& items() const { return items_; }
  // The selected index or -1. Selecting sets the text to the item's.
  int cur_sel() const { return cur_sel_; }
  bool SetCurSel(int index);  // -1 clears; false for an index out of range
  std::string ItemText(int index) const;

  // The user picks item `index`: CBN_SELCHANGE.
  bool UserSelect(int index);
  // The user types into an editable combo box: CBN_EDITCHANGE. False for a
  // drop-down list.
  bool UserSetText(const std::string& text);

 private:
  std::vector<std::string> items_;
  int cur_sel_ = -1;
};

class Spin : public Control {
 public:
  explicit Spin(int id) : Control(ControlKind::kSpin, id) {}
  void SetRange(int lower, int upper);
  int lower() const { return lower_; }
  int upper() const { return upper_; }
  int pos() const { return pos_; }
  void SetPos(int pos);  // clamped to the range

  // An arrow click: UDN_DELTAPOS goes to the parent, which may refuse the
  // move by answering non-zero; otherwise the position moves (clamped).
  void UserSpin(int delta);

 private:
  int lower_ = 0;
  int upper_ = 100;
  int pos_ = 0;
};

// Four fields of 0..255; the address in host byte order (1.2.3.4 is
// 0x01020304). A field may be blank.
class IpAddress : public Control {
 public:
  explicit IpAddress(int id) : Control(ControlKind::kIpAddress, id) {}
  void SetAddress(std::uint32_t address);
  void ClearAddress();
  // The address (blank fields count as 0) and the number of non-blank
  // fields, as the host's IPM_GETADDRESS answers.
  int GetAddress(std::uint32_t* address) const;
  bool blank() const;
  int field(int index) const { return fields_[index]; }  // -1 when blank

  // The user types `text` into field `index`: the value is clamped to
  // 0..255 (empty text blanks the field) and IPN_FIELDCHANGED is sent.
  // False for a bad index or a text that is not a number.
  bool UserSetField(int index, const std::string& text);

 private:
  void SyncText();
  int fields_[4] = {-1, -1, -1, -1};
};

}  // namespace platform::ui
