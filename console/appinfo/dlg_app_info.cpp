#include "console/appinfo/dlg_app_info.h"

#include "console/pagehost/external_dispatch.h"
#include "platform/ui/program_icon.h"

namespace {

constexpr int kIdFnMoreinfoOK = 74;

platform::ui::DialogTemplate AppInfoTemplate() {
  platform::ui::DialogTemplate t;
  t.id = CDlgAppInfo::IDD;
  t.title = "More Information";
  t.cx = 301;
  t.cy = 119;
  t.controls = {{platform::ui::ControlKind::kWebView, CDlgAppInfo::IDC_BROWSER, "", 0, 0, 301, 119, 0}};
  return t;
}

}  // namespace

CDlgAppInfo::CDlgAppInfo() : CDialog(AppInfoTemplate()) {}

CDlgAppInfo::~CDlgAppInfo() {
  if (auto* external = TheExternalDispatch()) external->Unregister(this);
}

std::string CDlgAppInfo::PageInfoText() const {
  const std::string info = lookup_ ? lookup_(m_strProgramPath) : std::string(kNoFileDescription);
  return m_strParentText + "^" + info;
}

bool CDlgAppInfo::OnInitDialog() {
  CDialog::OnInitDialog();
  m_script = PageScript{};
  m_browser.Bind(*this, IDC_BROWSER);
  // Without a call type the page's OK names no window the main dialog
  // could close; answered here, it ends this dialog. With one, the call
  // goes on to the opener's own handler (the wizard pages register one for
  // this dialog) or the main dialog's.
  auto* external = TheExternalDispatch();
  if (external != nullptr && m_strCallType.empty()) {
    external->Register(this, kIdFnMoreinfoOK,
                       [this](const ExternalArgs&) { EndDialog(platform::ui::kIdOk); });
  }
  LoadPage(this, &m_browser, "\\AppInfo.html");
  return TRUE;
}

void CDlgAppInfo::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // The page is bound at its first DocumentComplete; a later one is the
  // page loaded anew (its web process ended), filled again.
  if (!m_script) {
    PageScript script;
    if (!GetPageScript(&script, m_browser)) return;
    if (!GetPageFunctionId(script, "RLX_fnSetApplicationInfoCnts_window", &m_fillId)) return;
    if (!GetPageFunctionId(script, "RLX_fnSetProgramIcon", &m_iconId)) return;
    m_script = script;
  }
  // The icon by the id its host issued (the page's own picture for none).
  CallPageFunction(m_script, {platform::ui::ProgramIconId(m_strProgramPath)}, m_iconId);
  CallPageFunction(m_script, {m_strCallType, PageInfoText()}, m_fillId);
}

bool CDlgAppInfo::PreTranslateKey(int vk) {
  if (vk != platform::ui::kVkEscape) return false;
  OnCancel();
  return true;
}
