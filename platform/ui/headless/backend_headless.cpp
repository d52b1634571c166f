// The headless backend: models only, scripted answers, recordings.
#include <deque>
#include <map>

#include "platform/ui/backend.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/drawing.h"
#include "platform/ui/headless/headless.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_box.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/web_view.h"

namespace platform::ui {
namespace {

// The single store where the backend and the headless functions meet. Tests queue answers and
// change settings here, the backend consumes the answers and appends what it was asked to show,
// and the getters read the result. Answers are deques because each is used once, in the order
// queued. What a web view's pages received is kept in its peer instead.
struct Recorder {
  std::deque<int> box_answers;
  std::vector<headless::ShownMessageBox> boxes;
  std::deque<std::optional<std::string>> file_answers;
  std::vector<headless::ShownFileDialog> file_dialogs;
  std::map<std::string, headless::FakePage> pages;
  std::vector<std::string> shown_windows;
  std::deque<int> menu_choices;
  std::vector<headless::ShownMenu> menus;
  Point cursor;
  Rect screen{0, 0, 1280, 1024};
  Rect work_area{0, 0, 1280, 1024};
  int beeps = 0;
  bool foreground_covers_screen = false;
  bool busy_cursor = false;
  int busy_cursor_shown = 0;
  bool notification_area = true;
  Colour button_face = Rgb(240, 240, 240);
  bool compositing = true;
  // These maps are keyed by window handle and gain an entry on first use. A window without one
  // gets the getter's default, such as 255 for opacity or 0 for updates.
  std::map<Hwnd, int> opacity;
  std::map<Hwnd, bool> off_screen;
  std::map<Hwnd, int> updates;
  std::map<Hwnd, std::vector<Rect>> shapes;
  std::vector<Point> move_drags;
  std::string clipboard;
  std::map<Hwnd, std::string> icons;
  std::string default_icon;
  // Loaded documents whose first drawing is held back (HoldPagePaint).
  bool hold_paint = false;
  // Holds handles rather than pointers, since a view may be destroyed before PaintPages runs.
  std::vector<std::pair<Hwnd, std::string>> unpainted;
};

// Built on first call, so code in other files may use it during static initialization.
Recorder& Rec() {
  static Recorder recorder;
  return recorder;
}

class NullPeer : public WindowPeer {
 public:
  void Update(Change) override {}
};

// Records each time its top-level window is shown, and whether its client
// area waits to be painted.
class TopLevelRecorder : public WindowPeer {
 public:
  // An icon set before the peer exists is recorded here, through the same path as later changes.
  explicit TopLevelRecorder(Window& window) : window_(window) {
    if (!window.icon().empty()) Update(Change::kIcon);
  }
  void Update(Change change) override {
    // Takes the title as it is at that moment; hiding the window adds nothing.
    if (change == Change::kVisible && window_.visible()) Rec().shown_windows.push_back(window_.text());
    if (change == Change::kPaint) paint_pending_ = true;
    if (change == Change::kIcon) Rec().icons[window_.hwnd()] = window_.icon();
  }
  bool paint_pending_ = false;

 private:
  Window& window_;
};

class FakeWebViewPeer : public WebViewPeer {
 public:
  explicit FakeWebViewPeer(WebView& view) : view_(view) {}
  void Update(Change) override {}

  void Navigate(const std::string& url) override {
    // Recorded before anything loads, so a page that never completes still counts as navigated to.
    navigations_.push_back(url);
    // The page arrives later, as a real one does: after the caller's own
    // work (OnInitDialog) has finished.
    const Hwnd hwnd = view_.hwnd();
    // Captures the handle and URL by value, because the view and this peer may be gone when the
    // task runs.
    PostTask(hwnd, [hwnd, url] {
      auto* view = dynamic_cast<WebView*>(FromHandle(hwnd));
      // If the view goes to A and then to B before the tasks run, A's task finds B as the URL and
      // stops, so only B's load is reported.
      if (view == nullptr || view->url() != url) return;  // gone, or navigated again
      std::string program, name;
      // Stays empty for a URL that ParseResUrl rejects or a page no test has set; such documents
      // still load, with no functions.
      std::set<std::string> functions;
      if (ParseResUrl(url, &program, &name)) {
        // The page is looked up when the task runs, so SetFakePage still takes effect after
        // Navigate until then.
        auto it = Rec().pages.find(name);
        if (it != Rec().pages.end() && it->second.never_completes) return;
        if (it != Rec().pages.end())
          functions.insert(it->second.functions.begin(), it->second.functions.end());
      }
      view->DocumentLoaded(url, std::move(functions));
      // Drawn in the next turn, as a real page is some time after it loaded.
      if (Rec().hold_paint) {
        Rec().unpainted.emplace_back(hwnd, url);
        return;
      }
      // Looks the view up by handle again, as it may have been destroyed between the two turns.
      PostTask(hwnd, [hwnd, url] {
        if (auto* loaded = dynamic_cast<WebView*>(FromHandle(hwnd))) loaded->DocumentPainted(url);
      });
    });
  }

