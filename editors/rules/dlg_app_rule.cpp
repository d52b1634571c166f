/*
 * Runs the modal editor of one application rule on the working copy m_rule. OnInitDialog registers
 * the page's calls, starts the page and fills the hidden controls; the first OnDocumentComplete
 * looks up the page's functions and sends the rule's values as one text. Calls from the page then
 * open the file chooser or a builder, put the result into m_rule and send its text back. fnAROK
 * checks the page's fields before it applies them and ends the dialog, and only then does Edit
 * copy m_rule to the caller.
 */
#include "editors/rules/dlg_app_rule.h"

#include "console/framework/product.h"
#include "editors/rules/app_rule_page_codes.h"
#include "editors/rules/browse_program.h"
#include "editors/rules/editor_strings.h"
#include "editors/rules/pump_messages.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"

namespace {

namespace ui = platform::ui;

// window.external identifiers of the page's calls.
constexpr int kIdFnDispFileSelDlg = 26;
constexpr int kIdFnTrustApp = 27;
constexpr int kIdFnBuildIp = 29;
constexpr int kIdFnPortAny = 30;
constexpr int kIdFnOk = 31;
constexpr int kIdFnCancel = 32;
constexpr int kIdFnDispParFileSelDlg = 33;
// The five ids must stay consecutive and in the order of the forwarded table, because
// RegisterPageMethods adds the loop index to this one: index 4, fnPBCancel, becomes 38.
constexpr int kIdFnPbFirst = 34;  // fnPBSinglePort ... fnPBCancel: 34..38
constexpr int kIdFnDoEvents = 79;
constexpr int kIdFnHelp = 80;

// The group style on "Allow" starts a run of four radio buttons, and DdxRadio exchanges their
// position as m_nResponse: Allow 0, Disallow 1, Prompt 2, Notify 3. Reordering these rows would
// show a response on the wrong button.
ui::DialogTemplate AppRuleTemplate() {
  constexpr unsigned kHidden = ui::kStyleHidden;
  ui::DialogTemplate t;
  t.id = CDlgAppRule::IDD;
  t.title = "Application Control Rule";
  t.cx = 252;
  t.cy = 263;
  // The page is the dialog's whole face. The classic controls below are
  // never shown: they hold the values the dialog exchanges with its
  // members.
  t.controls = {
      {ui::ControlKind::kWebView, CDlgAppRule::IDC_BROWSER, "", 0, 0, 252, 263, 0},
      {ui::ControlKind::kEdit, CDlgAppRule::IDC_PATH, "", 7, 17, 180, 13, kHidden},
      {ui::ControlKind::kButton, CDlgAppRule::IDC_BROWSE, "Browse...", 192, 17, 50, 13, kHidden},
      {ui::ControlKind::kStatic, CDlgAppRule::IDC_ADDRESS, "", 7, 45, 180, 13, kHidden},
      {ui::ControlKind::kButton, CDlgAppRule::IDC_EDIT_IP, "Edit IP...", 192, 45, 50, 13, kHidden},
      {ui::ControlKind::kButton, CDlgAppRule::IDC_PORT_ANY, "Any", 192, 73, 50, 13, kHidden},
      {ui::ControlKind::kEdit, CDlgAppRule::IDC_PORT, "", 7, 73, 180, 13, kHidden},
      {ui::ControlKind::kComboBox, CDlgAppRule::IDC_PROTOCOL, "", 7, 101, 180, 60, kHidden | ui::kStyleDropDownList},
      {ui::ControlKind::kRadioButton, CDlgAppRule::IDC_ALLOW, "Allow", 14, 130, 50, 10, kHidden | ui::kStyleGroup},
      {ui::ControlKind::kRadioButton, 1094, "Disallow", 70, 130, 50, 10, kHidden},
      {ui::ControlKind::kRadioButton, 1095, "Prompt", 126, 130, 50, 10, kHidden},
      {ui::ControlKind::kRadioButton, 1096, "Notify", 182, 130, 50, 10, kHidden},
      {ui::ControlKind::kCheckBox, CDlgAppRule::IDC_ALLOW_REPLIES, "Allow replies", 7, 150, 80, 10, kHidden},
      {ui::ControlKind::kCheckBox, CDlgAppRule::IDC_LIMIT_CHECK, "Limit Connections", 7, 165, 80, 10, kHidden},
      {ui::ControlKind::kEdit, CDlgAppRule::IDC_LIMIT, "", 92, 164, 40, 13, kHidden | ui::kStyleNumber},
      {ui::ControlKind::kSpin, CDlgAppRule::IDC_LIMIT_SPIN, "", 132, 164, 10, 13, kHidden},
      {ui::ControlKind::kComboBox, CDlgAppRule::IDC_PROTOCOL_COMBO, "", 7, 185, 80, 60,
       kHidden | ui::kStyleDropDownList},
      {ui::ControlKind::kButton, ui::kIdOk, "OK", 130, 240, 50, 14, kHidden},
      {ui::ControlKind::kButton, ui::kIdCancel, "Cancel", 192, 240, 50, 14, kHidden},
  };
  return t;
}

// A rule as the list first makes it (before any rule was added) holds the
// single address 0.0.0.0 and the port range 0 - 0: no connection ever
// matches it. A new rule starts with any address and any port instead,
// which is what the user means by leaving them alone; what the user builds
// is kept as it is.
void OpenNeverMatchingSides(CAppRule& rule) {
  // 0 to 0xFFFFFFFF spans every IPv4 address. Address and ports are tested separately, so a side
  // that is already set stays while the other is opened.
  if (rule.address.kind == kAddrSingle && rule.address.start == 0 && rule.address.end == 0)
    rule.address.SetRange(0, 0xFFFFFFFF);
  if (rule.ports.first == 0 && rule.ports.last == 0) rule.ports = {0, 65535};
}

}  // namespace

