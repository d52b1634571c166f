/*
 * Describes the console's two menus as nested data: a template holds a resource id and a tree of
 * items, and an item holds a command id, a text and its children. Items that only open a sub-menu
 * have id 0, and the empty entries set groups of commands apart.
 */
#include "console/main/main_menus.h"

#include "console/main/main_ids.h"

using platform::ui::MenuItemTemplate;
using platform::ui::MenuTemplate;

MenuTemplate TrayMenuTemplate() {
  // The unnamed outer item must stay first: CTrayNotifier shows sub-menu 0 of the template it is
  // given.
  return {
      IDR_TRAY_MENU,
      {{0,
        "",
        {{0,
          "Adjust Security Level",
          {{ID_SECURITY_HIGH, "High", {}}, {ID_SECURITY_CUSTOM, "Custom", {}}, {ID_SECURITY_LOW, "Low", {}}}},
         {ID_HELP_TOPICS, "Help...", {}},
         {},
         {ID_TRAY_OPEN, "&Open...", {}},
         {ID_APP_EXIT, "E&xit", {}}}}}};
}

// Exit and Help carry the same ids here as in the tray menu, so either menu sends the same
// command.
MenuTemplate MainMenuTemplate() {
  return {IDR_MAIN_MENU,
          {{0, "&File", {{ID_SETTINGS, "&Settings...", {}}, {}, {ID_APP_EXIT, "E&xit", {}}}},
           {0,
            "&View",
            {{ID_CONNECTIONS, "&Connections...", {}},
             {ID_BANDWIDTH, "&Bandwidth...", {}},
             {},
             {ID_REPORT_APP_BYTES, "Application Bytes Transferred", {}},
             {ID_REPORT_APP_CONNECTIONS, "Application Connections", {}},
             {ID_REPORT_APP_REFUSALS, "Application Refusals", {}},
             {ID_REPORT_REMOTE_BYTES, "Remote Bytes Transferred", {}},
             {ID_REPORT_REMOTE_CONNECTIONS, "Remote Connections", {}},
             {ID_REPORT_REMOTE_REFUSALS, "Remote Refusals", {}}}},
           {0,
            "&Learning",
            {{ID_LEARN_APPLICATION, "Learn &Application...", {}},
             {ID_LEARN_BOOT, "Learn at &Boot...", {}},
             {ID_LEARN_PRESET, "&Known Applications...", {}},
             {ID_FIRST_RUN, "&First-Run Configuration...", {}},
             {},
             {ID_CONTINUE_LEARNING, "C&ontinue Learning", {}}}},
           {0, "&Rules", {{ID_ADD_APP_SETTING, "Add Application Setting...", {}}}},
           {0, "&Help", {{ID_HELP_TOPICS, "&Help...", {}}, {ID_APP_ABOUT, "&System Information...", {}}}}}};
}
