/*
 * Shows one tray icon and turns mouse messages on it into a popup menu or an Open command for the
 * owner window. SetNotificationWnd has to succeed before SetIcon adds the icon, because the owner
 * and the callback message are handed over at that moment. The message's parameters then go to
 * OnTrayNotification, which takes the current level as an argument instead of keeping it.
 */
#include "console/main/tray_notifier.h"

#include "console/main/main_ids.h"
#include "platform/ui/message_queue.h"

namespace {

constexpr std::size_t kMaxTip = 127;

}  // namespace

std::string TrayIconSource(int icon_id) { return icon_id == IDI_MAIN ? kMainIconResource : std::string(); }

CTrayNotifier::CTrayNotifier(int icon_id, std::string tip, platform::ui::MenuTemplate menu)
    : icon_id_(icon_id), tip_(tip.substr(0, kMaxTip)), menu_(std::move(menu)) {}

CTrayNotifier::~CTrayNotifier() { icon_.Remove(); }

BOOL CTrayNotifier::SetNotificationWnd(platform::ui::Window* window, platform::ui::MessageId callback) {
  if (window == nullptr || !window->exists()) {
    owner_ = platform::ui::kNoWindow;
    return FALSE;
  }
  owner_ = window->hwnd();
  callback_ = callback;
  return TRUE;
}

BOOL CTrayNotifier::SetIcon(int icon_id) {
  if (icon_id == 0) return icon_.Remove() ? TRUE : FALSE;
  const std::string source = TrayIconSource(icon_id);
  // An id without an image leaves the shown icon and icon_id_ as they were.
  if (source.empty()) return FALSE;
  // OnTrayNotification compares against this id, so it must match the one given to Add.
  icon_id_ = icon_id;
  if (icon_.shown()) return icon_.Modify(source, tip_) ? TRUE : FALSE;
  return icon_.Add(owner_, icon_id, callback_, source, tip_) ? TRUE : FALSE;
}

platform::ui::LResult CTrayNotifier::OnTrayNotification(platform::ui::WParam icon_id,
                                                        platform::ui::LParam mouse_message,
                                                        std::int32_t operating) {
  if (static_cast<int>(icon_id) != icon_id_) return 0;
  if (mouse_message != platform::ui::kWmRButtonUp && mouse_message != platform::ui::kWmLButtonDblClk)
    return 0;
  // The menu is made anew for every click.
  platform::ui::Menu loaded(menu_);
  platform::ui::Menu* popup = loaded.GetSubMenu(0);
  // A template without a sub-menu shows nothing, and the message counts as not handled.
  if (popup == nullptr) return 0;
  if (mouse_message == platform::ui::kWmRButtonUp) {
    popup->SetDefaultItem(ID_TRAY_OPEN);
    const int checked = operating == 2   ? ID_SECURITY_HIGH
                        : operating == 1 ? ID_SECURITY_LOW
                                         : ID_SECURITY_CUSTOM;
    // Each of the three items is set, so exactly one ends up checked: Low for 1, and Custom for 0
    // or 7.
    for (int id : {ID_SECURITY_HIGH, ID_SECURITY_CUSTOM, ID_SECURITY_LOW})
      popup->CheckMenuItem(id, id == checked);
    // A hidden main window stays hidden: only a shown one comes to the front.
    platform::ui::Window* owner = platform::ui::FromHandle(owner_);
    if (owner != nullptr && owner->visible()) owner->Activate();
    popup->TrackPopupMenu(owner_, platform::ui::GetCursorPos());
  } else {
    platform::ui::SendMessage(owner_, platform::ui::kWmCommand, platform::ui::MakeWParam(ID_TRAY_OPEN, 0), 0);
  }
  return 1;
}
