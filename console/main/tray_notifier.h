// CTrayNotifier: the console's icon in the notification area, on the
// toolkit's icon facility. The main dialog registers itself as the window
// that hears the icon's clicks and adds the icon, retrying every 100 ms
// until the desktop has a notification area; a left double click opens the
// main window and a right click shows the tray menu with the current
// security level checked. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/framework/bool.h"
#include "platform/ui/menu.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/window.h"

class CTrayNotifier {
 public:
  // `icon_id` names the icon (also the callback's id), `tip` is the tip
  // text (at most 127 characters are kept), `menu` the popup menu, whose
  // first sub-menu is shown.
  CTrayNotifier(int icon_id, std::string tip, platform::ui::MenuTemplate menu);
  ~CTrayNotifier();

  // The window that receives the callback message and the menu's commands.
  // FALSE (and nothing kept) when `window` is null or has no window yet.
  BOOL SetNotificationWnd(platform::ui::Window* window, platform::ui::MessageId callback);

  // `icon_id` not 0: adds the icon, or changes it when it is shown. 0:
  // removes the icon; FALSE when none is shown. FALSE also when the
  // desktop refuses it (no notification area yet).
  BOOL SetIcon(int icon_id);

  // The callback message's parameters: a right button release shows the
  // menu at the pointer ("&Open..." bold, the level of `operating` checked:
  // High for 2, Low for 1, Custom otherwise) and a left double click sends
  // the Open command. 1 when handled, 0 for another icon or message.
  platform::ui::LResult OnTrayNotification(platform::ui::WParam icon_id, platform::ui::LParam mouse_message,
                                           std::int32_t operating);

  bool shown() const { return icon_.shown(); }
  const std::string& tip() const { return tip_; }
  // For tests: what the user does on the icon.
  platform::ui::TrayIcon& icon() { return icon_; }

 private:
  int icon_id_;
  std::string tip_;
  platform::ui::MenuTemplate menu_;
  platform::ui::Hwnd owner_ = platform::ui::kNoWindow;
  platform::ui::MessageId callback_ = 0;
  platform::ui::TrayIcon icon_;
};

// The image source of icon `icon_id` (the console has icon 100 only).
std::string TrayIconSource(int icon_id);
