/*
 * Builds a window and its controls from a template and runs it as a modal loop, a modeless window
 * or a page inside another window. All three share CreateFromTemplate, which sends the init
 * message once the controls are in place. WindowProc then turns messages into calls of the
 * overridable handlers, and the default OnOK and OnCancel finish in EndDialog. Whether that ends a
 * loop or just hides the window depends on in_modal_run_.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/backend.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/list_view.h"
#include "platform/ui/web_view.h"

namespace platform::ui {

Dialog::Dialog(DialogTemplate dialog_template) : template_(std::move(dialog_template)) {}

// A virtual call in a destructor goes to this class's version, so a subclass's DestroyWindow
// override does not run here.
Dialog::~Dialog() { DestroyWindow(); }

std::unique_ptr<Control> Dialog::MakeControl(const ControlTemplate& entry) {
  switch (entry.kind) {
    case ControlKind::kStatic:
      return std::make_unique<StaticText>(entry.id);
    case ControlKind::kButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
      return std::make_unique<Button>(entry.kind, entry.id);
    case ControlKind::kEdit:
      return std::make_unique<Edit>(entry.id);
    case ControlKind::kComboBox:
      return std::make_unique<ComboBox>(entry.id);
    case ControlKind::kSpin:
      return std::make_unique<Spin>(entry.id);
    case ControlKind::kIpAddress:
      return std::make_unique<IpAddress>(entry.id);
    case ControlKind::kWebView:
      return std::make_unique<WebView>(entry.id);
    case ControlKind::kListView:
      return std::make_unique<ListView>(entry.id);
  }
  // A null result makes CreateFromTemplate skip the entry, so an override may also return null to
  // leave a control out.
  return nullptr;
}

bool Dialog::CreateFromTemplate(Window* owner, bool modal, const Rect* embedded_rect) {
  if (exists() || !IsUiThread()) return false;
  // An owner whose window is gone counts as no owner, and creation goes on.
  if (owner != nullptr && !owner->exists()) owner = nullptr;
  // Pixel templates convert with the identity: 4 x 8 units per 4 x 8 pixels.
  const Size units = template_.pixel_units ? Size{4, 8} : DialogBaseUnits();
  const Rect client = DialogUnitsToPixels(Rect{0, 0, template_.cx, template_.cy}, units);
  SetText(template_.title);
  Move(embedded_rect != nullptr ? *embedded_rect : client);
  SetTopmost(template_.topmost);
  modal_ = modal;
  embedded_ = embedded_rect != nullptr;
  if (embedded_) Show(true);
  menu_bar_ = Menu(template_.menu_bar);
  Attach(owner, nullptr);
  std::unique_ptr<WindowPeer> peer = CurrentBackend().CreateTopLevelPeer(*this);
  if (!peer) {
    // Attach has already run, so the base class undoes it; no controls have been made yet in this
    // attempt.
    Window::DestroyWindow();
    return false;
  }
  AttachPeer(std::move(peer));
  for (const ControlTemplate& entry : template_.controls) {
    std::unique_ptr<Control> control = MakeControl(entry);
    if (!control) continue;
    // Templates give a size, but Rect wants edges: in a pixel template, x 10 with cx 50 gives left
    // 10 and right 60.
    const Rect rect =
        DialogUnitsToPixels(Rect{entry.x, entry.y, entry.x + entry.cx, entry.y + entry.cy}, units);
    control->Create(*this, rect, entry.style);
    if (!entry.text.empty()) control->SetText(entry.text);
    controls_.push_back(std::move(control));
  }
  // The message is sent, not posted, so OnInitDialog has finished when this returns. It may have
  // destroyed the dialog, which is why success is read from exists().
  SendMessage(hwnd(), kWmInitDialog);
  return exists();
}

int Dialog::OpenMenuBarItem(int position, std::optional<Point> at) {
  Menu* bar = menu_bar();
  Menu* sub = bar != nullptr ? bar->GetSubMenu(position) : nullptr;
  if (sub == nullptr) return 0;
  return sub->TrackPopupMenu(hwnd(), at);
}

int Dialog::DoModal(Window* owner) {
  if (exists()) return -1;
  // Set before creation: OnInitDialog may already end the run.
  ending_ = false;
  result_ = kIdCancel;
  in_modal_run_ = true;
  if (!CreateFromTemplate(owner, true)) {
    in_modal_run_ = false;
    return -1;
  }
  // If OnInitDialog already called EndDialog, the dialog is never shown and the loop condition
  // below is true from the start.
  if (!ending_) {
    Show(true);
    Activate();
  }
  // The handle is saved so that the loop can also notice the window being destroyed without
  // EndDialog.
  const Hwnd self = hwnd();
  RunLoopUntil([this, self] { return ending_ || !IsWindow(self); });
  in_modal_run_ = false;
  // A run that stopped without EndDialog counts as cancelled. in_modal_run_ is cleared by now, so
  // an EndDialog during teardown cannot set ending_ again.
  const int result = ending_ ? result_ : kIdCancel;
  DestroyWindow();
  return result;
}

bool Dialog::Create(Window* owner) {
  if (!CreateFromTemplate(owner, false)) return false;
  if (template_.visible) Show(true);
  return true;
}

bool Dialog::CreateEmbedded(Window& parent, const Rect& rect) {
  if (!parent.exists()) return false;
  return CreateFromTemplate(&parent, false, &rect);
}

// The modal case only raises a flag, so the window and its controls outlive the handler that
// called this and are destroyed in DoModal.
void Dialog::EndDialog(int result) {
  result_ = result;
  if (in_modal_run_) {
    ending_ = true;
  } else {
    Show(false);
  }
}

// The first match in template order wins. A control object whose own window is gone is treated as
// missing.
Control* Dialog::GetDlgItem(int id) const {
  for (const auto& control : controls_) {
    if (control->id() == id && control->exists()) return control.get();
  }
  return nullptr;
}

bool Dialog::UpdateData(bool save) {
  // Each call gets a fresh exchange, so an earlier failure does not block the next attempt.
  DataExchange dx(*this, save);
  DoDataExchange(dx);
  return !dx.failed();
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::OnOK() {
  // After a failed check the dialog stays open with the user's input still in its controls.
  if (!UpdateData(true)) return;
  EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

bool Dialog::OnCommand(int id, int /*code*/, Hwnd /*control*/) {
  if (id == kIdOk) {
    OnOK();
    return true;
  }
  if (id == kIdCancel) {
    OnCancel();
    return true;
  }
  return false;
}

