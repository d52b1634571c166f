/*
 * Runs a port dialog whose radios and buttons live in an HTML page while two native combo boxes
 * hold the ports. OnInitDialog registers the page's five calls with the dispatcher, loads the page
 * and fills the boxes. Once the page is complete, OnDocumentComplete derives the kind from the
 * port pair and passes it to the page. The page's calls then change mode_ and the boxes' enabled
 * state, and fnPBOK turns the texts into first_port and last_port. The registered handlers hold
 * this object's pointer, so both DestroyWindow and the destructor unregister them.
 */
#include "editors/rules/dlg_build_port.h"

#include <algorithm>
#include <cstdio>

#include "console/framework/product.h"
#include "core/util/service_ports.h"
#include "editors/rules/editor_strings.h"
#include "platform/base/crt.h"
#include "platform/ui/message_box.h"

namespace {

namespace ui = platform::ui;

constexpr int kIdFnSinglePort = 34;  // window.external fnPBSinglePort ... fnPBCancel: 34..38

ui::DialogTemplate BuildPortTemplate() {
  ui::DialogTemplate t;
  t.id = CDlgBuildPort::IDD;
  t.title = "Define Port";
  t.cx = 212;
  t.cy = 85;
  // The page lies under the two combo boxes, which sit beside its "From:"
  // and "To:" labels.
  t.controls = {{ui::ControlKind::kWebView, CDlgBuildPort::IDC_BROWSER, "", 0, 0, 212, 85, 0},
                {ui::ControlKind::kComboBox, CDlgBuildPort::IDC_FIRST, "", 104, 20, 98, 14, ui::kStyleDropDown},
                {ui::ControlKind::kComboBox, CDlgBuildPort::IDC_LAST, "", 104, 40, 98, 14, ui::kStyleDropDown}};
  return t;
}

std::string PortText(std::uint16_t port) {
  std::string text;
  ServiceTextForPort(port, &text);
  return text;
}

}  // namespace

CDlgBuildPort::CDlgBuildPort(CExternalDispatch& external) : CDialog(BuildPortTemplate()), external_(external) {}

CDlgBuildPort::~CDlgBuildPort() { external_.Unregister(this); }

void CDlgBuildPort::DestroyWindow() {
  external_.Unregister(this);
  // With the script dropped, page_bound() is false again and the next opening binds its page
  // afresh.
  m_script = PageScript{};
  CDialog::DestroyWindow();
}

bool CDlgBuildPort::OnInitDialog() {
  CDialog::OnInitDialog();
  m_script = PageScript{};
  const std::pair<int, void (CDlgBuildPort::*)()> methods[] = {
      {kIdFnSinglePort, &CDlgBuildPort::fnPBSinglePort}, {kIdFnSinglePort + 1, &CDlgBuildPort::fnPBPortRange},
      {kIdFnSinglePort + 2, &CDlgBuildPort::fnPBPortAny}, {kIdFnSinglePort + 3, &CDlgBuildPort::fnPBOK},
      {kIdFnSinglePort + 4, &CDlgBuildPort::fnPBCancel}};
  for (const auto& [id, method] : methods) {
    // The init-capture copies the method pointer, because the handler outlives the loop and C++17
    // does not let a lambda capture a structured binding by its plain name. Registering comes
    // before LoadPage, so the page's first call already finds its handler.
    external_.Register(this, id, [this, method = method](const ExternalArgs&) { (this->*method)(); });
  }
  m_browser.Bind(*this, IDC_BROWSER);
  LoadPage(this, &m_browser, "\\AppRulePortBuilder.html");
  for (ui::ComboBox* combo : {first_combo(), last_combo()}) {
    if (combo == nullptr) continue;
    combo->ResetContent();
    for (std::size_t i = 0; i < kServicePortCount; ++i) combo->AddString(ServiceEntryText(i));
  }
  if (first_combo() != nullptr) first_combo()->SetText(PortText(first_port));
  if (last_combo() != nullptr) last_combo()->SetText(PortText(last_port));
  return TRUE;
}

