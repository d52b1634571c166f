/*
 * Builds a tree of menu items from a description, changes their state, and runs the popup through
 * the current backend. Each sub-menu is a Menu held by its item, so building, id lookup and the
 * update step all recurse along the same links. Find serves checking, enabling and FindItem, while
 * the default item has its own lookup that stays on one level. The reported pointer position is
 * process-wide state that belongs to no menu.
 */
#include "platform/ui/menu.h"

#include "platform/ui/backend.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/reported_pointer.h"
#include "platform/ui/window.h"

namespace platform::ui {

Menu::Menu(const MenuTemplate& description) : Menu(description.items) {}

Menu::Menu(const std::vector<MenuItemTemplate>& items) {
  for (const MenuItemTemplate& entry : items) {
    MenuItem item;
    item.id = entry.id;
    item.text = entry.text;
    // An entry with text but id 0 is an ordinary item, yet choosing it counts as no choice,
    // because TrackPopupMenu reads 0 that way.
    item.separator = entry.id == 0 && entry.text.empty() && entry.popup.empty();
    if (!entry.popup.empty()) item.popup = std::make_shared<Menu>(entry.popup);
    items_.push_back(std::move(item));
  }
}

Menu* Menu::GetSubMenu(int position) {
  if (position < 0 || position >= item_count()) return nullptr;
  return items_[static_cast<std::size_t>(position)].popup.get();
}

// A position addresses this level only and may name a separator or a sub-menu entry. An id search
// goes depth first, passes over those two kinds of entry, and returns the first match.
MenuItem* Menu::Find(int item, bool by_position) {
  if (by_position) return item >= 0 && item < item_count() ? &items_[static_cast<std::size_t>(item)] : nullptr;
  for (MenuItem& entry : items_) {
    if (!entry.separator && !entry.popup && entry.id == item) return &entry;
    if (entry.popup) {
      if (MenuItem* found = entry.popup->Find(item, false)) return found;
    }
  }
  return nullptr;
}

const MenuItem* Menu::FindItem(int id) const { return const_cast<Menu*>(this)->Find(id, false); }

bool Menu::CheckMenuItem(int item, bool check, bool by_position) {
  MenuItem* entry = Find(item, by_position);
  if (entry == nullptr) return false;
  entry->checked = check;
  return true;
}

bool Menu::EnableMenuItem(int item, bool enable, bool by_position) {
  MenuItem* entry = Find(item, by_position);
  if (entry == nullptr) return false;
  entry->enabled = enable;
  return true;
}

void Menu::ClearDefault() {
  for (MenuItem& entry : items_) entry.is_default = false;
}

bool Menu::SetDefaultItem(int item, bool by_position) {
  // Tested before `by_position` is looked at, so -1 clears the default in both modes.
  if (item == -1) {
    ClearDefault();
    return true;
  }
  // The default item is one of this menu's own items.
  MenuItem* entry = nullptr;
  for (int i = 0; i < item_count(); ++i) {
    MenuItem& candidate = items_[static_cast<std::size_t>(i)];
    if (by_position ? i == item : (!candidate.separator && candidate.id == item)) entry = &candidate;
  }
  // Refusing before ClearDefault keeps the earlier default in place.
  if (entry == nullptr || entry->separator) return false;
  ClearDefault();
  entry->is_default = true;
  return true;
}

void Menu::SendUpdate(Hwnd owner) {
  SendMessage(owner, kWmInitMenuPopup, 0, reinterpret_cast<LParam>(this));
  for (MenuItem& entry : items_) {
    if (entry.popup) entry.popup->SendUpdate(owner);
  }
}

int Menu::TrackPopupMenu(Hwnd owner, std::optional<Point> at) {
  if (!IsWindow(owner)) return 0;
  SendUpdate(owner);
  // The owner's update handlers may have destroyed its window, so it is tested again before the
  // backend uses it.
  if (!IsWindow(owner)) return 0;
  const int chosen = CurrentBackend().ShowPopupMenu(owner, *this, at);
  const MenuItem* item = chosen != 0 ? FindItem(chosen) : nullptr;
  // Only an enabled item of this menu can be chosen.
  if (item == nullptr || !item->enabled) return 0;
  SendMessage(owner, kWmCommand, MakeWParam(chosen, 0), 0);
  return chosen;
}

namespace {
std::optional<Point>& ReportedPointer() {
  static std::optional<Point> point;
  return point;
}
}  // namespace

void SetReportedPointer(std::optional<Point> point) { ReportedPointer() = point; }

// The argument of value_or is evaluated in either case, so the backend is asked even when a
// reported position wins.
Point GetCursorPos() { return ReportedPointer().value_or(CurrentBackend().CursorPosition()); }

}  // namespace platform::ui