bool Dialog::HandleKeyDown(int vk, bool focus_in_web_view) {
  if (PreTranslateKey(vk)) return true;
  // Esc cancels the dialog wherever the focus is, a page included (the
  // page itself never sees it); Enter belongs to the page's own controls.
  if (focus_in_web_view && vk != kVkEscape) return WebView::FiltersKey(vk);
  if (vk == kVkEscape) {
    // Keys are sent as commands instead of calling OnCancel or OnOK directly, so an OnCommand
    // override sees Esc and Enter just like button clicks.
    SendMessage(hwnd(), kWmCommand, MakeWParam(kIdCancel, 0), 0);
    return true;
  }
  if (vk == kVkReturn) {
    SendMessage(hwnd(), kWmCommand, MakeWParam(kIdOk, 0), 0);
    return true;
  }
  return false;
}

LResult Dialog::WindowProc(Message& message) {
  switch (message.id) {
    case kWmInitDialog:
      return OnInitDialog() ? 1 : 0;
    case kWmClose:
      OnCancel();
      return 0;
    case kWmCommand:
      // The low word holds the control or menu id and the high word the notification code,
      // matching what NotifyParentCommand packs.
      return OnCommand(LowWord(message.wparam), HighWord(message.wparam), static_cast<Hwnd>(message.lparam))
                 ? 1
                 : 0;
    case kWmNotify:
      return message.lparam != 0 ? OnNotify(*reinterpret_cast<const NotifyHeader*>(message.lparam)) : 0;
    case kWmTimer:
      OnTimer(message.wparam);
      return 0;
    case kWmSize:
      OnSize(LowWord(static_cast<WParam>(message.lparam)), HighWord(static_cast<WParam>(message.lparam)));
      return 0;
    default:
      return Window::WindowProc(message);
  }
}

// Width goes in the low word and height in the high word of lParam, which WindowProc unpacks for
// OnSize: 320 by 200 travels as 320 + 200 * 65536.
void Dialog::OnSized() {
  if (exists())
    SendMessage(hwnd(), kWmSize, 0, static_cast<LParam>(MakeWParam(rect().width(), rect().height())));
}

void Dialog::DestroyWindow() {
  // The controls' windows go with the dialog's; their objects after that.
  Window::DestroyWindow();
  // Pointers obtained from GetDlgItem or Item are invalid from here on. The empty list also lets
  // the same dialog be created again without stale controls.
  controls_.clear();
}

}  // namespace platform::ui
