// Data exchange between a dialog's controls and its members, in the form
// the system's dialogs use: DoDataExchange lists one Ddx* call per control,
// and UpdateData runs it in one direction. UI thread only.
#pragma once

#include <cstdint>
#include <string>

namespace platform::ui {

class Dialog;

class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}
  Dialog& dialog() const { return dialog_; }
  // True: controls -> members; false: members -> controls.
  bool save() const { return save_; }
  // After a failure the remaining calls do nothing.
  bool failed() const { return failed_; }
  void Fail() { failed_ = true; }

 private:
  Dialog& dialog_;
  bool save_;
  bool failed_ = false;
};

// Each call does nothing when control `id` is missing or of another kind.
// The text of any control.
void DdxText(DataExchange& dx, int id, std::string& value);
// A signed number in a text; on save, text that is not one fails with the
// box "Please enter an integer.".
void DdxText(DataExchange& dx, int id, int& value);
// An unsigned number; "Please enter a positive integer." on bad text.
void DdxText(DataExchange& dx, int id, unsigned& value);
// A check box: 0 or 1.
void DdxCheck(DataExchange& dx, int id, int& value);
// A radio group given by its first button: the index of the checked one, -1
// when none is.
void DdxRadio(DataExchange& dx, int id, int& value);
// A combo box's selected index (-1 for none).
void DdxCbIndex(DataExchange& dx, int id, int& value);
// A combo box's text; on load, selects the first item starting with it (the
// whole text for an editable one).
void DdxCbString(DataExchange& dx, int id, std::string& value);
// An IP-address control, host byte order.
void DdxIpAddress(DataExchange& dx, int id, std::uint32_t& value);

// On save, after the Ddx call of its control: a value outside
// minimum..maximum fails with the box "Please enter an integer between
// <minimum> and <maximum>.". Nothing on load.
void DdvMinMax(DataExchange& dx, unsigned value, unsigned minimum, unsigned maximum);

}  // namespace platform::ui
