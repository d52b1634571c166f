// Dialog templates: a dialog's title, size and controls in dialog units, the
// layout unit of the host platform's dialogs. One horizontal unit is a
// quarter of the dialog font's average character width, one vertical unit an
// eighth of its height; the font is an 8-point sans.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

struct ControlTemplate {
  ControlKind kind = ControlKind::kStatic;
  int id = 0;
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  unsigned style = 0;                // kStyle* flags of control.h
};

struct DialogTemplate {
  int id = 0;
  std::string title;
  int cx = 0, cy = 0;      // client size in dialog units
  bool visible = false;    // a modeless dialog shows itself when created
  bool caption = true;     // title bar with a close box
  bool resizable = false;  // sizing border
  bool topmost = false;
  // Takes input while another window runs a modal loop, as the window of a
  // separate program would (a help viewer). Other windows are blocked by a
  // modal run, whoever owns them.
  bool apart_from_modal = false;
  // The sizes and positions above are pixels rather than dialog units: for
  // a window whose size is that of a picture it shows.
  bool pixel_units = false;
  std::vector<ControlTemplate> controls;
  // A menu bar above the client area: one entry per bar item, each with
  // its sub-menu's items. Empty: no menu bar.
  std::vector<MenuItemTemplate> menu_bar;
};

// Dialog units to pixels with `base_units` (average character width and
// height of the dialog font), rounding as the host's MulDiv does.
Rect DialogUnitsToPixels(const Rect& units, Size base_units);

// The base units of the templates' own 8-point font: 6 x 13 pixels at 96
// dots per inch, in the backend's logical pixels (which GDK scales by the
// monitor's scale factor), so a dialog matches the fixed-size page it shows.
// UI thread only.
Size DialogBaseUnits();

}  // namespace platform::ui