void CDlgBuildPort::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // The page is bound at its first DocumentComplete; a later one is the
  // page loaded anew after its web process ended, an empty document that
  // gets the dialog's current values again.
  // The kind chosen so far stays.
  if (m_script) {
    CallPageFunction(m_script, {std::to_string(mode_)}, m_setValuesId);
    return;
  }
  PageScript script;
  // m_script is set only after both lookups succeed. A failure leaves it empty, and the next
  // DocumentComplete tries the binding again.
  if (!GetPageScript(&script, m_browser)) return;
  if (!GetPageFunctionId(script, "RLX_fnSetInitialValues", &m_setValuesId)) return;
  m_script = script;
  // 80 and 80 open as a single port, 1000 and 2000 as a range, 0 and 65535 as any port. The
  // equality test comes first, so the default pair 0 and 0 opens as the single port 0.
  if (first_port == last_port) {
    mode_ = kSingle;
    EnableCombos(true, false);
  } else if (first_port != 0 || last_port != 65535) {
    mode_ = kRange;
    EnableCombos(true, true);
  } else {
    mode_ = kAny;
    EnableCombos(false, false);
  }
  CallPageFunction(m_script, {std::to_string(mode_)}, m_setValuesId);
}

void CDlgBuildPort::EnableCombos(bool first, bool last) {
  if (first_combo() != nullptr) first_combo()->Enable(first);
  if (last_combo() != nullptr) last_combo()->Enable(last);
}

void CDlgBuildPort::fnPBSinglePort() {
  mode_ = kSingle;
  EnableCombos(true, false);
}

void CDlgBuildPort::fnPBPortRange() {
  mode_ = kRange;
  EnableCombos(true, true);
}

void CDlgBuildPort::fnPBPortAny() {
  mode_ = kAny;
  // fnPBOK has no branch of its own for any port: it reads the boxes as for a range, so the full
  // range must stand in them even though they are disabled.
  if (first_combo() != nullptr) first_combo()->SetText("0");
  if (last_combo() != nullptr) last_combo()->SetText("65535");
  EnableCombos(false, false);
}

BOOL CDlgBuildPort::CheckPortText(const std::string& text) {
  const std::int32_t port = platform::Atoi(text);
  if (port >= 0 && port <= 65535) return TRUE;
  char message[96];
  // The finished text is 57 characters long and fits the buffer.
  std::snprintf(message, sizeof message, kMsgPortRange, 0, 65535);
  ui::MessageBox(hwnd(), message, kProductCaption, ui::kMbOk);
  return FALSE;
}

void CDlgBuildPort::fnPBOK() {
  if (first_combo() == nullptr || last_combo() == nullptr) return;
  const std::string first_text = first_combo()->text();
  if (!CheckPortText(first_text)) return;
  // This is stored before the last port's text is checked, so a refused last port leaves the
  // dialog open with first_port already new. Owners read the pair only after IDOK.
  first_port = static_cast<std::uint16_t>(PortFromServiceText(first_text));
  if (mode_ == kSingle) {
    // The second box is not read here, so whatever text it still holds cannot block OK.
    last_port = first_port;
  } else {
    const std::string last_text = last_combo()->text();
    if (!CheckPortText(last_text)) return;
    // A last port below the first is raised to it: 2000 and 1000 give 2000 to 2000.
    last_port = std::max(first_port, static_cast<std::uint16_t>(PortFromServiceText(last_text)));
  }
  EndDialog(ui::kIdOk);
}

void CDlgBuildPort::fnPBCancel() { EndDialog(ui::kIdCancel); }

bool CDlgBuildPort::PreTranslateKey(int vk) {
  if (vk != ui::kVkF1) return false;
  ShowPageHelp(kAppRuleHelpTopic);
  return true;
}