// The registry is kept by reference and used again in the destructor, so it must outlive the
// dialog. Both builders are given the same one.
CDlgAppRule::CDlgAppRule(CExternalDispatch& external)
    : CDialog(AppRuleTemplate()), external_(external), m_dlgBuildPort(external), m_dlgAppRuleIP(external) {
  Reset();
}

// The registered handlers hold a plain this pointer, so none may remain once the object is gone,
// even if DestroyWindow did not run.
CDlgAppRule::~CDlgAppRule() { external_.Unregister(this); }

// Reset has to come first because it also clears m_rule. On any result but kIdOk the caller's rule
// is left untouched.
bool CDlgAppRule::Edit(CAppRule& rule, bool adding, ui::Window* owner) {
  Reset();
  new_rule = adding ? 1 : 0;
  m_rule = rule;
  if (DoModal(owner) != ui::kIdOk) return false;
  rule = m_rule;
  return true;
}

// new_rule is not reset here, so the owner has to set it for each run. Index -1 means that no
// protocol is selected.
void CDlgAppRule::Reset() {
  m_nResponse = 0;
  m_strAddress.clear();
  m_strPath.clear();
  m_bLimit = 0;
  m_strPort.clear();
  m_nProtocol = -1;
  m_nLimit = 0;
  m_bAllowReplies = 0;
  m_rule.Reset();
  m_script = PageScript{};
}

// Page calls are cut off before the window goes. Emptying m_script makes the next run bind its new
// page, since OnDocumentComplete binds only while it is empty.
void CDlgAppRule::DestroyWindow() {
  external_.Unregister(this);
  m_script = PageScript{};
  CDialog::DestroyWindow();
}

// Serves both directions: UpdateData(true) reads the controls into the members and
// UpdateData(false) writes them out. A member changed in code must therefore be written out before
// the next read, or the old control text replaces it.
void CDlgAppRule::DoDataExchange(ui::DataExchange& dx) {
  ui::DdxRadio(dx, IDC_ALLOW, m_nResponse);
  ui::DdxText(dx, IDC_ADDRESS, m_strAddress);
  ui::DdxText(dx, IDC_PATH, m_strPath);
  ui::DdxCheck(dx, IDC_LIMIT_CHECK, m_bLimit);
  ui::DdxText(dx, IDC_PORT, m_strPort);
  ui::DdxCbIndex(dx, IDC_PROTOCOL, m_nProtocol);
  ui::DdxText(dx, IDC_LIMIT, m_nLimit);
  ui::DdxCheck(dx, IDC_ALLOW_REPLIES, m_bAllowReplies);
}

