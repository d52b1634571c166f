#include "console/dialogs/main_stand_in.h"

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

}  // namespace

CMainDialogStandIn::CMainDialogStandIn(CExternalDispatch& external)
    : CDialog(StandInTemplate()), external_(external) {}

CMainDialogStandIn::~CMainDialogStandIn() {
  external_.Unregister(this);
  external_.SetMainDialog(nullptr);
}

bool CMainDialogStandIn::Create() {
  if (!CDialog::Create(nullptr)) return false;
  external_.SetMainDialog(this);
  external_.Register(this, kIdFnAbout, [this](const ExternalArgs&) { fnAbout(); });
  external_.Register(this, kIdFnCallFromAboutDlg,
                     [this](const ExternalArgs& args) { fnCallFromAboutDlg(args.strings.at(0)); });
  return true;
}

int CMainDialogStandIn::fnAbout() { return m_dlgAbout.DoModal(this); }

void CMainDialogStandIn::fnCallFromAboutDlg(const std::string& code) {
  if (code == "1" && m_dlgAbout.exists())
    platform::ui::PostMessage(m_dlgAbout.hwnd(), platform::ui::kWmClose);
}
