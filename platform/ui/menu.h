// Popup menus from menu descriptions: items with command ids, sub-menus,
// separators, a default item (shown bold), checked and disabled items.
// TrackPopupMenu first sends the owner kWmInitMenuPopup for the menu and
// each sub-menu (lParam: the Menu*, the update step where the owner checks
// and enables items), then shows the menu and sends the chosen command to
// the owner as WM_COMMAND. UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// One entry of a menu description. An entry with `popup` items is a
// sub-menu; an entry with neither id nor text is a separator.
struct MenuItemTemplate {
  int id = 0;
  std::string text;  // "&Open..." marks the mnemonic with '&'
  std::vector<MenuItemTemplate> popup;
};

// A menu description, as a program's resources hold it: the items of its
// bar, each usually a sub-menu (GetSubMenu(0) is the popup one shows).
struct MenuTemplate {
  int id = 0;
  std::vector<MenuItemTemplate> items;
};

class Menu;

struct MenuItem {
  int id = 0;
  std::string text;
  bool separator = false;
  bool checked = false;
  bool enabled = true;
  bool is_default = false;
  std::shared_ptr<Menu> popup;  // the sub-menu, or null
};

class Menu {
 public:
  Menu() = default;
  explicit Menu(const MenuTemplate& description);
  explicit Menu(const std::vector<MenuItemTemplate>& items);
  Menu(Menu&&) = default;
  Menu& operator=(Menu&&) = default;
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  const std::vector<MenuItem>& items() const { return items_; }
  int item_count() const { return static_cast<int>(items_.size()); }
  // The sub-menu at `position`, or null; it lives as long as this menu, and
  // changes made through it show when this menu is shown.
  Menu* GetSubMenu(int position);

  // `item` is a command id, or a position when `by_position`. Sub-menus
  // are searched for ids. False when there is no such item.
  bool CheckMenuItem(int item, bool check, bool by_position = false);
  bool EnableMenuItem(int item, bool enable, bool by_position = false);
  // Makes one item the default (bold) one; -1 clears it.
  bool SetDefaultItem(int item, bool by_position = false);
  // The item with command id `id` (searching sub-menus), or null.
  const MenuItem* FindItem(int id) const;

  // Runs the update step, shows the menu at `at` (screen pixels) or at the
  // pointer, and sends the chosen command to `owner`. The chosen id, or 0
  // when the menu was closed without a choice (or could not be shown).
  int TrackPopupMenu(Hwnd owner, std::optional<Point> at = std::nullopt);

 private:
  MenuItem* Find(int item, bool by_position);
  void SendUpdate(Hwnd owner);
  void ClearDefault();

  std::vector<MenuItem> items_;
};

// The pointer's position on the screen.
Point GetCursorPos();

}  // namespace platform::ui
