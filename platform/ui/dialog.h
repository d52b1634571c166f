// Dialogs built from a template: modal runs (a nested loop that ends with
// EndDialog) and modeless windows, with the overridables the system's
// dialogs are written in (OnInitDialog, OnOK, OnCancel, OnCommand, OnTimer,
// DoDataExchange, a key hook). UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/window.h"

namespace platform::ui {

class DataExchange;

class Dialog : public Window {
 public:
  explicit Dialog(DialogTemplate dialog_template);
  ~Dialog() override;

  const DialogTemplate& dialog_template() const { return template_; }

  // Creates the window and its controls, runs OnInitDialog, shows the dialog
  // and runs a nested loop until EndDialog; destroys the window and returns
  // the EndDialog result. A posted WM_CLOSE ends it as kIdCancel (through
  // OnCancel); a quit request ends it with kIdCancel and leaves the quit
  // pending for the outer loops. -1 when the window cannot be created (the
  // toolkit is not running, or this dialog already has a window).
  int DoModal(Window* owner = nullptr);

  // Creates the dialog modeless: window, controls, OnInitDialog; shown when
  // the template says so. False when it cannot be created or already exists.
  // After DestroyWindow the same object can be created again.
  bool Create(Window* owner = nullptr);

  // Creates the dialog as a child window of `parent`, without a frame, at
  // `rect` (pixels in the parent's client area): a page inside another
  // dialog. Runs OnInitDialog; shown unless hidden with Show(false).
  bool CreateEmbedded(Window& parent, const Rect& rect);
  bool embedded() const { return embedded_; }

  // Ends a modal run with `result` once control returns to the loop; a
  // modeless dialog is hidden.
  void EndDialog(int result);
  // True while DoModal runs.
  bool in_modal_run() const { return in_modal_run_; }
  // True when the window was made by DoModal (backends make it modal).
  bool modal() const { return modal_; }

  // Destroys the window and the control objects made from the template.
  void DestroyWindow() override;

  // The control with `id`, or null.
  Control* GetDlgItem(int id) const;
  template <typename T>
  T* Item(int id) const {
    return dynamic_cast<T*>(GetDlgItem(id));
  }

  // Moves data between controls and members through DoDataExchange: `save`
  // true reads the controls. False when a field failed validation (the user
  // has been told by a message box).
  bool UpdateData(bool save);

  // Called by the backend (and headless tests) for a key press in this
  // dialog, before the focused control sees it: first PreTranslateKey, then
  // for a web view in focus its key filter, then the dialog keys (Enter is
  // OK, Esc is Cancel) when a classic control has the focus. True when the
  // key was consumed.
  bool HandleKeyDown(int vk, bool focus_in_web_view);

  LResult WindowProc(Message& message) override;

  // The menu bar of the template while the window exists (null without
  // one). Changes made to it show the next time a sub-menu opens.
  Menu* menu_bar() { return menu_bar_.item_count() > 0 && exists() ? &menu_bar_ : nullptr; }
  // The user opened the bar's item at `position`: its sub-menu runs as a
  // popup menu of this dialog (update step, then the chosen command as
  // WM_COMMAND) at `at` (screen pixels) or at the pointer. The chosen id,
  // or 0.
  int OpenMenuBarItem(int position, std::optional<Point> at = std::nullopt);

 protected:
  // Runs after the controls exist. The default reads the members into the
  // controls (UpdateData(false)) and returns true.
  virtual bool OnInitDialog();
  // Enter / an IDOK command: UpdateData(true), then EndDialog(kIdOk).
  virtual void OnOK();
  // Esc, the close box, WM_CLOSE / an IDCANCEL command: EndDialog(kIdCancel).
  virtual void OnCancel();
  virtual void DoDataExchange(DataExchange& /*dx*/) {}
  // WM_COMMAND from a control or menu; the default maps kIdOk and kIdCancel
  // to OnOK and OnCancel. True when handled.
  virtual bool OnCommand(int id, int code, Hwnd control);
  // WM_NOTIFY; the answer goes back to the control.
  virtual LResult OnNotify(const NotifyHeader& /*header*/) { return 0; }
  virtual void OnTimer(std::uintptr_t /*id*/) {}
  // The client area got a new size (pixels).
  virtual void OnSize(int /*width*/, int /*height*/) {}
  // The key hook: sees every key press first. True consumes it.
  virtual bool PreTranslateKey(int /*vk*/) { return false; }
  // Makes the control for one template entry. Override to use a subclass.
  virtual std::unique_ptr<Control> MakeControl(const ControlTemplate& entry);

  void OnSized() override;
  // Replaces the template before the window is created.
  void SetTemplate(DialogTemplate dialog_template) { template_ = std::move(dialog_template); }

 private:
  bool CreateFromTemplate(Window* owner, bool modal, const Rect* embedded_rect = nullptr);

  DialogTemplate template_;
  std::vector<std::unique_ptr<Control>> controls_;
  Menu menu_bar_;
  bool in_modal_run_ = false;
  bool modal_ = false;
  bool embedded_ = false;
  bool ending_ = false;
  int result_ = 0;
};

}  // namespace platform::ui
