/*
 * Joins a control to its parent: creation fills in the model, attaches it and then adds the
 * backend's peer, while the notifiers report back by sending messages. A control without a parent
 * sends nothing.
 */
#include "platform/ui/control.h"

#include "platform/ui/backend.h"

namespace platform::ui {

Control::Control(ControlKind kind, int id) : kind_(kind), id_(id) {}

bool Control::Create(Window& parent, const Rect& rect, unsigned style) {
  if (!parent.exists() || exists()) return false;
  style_ = style;
  // The model is complete before the peer is made, so the peer starts from it.
  Move(rect);
  Show((style & kStyleHidden) == 0);
  Enable((style & kStyleDisabled) == 0);
  Attach(&parent, nullptr);
  AttachPeer(CurrentBackend().CreateControlPeer(*this));
  return true;
}

void Control::SetTransparent(bool transparent) {
  transparent_ = transparent;
  Notify(Change::kText);
}

void Control::NotifyParentCommand(int code) {
  if (parent() == nullptr) return;
  SendMessage(parent()->hwnd(), kWmCommand, MakeWParam(id_, code), static_cast<LParam>(hwnd()));
}

LResult Control::NotifyParentRecord(NotifyHeader* header, int code) {
  if (parent() == nullptr) return 0;
  // The header is the first member of records such as SpinNotify, so a receiver can cast the
  // header pointer back to the full record.
  header->from = hwnd();
  header->id = id_;
  header->code = code;
  return SendMessage(parent()->hwnd(), kWmNotify, static_cast<WParam>(id_), reinterpret_cast<LParam>(header));
}

}  // namespace platform::ui
