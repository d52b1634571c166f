/*
 * Keeps the model half of a window and passes its changes on. A setter stores the new state first
 * and calls Notify after it, so a peer that reads the window during Update finds the new values.
 * Attach links a window to its parent and gives it a handle; DestroyWindow undoes both and drops
 * the peer, while text, rectangle and icon stay in the object.
 */
#include "platform/ui/window.h"

#include <algorithm>

#include "platform/ui/backend.h"
#include "platform/ui/timers_internal.h"
#include "platform/ui/window_registry.h"

namespace platform::ui {
namespace internal {
void RunTaskPayload(Message& message);
}

Window::Window() = default;

Window::~Window() {
  // Owners destroy their windows; this is the safety net that keeps a
  // forgotten handle from naming freed memory.
  if (hwnd_ != kNoWindow) {
    // A child that outlives this object must not reach into the freed children_ list when it is
    // destroyed later.
    for (Window* child : children_) child->parent_ = nullptr;
    if (parent_ != nullptr) std::erase(parent_->children_, this);
    internal::KillWindowTimers(hwnd_);
    internal::UnregisterWindow(hwnd_);
  }
}

void Window::Attach(Window* parent, std::unique_ptr<WindowPeer> peer) {
  parent_ = parent;
  if (parent_ != nullptr) parent_->children_.push_back(this);
  hwnd_ = internal::RegisterWindow(this);
  peer_ = std::move(peer);
}

void Window::DestroyWindow() {
  if (hwnd_ == kNoWindow) return;
  OnDestroy();
  // Children go first, last created first, while the parent still exists.
  while (!children_.empty()) {
    Window* child = children_.back();
    child->DestroyWindow();
    // A child normally takes itself off the list: with {A, B}, destroying B leaves A last and
    // nothing is popped here. If the child is still last, for instance because it had no handle
    // and returned at once, this pop keeps the loop from running forever.
    if (!children_.empty() && children_.back() == child) children_.pop_back();
  }
  if (parent_ != nullptr) std::erase(parent_->children_, this);
  // Timers and registry are both keyed by the handle, so hwnd_ may be cleared only after these two
  // calls.
  internal::KillWindowTimers(hwnd_);
  internal::UnregisterWindow(hwnd_);
  hwnd_ = kNoWindow;
  peer_.reset();
  visible_ = false;
  active_ = false;
}

void Window::Notify(Change change) {
  // A change made without a peer is not queued; it stays in the model alone.
  if (peer_) peer_->Update(change);
}

void Window::Invalidate() { Notify(Change::kPaint); }

void Window::SetText(const std::string& text) {
  text_ = text;
  Notify(Change::kText);
}

void Window::Show(bool visible) {
  visible_ = visible;
  if (visible) minimized_ = false;
  Notify(Change::kVisible);
}

void Window::Enable(bool enabled) {
  enabled_ = enabled;
  Notify(Change::kEnabled);
}

void Window::Activate() {
  active_ = true;
  minimized_ = false;
  Notify(Change::kActivate);
}

void Window::Minimize() {
  minimized_ = true;
  active_ = false;
  Notify(Change::kMinimize);
}

void Window::SetTopmost(bool topmost) {
  topmost_ = topmost;
  Notify(Change::kTopmost);
}

void Window::SetAttention(bool on) {
  attention_ = on;
  Notify(Change::kAttention);
}

void Window::SetIcon(const std::string& source) {
  icon_ = source;
  Notify(Change::kIcon);
}

void Window::Move(const Rect& rect) {
  // Compared before rect_ is overwritten. Moving a 100 by 50 window without resizing it notifies
  // the peer but skips OnSized.
  const bool resized = rect.width() != rect_.width() || rect.height() != rect_.height();
  rect_ = rect;
  Notify(Change::kRect);
  if (resized) OnSized();
}

void Window::SetMinSize(Size size) {
  min_size_ = size;
  Notify(Change::kMinSize);
}

void Window::SetRectFromUser(const Rect& rect) {
  const bool resized = rect.width() != rect_.width() || rect.height() != rect_.height();
  rect_ = rect;
  if (resized) OnSized();
}

LResult Window::WindowProc(Message& message) {
  if (message.id == kWmRunTask) internal::RunTaskPayload(message);
  return 0;
}

namespace {
std::string& DefaultIcon() {
  static std::string source;
  return source;
}
}  // namespace

void SetDefaultWindowIcon(const std::string& source) {
  // Stored first, so that a backend asking DefaultWindowIcon during the call below gets the new
  // source.
  DefaultIcon() = source;
  CurrentBackend().SetDefaultWindowIcon(source);
}

const std::string& DefaultWindowIcon() { return DefaultIcon(); }

Window* FromHandle(Hwnd hwnd) { return internal::LookupWindow(hwnd); }

bool IsWindow(Hwnd hwnd) { return internal::LookupWindow(hwnd) != nullptr; }

void UpdateWindow(Window& window) {
  if (!window.exists() || !window.visible() || !IsUiThread()) return;
  CurrentBackend().UpdateWindow(window);
}

}  // namespace platform::ui
