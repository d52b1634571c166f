/*
 * Copies values between a dialog's controls and its variables, with the direction taken from the
 * DataExchange that all calls of one pass share. Each function looks its control up by id and
 * returns untouched if it is missing or the pass has already failed. Bad input on save shows a
 * message box and marks the pass failed, which is what makes UpdateData return false.
 */
#include "platform/ui/data_exchange.h"

#include <cctype>
#include <charconv>

#include "platform/ui/classic_controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"

namespace platform::ui {
namespace {

// Whole text, blanks around allowed, as the host's number parser accepts it.
template <typename T>
bool ParseNumber(const std::string& text, T* out) {
  // " +42 " narrows to "+42" and gives 42. The plus is skipped by hand because from_chars does not
  // accept one; a lone "+" is left in place and so fails.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin == end) return false;
  const char* first = text.data() + begin;
  if (*first == '+' && end - begin > 1) ++first;
  auto [ptr, ec] = std::from_chars(first, text.data() + end, *out);
  // Parsing must reach the end of the trimmed text, so "12x" is refused, as is a number too large
  // for T.
  return ec == std::errc() && ptr == text.data() + end;
}

// The failure flag silences the exchange calls that follow, so the user gets one box for the first
// bad field and not one for each.
void FailWith(DataExchange& dx, const char* text) {
  MessageBox(dx.dialog().hwnd(), text, "", kMbOk | kMbIconWarning);
  dx.Fail();
}

}  // namespace

void DdxText(DataExchange& dx, int id, std::string& value) {
  Control* control = dx.dialog().GetDlgItem(id);
  if (dx.failed() || control == nullptr) return;
  if (dx.save()) {
    value = control->text();
  } else {
    control->SetText(value);
  }
}

void DdxText(DataExchange& dx, int id, int& value) {
  Control* control = dx.dialog().GetDlgItem(id);
  if (dx.failed() || control == nullptr) return;
  if (!dx.save()) {
    control->SetText(std::to_string(value));
  } else if (!ParseNumber(control->text(), &value)) {
    FailWith(dx, "Please enter an integer.");
  }
}

void DdxText(DataExchange& dx, int id, unsigned& value) {
  Control* control = dx.dialog().GetDlgItem(id);
  if (dx.failed() || control == nullptr) return;
  if (!dx.save()) {
    control->SetText(std::to_string(value));
  } else if (!ParseNumber(control->text(), &value)) {
    // from_chars takes no minus sign for an unsigned type, so "-5" ends here too, while "0" is
    // accepted.
    FailWith(dx, "Please enter a positive integer.");
  }
}

void DdxCheck(DataExchange& dx, int id, int& value) {
  auto* button = dx.dialog().Item<Button>(id);
  if (dx.failed() || button == nullptr) return;
  if (dx.save()) {
    value = button->check();
  } else {
    button->SetCheck(value);
  }
}

void DdxRadio(DataExchange& dx, int id, int& value) {
  auto* first = dx.dialog().Item<Button>(id);
  if (dx.failed() || first == nullptr || first->kind() != ControlKind::kRadioButton) return;
  // The group runs from `first` through the following radio buttons up to
  // the next one that starts a group.
  const auto& siblings = dx.dialog().children();
  // Counts positions within the group, not among all children: with three radio buttons and the
  // second checked, save stores 1. The first button's own kStyleGroup does not end the walk, since
  // that test applies only once the group has started.
  int index = 0;
  bool started = false;
  // Stays -1 when no button is checked; the test for a negative value below keeps the first
  // checked one.
  if (dx.save()) value = -1;
  for (Window* window : siblings) {
    auto* radio = dynamic_cast<Button*>(window);
    if (!started) {
      started = radio == first;
      if (!started) continue;
    } else if (radio == nullptr || radio->kind() != ControlKind::kRadioButton ||
               (radio->style() & kStyleGroup) != 0) {
      break;
    }
    if (dx.save()) {
      if (radio->check() != 0 && value < 0) value = index;
    } else {
      // Every button is set, so a value outside the group, such as -1, clears them all.
      radio->SetCheck(index == value ? 1 : 0);
    }
    ++index;
  }
}

void DdxCbIndex(DataExchange& dx, int id, int& value) {
  auto* combo = dx.dialog().Item<ComboBox>(id);
  if (dx.failed() || combo == nullptr) return;
  if (dx.save()) {
    value = combo->cur_sel();
  } else {
    // An index the list does not have becomes no selection: with 3 items, 5 loads as -1.
    combo->SetCurSel(value >= 0 && value < combo->count() ? value : -1);
  }
}

void DdxCbString(DataExchange& dx, int id, std::string& value) {
  auto* combo = dx.dialog().Item<ComboBox>(id);
  if (dx.failed() || combo == nullptr) return;
  if (dx.save()) {
    value = combo->text();
    return;
  }
  // The match is by prefix, is case-sensitive and takes the first hit, so "Ea" selects "East" if
  // no earlier item starts that way. Without a match a drop-down list keeps its current selection.
  for (int i = 0; i < combo->count(); ++i) {
    if (combo->ItemText(i).starts_with(value)) {
      combo->SetCurSel(i);
      return;
    }
  }
  if (!combo->list_only()) combo->SetText(value);
}

void DdxIpAddress(DataExchange& dx, int id, std::uint32_t& value) {
  auto* ip = dx.dialog().Item<IpAddress>(id);
  if (dx.failed() || ip == nullptr) return;
  if (dx.save()) {
    ip->GetAddress(&value);
  } else {
    ip->SetAddress(value);
  }
}

// Both bounds are inclusive. An earlier failure is checked first, so a field that did not parse is
// not reported a second time for its range.
void DdvMinMax(DataExchange& dx, unsigned value, unsigned minimum, unsigned maximum) {
  if (dx.failed() || !dx.save() || (value >= minimum && value <= maximum)) return;
  const std::string text =
      "Please enter an integer between " + std::to_string(minimum) + " and " + std::to_string(maximum) + ".";
  FailWith(dx, text.c_str());
}

}  // namespace platform::ui
