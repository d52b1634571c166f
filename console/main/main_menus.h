// The main window's two menus: the notification-area icon's popup menu
// (menu 100) and the main window's menu bar (menu 101), which gives the
// commands that nothing else in the console sends.
#pragma once

#include "platform/ui/menu.h"

platform::ui::MenuTemplate TrayMenuTemplate();
platform::ui::MenuTemplate MainMenuTemplate();
