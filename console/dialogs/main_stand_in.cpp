/*
 * Owns the About dialog and the application prompt, and routes page calls and one engine message
 * to them. Create makes the window before it publishes it and registers the handlers, and the
 * destructor undoes the registration.
 */
#include "console/dialogs/main_stand_in.h"

#include "core/wire/window_messages.h"

namespace {

platform::ui::DialogTemplate StandInTemplate() {
  platform::ui::DialogTemplate t;
  t.id = 118;
  t.title = "Norvane Vudizevi Zadozazo";
  t.cx = 488;
  t.cy = 463;
  return t;
}

constexpr int kIdFnAbout = 84;
constexpr int kIdFnCallFromAboutDlg = 85;
constexpr int kIdFnMoreinfoOK = 74;

}  // namespace

CMainDialogStandIn::CMainDialogStandIn(CExternalDispatch& external)
    : CDialog(StandInTemplate()), external_(external) {}

// The registered handlers capture this, so they must be unregistered before the object goes.
CMainDialogStandIn::~CMainDialogStandIn() {
  m_dlgAppPrompt.DestroyWindow();
  external_.Unregister(this);
  external_.SetMainDialog(nullptr);
}

bool CMainDialogStandIn::Create() {
  if (!CDialog::Create(nullptr)) return false;
  external_.SetMainDialog(this);
  external_.Register(this, kIdFnAbout, [this](const ExternalArgs&) { fnAbout(); });
  external_.Register(this, kIdFnCallFromAboutDlg,
                     [this](const ExternalArgs& args) { fnCallFromAboutDlg(args.strings.at(0)); });
  external_.Register(this, kIdFnMoreinfoOK,
                     [this](const ExternalArgs& args) { fnMoreinfoOK(args.strings.at(0)); });
  return true;
}

platform::ui::LResult CMainDialogStandIn::WindowProc(platform::ui::Message& message) {
  // Handled entirely here: the base class doesn't see this message.
  if (message.id == WM_ENGINE_REQUEST) {
    m_dlgAppPrompt.RequestArrived();
    return 0;
  }
  return CDialog::WindowProc(message);
}

void CMainDialogStandIn::fnMoreinfoOK(const std::string& call_type) {
  if (call_type == "1" && m_dlgAppPrompt.exists())
    platform::ui::PostMessage(m_dlgAppPrompt.hwnd(), WM_CLOSE_MORE_INFO);
}

// DoModal returns only when the dialog ends; until then a page call to fnCallFromAboutDlg can end
// it by posting a close message.
int CMainDialogStandIn::fnAbout() { return m_dlgAbout.DoModal(this); }

void CMainDialogStandIn::fnCallFromAboutDlg(const std::string& code) {
  // Posting lets the handler return before the dialog acts on the close.
  if (code == "1" && m_dlgAbout.exists())
    platform::ui::PostMessage(m_dlgAbout.hwnd(), platform::ui::kWmClose);
}