void CDlgAppRule::RegisterPageMethods() {
  const std::pair<int, void (CDlgAppRule::*)()> methods[] = {
      {kIdFnDispFileSelDlg, &CDlgAppRule::fnARDispFileSelDlg},
      {kIdFnTrustApp, &CDlgAppRule::fnARTrustApp},
      {kIdFnBuildIp, &CDlgAppRule::fnARBuildIP},
      {kIdFnPortAny, &CDlgAppRule::fnARPortAny},
      {kIdFnCancel, &CDlgAppRule::fnARCancel},
      {kIdFnDispParFileSelDlg, &CDlgAppRule::fnARDispParFileSelDlg},
      {kIdFnHelp, &CDlgAppRule::fnARHelp}};
  for (const auto& [id, method] : methods) {
    // The method pointer is copied into the handler because the table is gone when this function
    // returns.
    external_.Register(this, id, [this, method = method](const ExternalArgs&) { (this->*method)(); });
  }
  // OK takes the page's text as an argument, so it cannot go into the table of methods without
  // parameters.
  external_.Register(this, kIdFnOk, [this](const ExternalArgs& args) { fnAROK(args.strings.at(0)); });
  external_.Register(this, kIdFnDoEvents, [](const ExternalArgs&) { PumpMessages(); });
  // The port builder's operations, for a page of ours that calls them.
  void (CDlgBuildPort::*const forwarded[])() = {&CDlgBuildPort::fnPBSinglePort, &CDlgBuildPort::fnPBPortRange,
                                                 &CDlgBuildPort::fnPBPortAny, &CDlgBuildPort::fnPBOK,
                                                 &CDlgBuildPort::fnPBCancel};
  for (int i = 0; i < 5; ++i) {
    external_.Register(this, kIdFnPbFirst + i, [this, method = forwarded[i]](const ExternalArgs&) {
      // The builder has a window only while its DoModal runs; calls that come at another time are
      // dropped.
      if (m_dlgBuildPort.exists()) (m_dlgBuildPort.*method)();
    });
  }
}

bool CDlgAppRule::OnInitDialog() {
  CDialog::OnInitDialog();
  // The calls are registered before the page is loaded, so its scripts find them from the start.
  RegisterPageMethods();
  if (m_browser.Bind(*this, IDC_BROWSER)) {
    m_script = PageScript{};
    LoadPage(this, &m_browser, "\\AppRule.html");
  }
  if (auto* combo = Item<ui::ComboBox>(IDC_PROTOCOL_COMBO)) {
    combo->ResetContent();
    for (const char* text : {"TCP", "UDP", "TCP/UDP"}) combo->AddString(text);
    combo->SetCurSel(0);
  }
  // This must precede the texts taken below, so that they show the opened sides: ports 0 and 0
  // become 0 to 65535.
  if (new_rule != 0) OpenNeverMatchingSides(m_rule);
  m_strPath = m_rule.filename;
  m_strAddress = m_rule.address.GetText();
  m_strPort = m_rule.ports.GetText();
  m_nProtocol = m_rule.protocol.GetIndex();
  m_nResponse = m_rule.response;
  // A num_conn of -1, no limit, wraps to 4294967295 in the hidden field. The page is not affected,
  // because AppRuleInitialValues sends the signed number.
  m_nLimit = static_cast<unsigned>(m_rule.num_conn);
  m_bLimit = m_rule.limited;
  m_bAllowReplies = m_rule.flags & 1;
  UpdateData(false);
  if (auto* limit = GetDlgItem(IDC_LIMIT)) limit->Enable(m_rule.limited != 0);
  if (auto* spin = Item<ui::Spin>(IDC_LIMIT_SPIN)) spin->SetRange(1, 100000);
  return TRUE;
}

void CDlgAppRule::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // The page is bound at its first DocumentComplete; a later one is the
  // page loaded anew after its web process ended, an empty document that
  // gets the dialog's current values again.
  if (!m_script) {
    // Binding goes through a local script, and m_script is set only after all five ids are found.
    // If one is missing, page_bound() stays false and the next DocumentComplete tries again.
    PageScript script;
    if (!GetPageScript(&script, m_browser)) return;
    const std::pair<const char*, DISPID*> functions[] = {{"RLX_fnARSetFilePath", &m_setFilePathId},
                                                         {"RLX_fnARSetParFilePath", &m_setParFilePathId},
                                                         {"RLX_fnARSetIPField", &m_setIpFieldId},
                                                         {"RLX_fnARSetPortsField", &m_setPortsFieldId},
                                                         {"RLX_SetInitialValues", &m_setInitialValuesId}};
    for (const auto& [name, id] : functions) {
      if (!GetPageFunctionId(script, name, id)) return;
    }
    m_script = script;
  }
  CallPageFunction(m_script, {AppRuleInitialValues(m_rule, new_rule != 0)}, m_setInitialValuesId);
}

