/*
 * Holds the state of the classic dialog controls and tells their parent what the user does. The
 * setters a program calls store the state and call Notify(Change::kValue); the User... methods
 * that change state first refuse a disabled control, then also send the parent a command or a
 * notify record. That message comes after the change, so the parent finds the new state, except in
 * Spin, which asks first because the parent may refuse the step.
 */
#include "platform/ui/classic_controls.h"

#include <algorithm>
#include <cstdlib>

#include "platform/base/crt.h"

namespace platform::ui {
namespace {

// True for empty text too, so a digits-only field can be cleared.
bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The radio buttons of `button`'s group: from the nearest earlier sibling
// with kStyleGroup (or the first radio) up to the next one with it.
std::vector<Button*> RadioGroupOf(Button& button) {
  std::vector<Button*> group;
  Window* parent = button.parent();
  if (parent == nullptr) return {&button};
  const auto& siblings = parent->children();
  auto self = std::find(siblings.begin(), siblings.end(), &button);
  auto start = self;
  // With radios A (group), B, C (group), D, a click on B walks back to A and the loop below stops
  // before C, giving A and B; from D it gives C and D.
  while (start != siblings.begin()) {
    auto* control = dynamic_cast<Control*>(*start);
    if (control != nullptr && (control->style() & kStyleGroup) != 0) break;
    auto* before = dynamic_cast<Control*>(*(start - 1));
    if (before == nullptr || before->kind() != ControlKind::kRadioButton) break;
    --start;
  }
  for (auto it = start; it != siblings.end(); ++it) {
    auto* radio = dynamic_cast<Button*>(*it);
    if (radio == nullptr || radio->kind() != ControlKind::kRadioButton) break;
    // The first button may carry the style itself; without the `it != start` test such a group
    // would come out empty.
    if (it != start && (radio->style() & kStyleGroup) != 0) break;
    group.push_back(radio);
  }
  return group;
}

}  // namespace

void Button::SetCheck(int check) {
  check_ = check != 0 ? 1 : 0;
  Notify(Change::kValue);
}

void Button::UserClick() {
  if (!enabled() || !exists()) return;
  if (kind() == ControlKind::kCheckBox) {
    SetCheck(check_ == 0 ? 1 : 0);
  } else if (kind() == ControlKind::kRadioButton) {
    // The others are cleared before this one is set, so two radios of a group are not checked at
    // once on the way.
    for (Button* other : RadioGroupOf(*this)) {
      if (other != this) other->SetCheck(0);
    }
    SetCheck(1);
  }
  NotifyParentCommand(kBnClicked);
}

bool Edit::UserSetText(const std::string& text) {
  if (!enabled() || (style() & kStyleReadOnly) != 0) return false;
  if (numbers_only() && !AllDigits(text)) return false;
  SetTextFromUser(text);
  NotifyParentCommand(kEnChange);
  return true;
}

void Edit::UserLeave() { NotifyParentCommand(kEnKillFocus); }

int ComboBox::AddString(const std::string& item) {
  items_.push_back(item);
  Notify(Change::kValue);
  return count() - 1;
}

void ComboBox::ResetContent() {
  items_.clear();
  cur_sel_ = -1;
  SetText("");
  Notify(Change::kValue);
}

bool ComboBox::SetCurSel(int index) {
  // -1 is allowed here and clears both selection and text; UserSelect refuses it.
  if (index < -1 || index >= count()) return false;
  cur_sel_ = index;
  Window::SetText(index < 0 ? std::string() : items_[index]);
  Notify(Change::kValue);
  return true;
}

std::string ComboBox::ItemText(int index) const {
  return index >= 0 && index < count() ? items_[index] : std::string();
}

bool ComboBox::UserSelect(int index) {
  if (!enabled() || index < 0 || index >= count()) return false;
  cur_sel_ = index;
  SetTextFromUser(items_[index]);
  NotifyParentCommand(kCbnSelChange);
  return true;
}

bool ComboBox::UserSetText(const std::string& text) {
  if (!enabled() || list_only()) return false;
  SetTextFromUser(text);
  auto it = std::find(items_.begin(), items_.end(), text);
  // Text that equals no item leaves no selection; among duplicates the first one is selected.
  cur_sel_ = it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  NotifyParentCommand(kCbnEditChange);
  return true;
}

void Spin::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  // Pulls the current position into the new range.
  SetPos(pos_);
}

void Spin::SetPos(int pos) {
  // The range may run downwards (lower 100, upper 0), but std::clamp needs its bounds in order.
  pos_ = std::clamp(pos, std::min(lower_, upper_), std::max(lower_, upper_));
  Notify(Change::kValue);
}

void Spin::UserSpin(int delta) {
  if (!enabled()) return;
  SpinNotify record;
  record.pos = pos_;
  record.delta = delta;
  // A nonzero answer from the parent cancels the step. Otherwise SetPos clamps it: 98 plus 5 in a
  // range of 0 to 100 ends at 100.
  if (NotifyParentRecord(&record.header, kUdnDeltaPos) != 0) return;
  SetPos(pos_ + delta);
}

void IpAddress::SetAddress(std::uint32_t address) {
  // The shifts are 24, 16, 8 and 0, so the first field takes the highest byte.
  for (int i = 0; i < 4; ++i) fields_[i] = static_cast<int>((address >> (24 - 8 * i)) & 0xFF);
  SyncText();
}

void IpAddress::ClearAddress() {
  // -1 marks an empty field, which is not the same as a field holding 0.
  for (int& f : fields_) f = -1;
  SyncText();
}

// Empty fields count as 0 in the address, so only the returned number of filled fields tells them
// apart: a lone 10 in the first field gives 0x0A000000 and 1.
int IpAddress::GetAddress(std::uint32_t* address) const {
  std::uint32_t value = 0;
  int filled = 0;
  for (int i = 0; i < 4; ++i) {
    if (fields_[i] >= 0) {
      ++filled;
      value |= static_cast<std::uint32_t>(fields_[i]) << (24 - 8 * i);
    }
  }
  if (address != nullptr) *address = value;
  return filled;
}

bool IpAddress::blank() const {
  return std::all_of(std::begin(fields_), std::end(fields_), [](int f) { return f < 0; });
}

bool IpAddress::UserSetField(int index, const std::string& text) {
  if (!enabled() || index < 0 || index > 3 || !AllDigits(text)) return false;
  // Atoi clamps long digit runs instead of overflowing.
  fields_[index] = text.empty() ? -1 : std::min<int>(Atoi(text), 255);
  // The text is brought up to date before the parent hears of the change.
  SyncText();
  IpFieldNotify record;
  record.field = index;
  record.value = fields_[index];
  NotifyParentRecord(&record.header, kIpnFieldChanged);
  return true;
}

// The window text of the control is the dotted form ("" when blank), as the
// host's control answers WM_GETTEXT.
void IpAddress::SyncText() {
  std::string text;
  if (!blank()) {
    for (int i = 0; i < 4; ++i) {
      // Dots are written for empty fields too, so each number keeps its place: 10, empty, empty, 5
      // reads "10...5".
      if (i > 0) text += '.';
      if (fields_[i] >= 0) text += std::to_string(fields_[i]);
    }
  }
  SetText(text);
  Notify(Change::kValue);
}

}  // namespace platform::ui
