/*
 * Keeps the icon's data and turns what the user does on it into messages for the owner window,
 * while a peer made by the current backend shows the icon. Having a peer is what counts as shown,
 * so Add, Modify, Remove and Report each test that first. Reports go through the owner's queue and
 * do not run its handler inside the backend's call.
 */
#include "platform/ui/tray_icon.h"

#include "platform/ui/backend.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/reported_pointer.h"
#include "platform/ui/window.h"

namespace platform::ui {

TrayIcon::~TrayIcon() { Remove(); }

bool TrayIcon::Add(Hwnd owner, int id, MessageId callback, const std::string& icon, const std::string& tip) {
  if (shown() || !IsWindow(owner)) return false;
  owner_ = owner;
  id_ = id;
  callback_ = callback;
  icon_ = icon;
  tip_ = tip;
  // The fields are set first because the peer is handed this object. Without a peer the icon stays
  // not shown, so Add can be tried again.
  peer_ = CurrentBackend().CreateTrayIcon(*this);
  return shown();
}

bool TrayIcon::Modify(const std::string& icon, const std::string& tip) {
  if (!shown()) return false;
  icon_ = icon;
  tip_ = tip;
  peer_->Update();
  return true;
}

bool TrayIcon::Remove() {
  if (!shown()) return false;
  peer_.reset();
  return true;
}

void TrayIcon::UserDoubleClick() { Report(kWmLButtonDblClk); }

void TrayIcon::UserRightButtonUp(std::optional<Point> at) { Report(kWmRButtonUp, at); }

void TrayIcon::Report(LParam mouse_message, std::optional<Point> at) {
  if (!shown() || callback_ == 0) return;
  const auto wparam = static_cast<WParam>(id_);
  if (!at) {
    PostMessage(owner_, callback_, wparam, mouse_message);
    return;
  }
  // In the owner's queue like a posted message; the position holds exactly
  // while the owner handles it, even when the owner goes meanwhile.
  PostTask(owner_, [owner = owner_, callback = callback_, wparam, mouse_message, at] {
    // The task holds copies and not this object, so it can run after the icon is gone.
    SetReportedPointer(at);
    SendMessage(owner, callback, wparam, mouse_message);
    SetReportedPointer(std::nullopt);
  });
}

}  // namespace platform::ui