bool CDlgAppRule::OnCommand(int id, int code, ui::Hwnd control) {
  switch (id) {
    case IDC_EDIT_IP:
      if (code == 0) BuildAddress();
      return true;
    case IDC_LIMIT_CHECK:
      if (code == 0) {
        UpdateData(true);
        if (auto* limit = GetDlgItem(IDC_LIMIT)) limit->Enable(m_bLimit != 0);
      }
      return true;
    case IDC_PORT:
      if (code == ui::kEnKillFocus) {
        // The typed text is read, parsed into the working copy and then replaced by the text the
        // rule itself gives, so that field and rule agree when the focus leaves.
        UpdateData(true);
        m_rule.ports.Parse(m_strPort);
        m_strPort = m_rule.ports.GetText();
        UpdateData(false);
      }
      return true;
    case IDC_PORT_ANY:
      if (code == 0) {
        m_strPort = "0 - 65535";
        UpdateData(false);
      }
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

bool CDlgAppRule::PreTranslateKey(int vk) {
  if (vk != ui::kVkF1) return false;
  fnARHelp();
  return true;
}

// The builder changes its own address as soon as a type is clicked, before any OK. It therefore
// works on a copy, which is refreshed on each run and taken back only on kIdOk.
void CDlgAppRule::BuildAddress() {
  m_dlgAppRuleIP.address = m_rule.address;
  if (m_dlgAppRuleIP.DoModal(this) != ui::kIdOk) return;
  m_rule.address = m_dlgAppRuleIP.address;
  m_strAddress = m_rule.address.GetText();
  UpdateData(false);
}

void CDlgAppRule::fnARDispFileSelDlg() {
  const std::string path = BrowseProgram(hwnd(), m_strPath);
  if (path.empty()) return;
  m_rule.filename = path;
  // m_strPath has to follow the filename: fnAROK refuses to finish while it is empty, and both
  // choosers start from it.
  m_strPath = path;
  UpdateData(false);
  CallPageFunction(m_script, {path}, m_setFilePathId);
}

void CDlgAppRule::fnARTrustApp() {
  if (auto* combo = GetDlgItem(IDC_PROTOCOL_COMBO)) combo->Enable(false);
}

void CDlgAppRule::fnARBuildIP() {
  BuildAddress();
  // This also runs after Cancel; m_strAddress is then unchanged and the page receives the text it
  // had.
  CallPageFunction(m_script, {m_strAddress}, m_setIpFieldId);
}

void CDlgAppRule::fnARPortAny() {
  m_dlgBuildPort.first_port = m_rule.ports.first;
  m_dlgBuildPort.last_port = m_rule.ports.last;
  // Cancel returns before the rule, the hidden field or the page is touched.
  if (m_dlgBuildPort.DoModal(this) != ui::kIdOk) return;
  m_rule.ports.first = m_dlgBuildPort.first_port;
  m_rule.ports.last = m_dlgBuildPort.last_port;
  m_strPort = m_rule.ports.GetText();
  UpdateData(false);
  CallPageFunction(m_script, {m_strPort}, m_setPortsFieldId);
}

// The order matters: a program must be chosen, the text must split into six fields and the fields
// must pass the check before m_rule changes. Each earlier return keeps the dialog open with the
// working copy intact. Only a missing program and a bad limit show a message.
void CDlgAppRule::fnAROK(const std::string& text) {
  if (m_strPath.empty()) {
    ui::MessageBox(hwnd(), kMsgNoApplication, kProductCaption, ui::kMbOk);
    return;
  }
  const auto fields = ParseAppRuleOk(text);
  if (!fields) return;
  switch (CheckAppRuleOk(*fields)) {
    case AppRuleOkError::kNone:
      break;
    case AppRuleOkError::kLimit:
      ui::MessageBox(hwnd(), kMsgLimitTooLow, kProductCaption, ui::kMbOk);
      return;
    case AppRuleOkError::kOther:
      return;
  }
  ApplyAppRuleOk(*fields, &m_rule);
  // The digests are asked for after the fields are applied, because a parent of "0" has just
  // replaced the parent's file name with "-".
  m_rule.QueryHashes();
  EndDialog(ui::kIdOk);
}

// The close message is posted, not sent, so the page's call returns before the dialog closes.
void CDlgAppRule::fnARCancel() { ui::PostMessage(hwnd(), ui::kWmClose); }

void CDlgAppRule::fnARDispParFileSelDlg() {
  const std::string path = BrowseProgram(hwnd(), m_strPath);
  if (path.empty()) return;
  // The choice is not final: if the page's OK later sends parent "0", ApplyAppRuleOk overwrites it
  // with "-".
  m_rule.parent_filename = path;
  CallPageFunction(m_script, {path}, m_setParFilePathId);
}

void CDlgAppRule::fnARHelp() { ShowPageHelp(kAppRuleHelpTopic); }