  void CallFunction(const std::string& name, const std::vector<std::string>& args) override {
    // Recorded before the page is looked up, so calls to unknown pages and calls that fail are
    // listed too.
    calls_.push_back({name, args});
    std::string program, page;
    if (!ParseResUrl(view_.url(), &program, &page)) return;
    auto it = Rec().pages.find(page);
    if (it == Rec().pages.end()) return;
    const auto& failing = it->second.failing_functions;
    // The failure is reported before CallFunction returns, not in a later turn.
    if (std::find(failing.begin(), failing.end(), name) != failing.end()) view_.ScriptFailed(name);
  }

  std::vector<headless::PageCall> calls_;
  std::vector<std::string> navigations_;

 private:
  WebView& view_;
};

class NullTrayPeer : public TrayIconPeer {
 public:
  void Update() override {}
};

class HeadlessBackend : public Backend {
 public:
  bool Start() override { return true; }
  void Stop() override { ClearKeyState(); }
  // An embedded dialog is part of another window, so it gets a peer that records nothing: it does
  // not appear in ShownWindows, and PaintPending is false for it.
  std::unique_ptr<WindowPeer> CreateTopLevelPeer(Window& window) override {
    auto* dialog = dynamic_cast<Dialog*>(&window);
    if (dialog != nullptr && dialog->embedded()) return std::make_unique<NullPeer>();
    return std::make_unique<TopLevelRecorder>(window);
  }
  std::unique_ptr<WindowPeer> CreateControlPeer(Control& control) override {
    if (auto* view = dynamic_cast<WebView*>(&control)) return std::make_unique<FakeWebViewPeer>(*view);
    return std::make_unique<NullPeer>();
  }
  int ShowMessageBox(Hwnd owner, const std::string& text, const std::string& caption,
                     unsigned type) override {
    Rec().boxes.push_back({owner, text, caption, type});
    if (!Rec().box_answers.empty()) {
      const int answer = Rec().box_answers.front();
      Rec().box_answers.pop_front();
      return answer;
    }
    // The mask leaves only the button set, so icon or default-button flags in the type do not hide
    // a yes/no box.
    return (type & kMbButtonMask) == kMbYesNo ? kIdYes : kIdOk;
  }
  std::optional<std::string> ShowFileDialog(Hwnd, const FileDialogOptions& options,
                                            const FileDialogStart& start) override {
    Rec().file_dialogs.push_back({options, start});
    // An empty queue and a queued nullopt look the same to the caller: cancelled.
    if (Rec().file_answers.empty()) return std::nullopt;
    auto answer = Rec().file_answers.front();
    Rec().file_answers.pop_front();
    return answer;
  }
  // The base units of the 8-point sans dialog font at 96 dots per inch.
  Size DialogBaseUnits() override { return Size{6, 13}; }
  int ShowPopupMenu(Hwnd owner, const Menu& menu, std::optional<Point> at) override {
    // The item list is copied into the record, so it keeps what was shown if the menu changes
    // later.
    Rec().menus.push_back({owner, at, menu.items()});
    if (Rec().menu_choices.empty()) return 0;
    const int choice = Rec().menu_choices.front();
    Rec().menu_choices.pop_front();
    return choice;
  }
  Point CursorPosition() override { return Rec().cursor; }
  Rect ScreenRect() override { return Rec().screen; }
  Rect WorkArea() override { return Rec().work_area; }
  void Beep() override { ++Rec().beeps; }
  bool ForegroundCoversScreen() override { return Rec().foreground_covers_screen; }
  // Returns the previous state so that a caller can restore it. Each call with true is counted,
  // even when the cursor is already busy: on, on, off counts 2.
  bool SetBusyCursor(bool busy) override {
    const bool was = Rec().busy_cursor;
    Rec().busy_cursor = busy;
    if (busy) ++Rec().busy_cursor_shown;
    return was;
  }
  void UpdateWindow(Window& window) override { ++Rec().updates[window.hwnd()]; }
  Colour ButtonFaceColour() override { return Rec().button_face; }
  bool SetWindowOpacity(Window& window, int alpha) override {
    const auto* dialog = dynamic_cast<const Dialog*>(&window);
    // Without compositing only embedded dialogs accept an opacity. A refused call leaves the
    // recorded value as it was.
    if (!Rec().compositing && (dialog == nullptr || !dialog->embedded())) return false;
    Rec().opacity[window.hwnd()] = alpha;
    return true;
  }
  bool SetWindowOffScreen(Window& window, bool off_screen) override {
    Rec().off_screen[window.hwnd()] = off_screen;
    return true;
  }
  void SetWindowShape(Window& window, const std::vector<Rect>& region) override {
    Rec().shapes[window.hwnd()] = region;
  }
  void BeginMoveDrag(Window&, Point screen) override { Rec().move_drags.push_back(screen); }
  bool SetClipboardText(const std::string& text) override {
    Rec().clipboard = text;
    return true;
  }
  void SetDefaultWindowIcon(const std::string& source) override { Rec().default_icon = source; }
  std::unique_ptr<TrayIconPeer> CreateTrayIcon(TrayIcon&) override {
    // Null tells the caller that there is no notification area to hold the icon.
    if (!Rec().notification_area) return nullptr;
    return std::make_unique<NullTrayPeer>();
  }
  // Fake pages need no process.
  void StartWebProcess() override {}
};

// Null when the view has no peer or one of another type; callers then answer with an empty list.
FakeWebViewPeer* PeerOf(const WebView& view) { return dynamic_cast<FakeWebViewPeer*>(view.peer()); }

}  // namespace

Backend& CurrentBackend() {
  static HeadlessBackend backend;
  return backend;
}

namespace headless {

// Assigning a fresh Recorder also restores the defaults, such as the desktop size, compositing and
// clipboard. The key table and the lists inside existing web view peers are outside it and stay.
void Reset() { Rec() = Recorder{}; }

void SetDesktop(Rect screen, Rect work_area) {
  Rec().screen = screen;
  Rec().work_area = work_area;
}
int Beeps() { return Rec().beeps; }
bool BusyCursor() { return Rec().busy_cursor; }
int BusyCursorShown() { return Rec().busy_cursor_shown; }
void SetForegroundCoversScreen(bool covers) { Rec().foreground_covers_screen = covers; }
void SetButtonFaceColour(Colour colour) { Rec().button_face = colour; }
// Ending the hold does not draw documents already waiting; they still need PaintPages.
void HoldPagePaint(bool hold) { Rec().hold_paint = hold; }
void PaintPages() {
  // The list is taken out first, so a document added while the loop runs goes to the emptied
  // member and cannot invalidate the iteration.
  auto unpainted = std::move(Rec().unpainted);
  Rec().unpainted.clear();
  for (const auto& [hwnd, url] : unpainted) {
    if (auto* view = dynamic_cast<WebView*>(FromHandle(hwnd))) view->DocumentPainted(url);
  }
}
void SetCompositing(bool compositing) { Rec().compositing = compositing; }
int WindowOpacity(const Window& window) {
  // Uses find rather than the index operator, so asking about a window adds no entry.
  const auto it = Rec().opacity.find(window.hwnd());
  return it == Rec().opacity.end() ? 255 : it->second;
}
int WindowUpdates(const Window& window) {
  const auto it = Rec().updates.find(window.hwnd());
  return it == Rec().updates.end() ? 0 : it->second;
}
bool WindowOffScreen(const Window& window) {
  const auto it = Rec().off_screen.find(window.hwnd());
  return it != Rec().off_screen.end() && it->second;
}
const std::vector<Rect>& WindowShape(const Window& window) {
  static const std::vector<Rect> kNone;
  const auto it = Rec().shapes.find(window.hwnd());
  return it == Rec().shapes.end() ? kNone : it->second;
}
const std::vector<Point>& MoveDrags() { return Rec().move_drags; }
std::string WindowIcon(const Window& window) {
  const auto it = Rec().icons.find(window.hwnd());
  // An icon recorded as empty counts as unset and falls back to the default.
  return it != Rec().icons.end() && !it->second.empty() ? it->second : Rec().default_icon;
}

void QueueMessageBoxAnswer(int button) { Rec().box_answers.push_back(button); }
const std::vector<ShownMessageBox>& MessageBoxes() { return Rec().boxes; }
const std::vector<std::string>& ShownWindows() { return Rec().shown_windows; }

void QueueFileDialogAnswer(std::optional<std::string> path) { Rec().file_answers.push_back(std::move(path)); }
const std::vector<ShownFileDialog>& FileDialogs() { return Rec().file_dialogs; }

void QueueMenuChoice(int id) { Rec().menu_choices.push_back(id); }
const std::vector<ShownMenu>& ShownMenus() { return Rec().menus; }
void SetCursorPos(Point point) { Rec().cursor = point; }
void SetNotificationArea(bool present) { Rec().notification_area = present; }
const std::string& ClipboardText() { return Rec().clipboard; }

void SetFakePage(const std::string& page, FakePage fake) { Rec().pages[page] = std::move(fake); }

// The returned list belongs to the view's peer; copy it if it must outlive the view.
const std::vector<PageCall>& PageCalls(const WebView& view) {
  static const std::vector<PageCall> kNone;
  FakeWebViewPeer* peer = PeerOf(view);
  return peer != nullptr ? peer->calls_ : kNone;
}

const std::vector<std::string>& Navigations(const WebView& view) {
  static const std::vector<std::string> kNone;
  FakeWebViewPeer* peer = PeerOf(view);
  return peer != nullptr ? peer->navigations_ : kNone;
}

void PageCallsExternal(WebView& view, const std::string& method, std::vector<PageArg> args) {
  view.ExternalCallFromPage(ExternalCall{method, std::move(args)});
}

PageArg Str(const std::string& text) { return PageArg{false, text, 0}; }

// The text has at most six decimals, while the number itself is passed on unrounded.
PageArg Num(double number) {
  std::string text = std::to_string(number);
  // Printed as a script prints it: no trailing zeros.
  text.erase(text.find_last_not_of('0') + 1);
  // Drops the point left by a whole number: "100." becomes "100".
  if (!text.empty() && text.back() == '.') text.pop_back();
  return PageArg{true, text, number};
}

bool PaintPending(const Window& window) {
  auto* recorder = dynamic_cast<TopLevelRecorder*>(window.peer());
  return recorder != nullptr && recorder->paint_pending_;
}

Bitmap Paint(Window& window) {
  // Cleared before painting, so a paint request made while the window draws stays pending
  // afterwards.
  if (auto* recorder = dynamic_cast<TopLevelRecorder*>(window.peer())) recorder->paint_pending_ = false;
  Bitmap image(window.rect().width(), window.rect().height());
  DrawingContext dc(image);
  // Fills the whole image first, so pixels the window leaves alone have a known colour.
  dc.FillRect(Rect{0, 0, image.width(), image.height()}, kPaintBackground);
  window.Paint(dc);
  return image;
}

// The modifier goes down before the key and comes up after it, so the dialog's handler sees both
// held. Both are up on return, even if one was held before the call. An also_held of 0 means no
// second key.
bool PressKey(Dialog& dialog, int vk, bool focus_in_web_view, int also_held) {
  if (also_held != 0) SetKeyDown(also_held, true);
  SetKeyDown(vk, true);
  const bool consumed = dialog.HandleKeyDown(vk, focus_in_web_view);
  SetKeyDown(vk, false);
  if (also_held != 0) SetKeyDown(also_held, false);
  return consumed;
}

}  // namespace headless
}  // namespace platform::ui
