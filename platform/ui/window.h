// The base of every window of the toolkit: top-level windows, dialogs and
// the controls inside them. A Window object is the model: it holds the
// state the system reads and sets (text, position, visibility, ...), while
// a backend peer mirrors that state on screen (GTK) or keeps it as it is
// (headless). All members are for the UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/message_queue.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

class DrawingContext;
class WindowPeer;

// What a peer has to bring in line with the model.
enum class Change {
  kText,
  kVisible,
  kEnabled,
  kRect,
  kTopmost,
  kMinSize,
  kActivate,
  kValue,  // a control's own value: check state, items, selection, number
  kPaint,  // the client area is to be painted again
  kAttention,
  kIcon,
  kMinimize,
};

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The handle while the window exists, else kNoWindow.
  Hwnd hwnd() const { return hwnd_; }
  bool exists() const { return hwnd_ != kNoWindow; }
  Window* parent() const { return parent_; }
  // Child windows (controls) in creation order.
  const std::vector<Window*>& children() const { return children_; }

  // Destroys the window and its children: the handle stops
  // naming anything, pending posts to it are dropped, its timers stop. The
  // object stays and may be created again. Harmless when not created.
  virtual void DestroyWindow();

  // Window text: a top-level window's title, a control's label or content.
  const std::string& text() const { return text_; }
  void SetText(const std::string& text);

  bool visible() const { return visible_; }
  void Show(bool visible);
  bool enabled() const { return enabled_; }
  void Enable(bool enabled);
  // Raises a top-level window and gives it the input focus.
  void Activate();
  // Shrinks a shown top-level window to its task-bar entry, where the user
  // finds it again; showing or activating it brings it back.
  void Minimize();
  bool minimized() const { return minimized_; }
  // Keeps a top-level window above the others.
  bool topmost() const { return topmost_; }
  void SetTopmost(bool topmost);
  // Asks for the user's attention (a flashing task-bar entry) until set
  // back to false.
  bool attention() const { return attention_; }
  void SetAttention(bool on);

  // A top-level window's icon, as the desktop shows it in the title bar
  // and the task switcher: an image source (image_list.h), usually a PNG
  // among the program's resources ("res:icons/100.png"). "" (the start):
  // the program's default icon (SetDefaultWindowIcon), if any.
  const std::string& icon() const { return icon_; }
  void SetIcon(const std::string& source);

  // Position and size in pixels: a top-level window's client area on the
  // screen, a control's rectangle in its parent's client area.
  const Rect& rect() const { return rect_; }
  void Move(const Rect& rect);
  // Smallest client size the user can drag a top-level window to.
  const Size& min_size() const { return min_size_; }
  void SetMinSize(Size size);

  // The message handler. The default answers 0 and runs posted tasks.
  virtual LResult WindowProc(Message& message);

  // Asks for the whole client area to be painted again (background first,
  // then OnPaint), once control returns to the loop; several requests
  // before then make one paint.
  void Invalidate();
  // Backend use: paints the client area (client coordinates, clipped to
  // what needs painting) through OnPaint.
  void Paint(DrawingContext& dc) { OnPaint(dc); }

  // Backend use: the peer, and model updates caused by the user (they do
  // not echo back to the peer).
  WindowPeer* peer() const { return peer_.get(); }
  void SetTextFromUser(const std::string& text) { text_ = text; }
  void SetRectFromUser(const Rect& rect);
  void SetActiveFromUser(bool active) { active_ = active; }
  bool active() const { return active_; }

 protected:
  // Registers a handle and attaches `peer`; used by Create functions. A peer
  // that needs the handle is attached afterwards with AttachPeer.
  void Attach(Window* parent, std::unique_ptr<WindowPeer> peer);
  void AttachPeer(std::unique_ptr<WindowPeer> peer) { peer_ = std::move(peer); }
  // Tells the peer about a change (no-op without a peer).
  void Notify(Change change);
  // Called by SetRectFromUser after the size changed.
  virtual void OnSized() {}
  // Called just before the handle is released (WM_DESTROY time).
  virtual void OnDestroy() {}
  // Draws the window's own content of the client area over its background
  // (the controls are drawn above it). The default draws nothing.
  virtual void OnPaint(DrawingContext& /*dc*/) {}

 private:
  Hwnd hwnd_ = kNoWindow;
  Window* parent_ = nullptr;
  std::vector<Window*> children_;
  std::unique_ptr<WindowPeer> peer_;
  std::string text_;
  Rect rect_;
  Size min_size_;
  bool visible_ = false;
  bool enabled_ = true;
  bool topmost_ = false;
  bool attention_ = false;
  bool active_ = false;
  bool minimized_ = false;
  std::string icon_;
};

// The icon of every top-level window of the program that sets none of its
// own, the existing ones included: an image source (image_list.h), "" for
// none. A program sets its main icon once the toolkit has started, as a
// desktop program names its icon. UI thread only.
void SetDefaultWindowIcon(const std::string& source);
const std::string& DefaultWindowIcon();

// Paints a shown top-level window at once (the host's UpdateWindow), for a
// window that must be seen while the UI thread goes on to block in a long
// step, as the splash window during start-up. Events that are pending on
// the desktop are handled meanwhile. UI thread only.
void UpdateWindow(Window& window);

// The window that `hwnd` names now, or null. UI thread only.
Window* FromHandle(Hwnd hwnd);
// True while `hwnd` names a window. Any thread.
bool IsWindow(Hwnd hwnd);

// A peer mirrors one window for a backend. Peers are made by the backend
// (backend.h) and owned by their window.
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  virtual void Update(Change change) = 0;
};

}  // namespace platform::ui
