// The notification-area icon: add, change and remove an icon with a tip;
// a left double click and a right button release on it reach the owner
// window as its callback message (wParam: the icon's id, lParam: the mouse
// message), with the pointer where GetCursorPos (menu.h) says. Adding fails
// while the desktop has no notification area, so the owner can retry.
// UI thread only.
//
// A notification area that speaks the StatusNotifierItem protocol has no
// double click: its activation (a single left click on most desktops)
// arrives as the left double click, and its context-menu request as the
// right button release, with GetCursorPos answering the position the
// host gave while the owner handles that message.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// The mouse messages the callback carries.
inline constexpr LParam kWmLButtonDblClk = 0x0203;
inline constexpr LParam kWmRButtonUp = 0x0205;

class TrayIconPeer {
 public:
  virtual ~TrayIconPeer() = default;
  // The icon or the tip changed.
  virtual void Update() = 0;
};

class TrayIcon {
 public:
  TrayIcon() = default;
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Shows the icon (an image source as in image_list.h) with `tip`. False
  // when it is shown already, the owner is gone, or there is no
  // notification area now.
  bool Add(Hwnd owner, int id, MessageId callback, const std::string& icon, const std::string& tip);
  // Changes the shown icon's image and tip; false when it is not shown.
  bool Modify(const std::string& icon, const std::string& tip);
  // Takes the icon away; false when it is not shown.
  bool Remove();

  bool shown() const { return peer_ != nullptr; }
  int id() const { return id_; }
  const std::string& icon() const { return icon_; }
  const std::string& tip() const { return tip_; }

  // What the user does on the icon (the backend calls these; tests too).
  void UserDoubleClick();
  // `at` (screen pixels): where the notification area says the request was
  // made; without it GetCursorPos answers the pointer's own position.
  void UserRightButtonUp(std::optional<Point> at = std::nullopt);

 private:
  void Report(LParam mouse_message, std::optional<Point> at = std::nullopt);

  std::unique_ptr<TrayIconPeer> peer_;
  Hwnd owner_ = kNoWindow;
  int id_ = 0;
  MessageId callback_ = 0;
  std::string icon_;
  std::string tip_;
};

}  // namespace platform::ui
