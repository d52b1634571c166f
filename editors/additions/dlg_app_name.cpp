#include "editors/additions/dlg_app_name.h"

#include <vector>

#include "console/framework/product.h"
#include "console/pagehost/external_dispatch.h"
#include "core/config/app_rules_store.h"
#include "core/engine/engine_link.h"
#include "editors/rules/app_rule_page_codes.h"
#include "editors/rules/browse_program.h"
#include "editors/rules/editor_strings.h"
#include "platform/base/crt.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"

namespace {

namespace ui = platform::ui;

// window.external identifiers of the page's calls.
constexpr int kIdApplyOk = 63;
constexpr int kIdApplyCancel = 64;
constexpr int kIdDispFileSelDlg = 65;
constexpr int kIdDispParFileSelDlg = 66;
constexpr int kIdApplyHelp = 82;

constexpr char kMsgNotStored[] =
    "The rule could not be stored. The list of application rules was left as it was.";

ui::DialogTemplate AppNameTemplate() {
  ui::DialogTemplate t;
  t.id = CDlgAppName::IDD;
  t.cx = 245;
  t.cy = 135;
  t.controls = {{ui::ControlKind::kWebView, CDlgAppName::IDC_BROWSER, "", 0, 0, 245, 135, 0}};
  return t;
}

// The fresh record of a showing: no program yet, any parent, every port,
// TCP and UDP both ways, no limit.
CAppRule FreshRecord() {
  CAppRule rule;
  rule.filename.clear();
  rule.parent_filename = "-";
  rule.ports = {0, 65535};
  rule.protocol.mask = 15;
  rule.address = CAddrSpec{};
  rule.till_time = 0;
  rule.num_times = 0;
  return rule;
}

bool IsAnyParent(const std::string& parent) { return parent.empty() || parent.front() == '-'; }

// True for the stored entries a ban replaces: trusted, recorded, till-time
// and count entries of the same program whose parent is the ban's. The
// store's normalisation gives a program's records one parent when some
// have none ("-"), so "-" on either side counts as the same parent.
bool ReplacedByBan(const CAppRule& stored, const CAppRule& ban) {
  if (stored.type < kRuleTrusted || stored.type > kRuleTimes) return false;
  if (!platform::EqualsNoCase(stored.filename, ban.filename)) return false;
  return IsAnyParent(stored.parent_filename) || IsAnyParent(ban.parent_filename) ||
         platform::EqualsNoCase(stored.parent_filename, ban.parent_filename);
}

}  // namespace

CDlgAppName::CDlgAppName() : CDialog(AppNameTemplate()) {}

CDlgAppName::~CDlgAppName() {
  if (auto* external = TheExternalDispatch()) external->Unregister(this);
}

void CDlgAppName::DestroyWindow() {
  if (auto* external = TheExternalDispatch()) external->Unregister(this);
  m_script = PageScript{};
  CDialog::DestroyWindow();
}

void CDlgAppName::RegisterPageMethods() {
  CExternalDispatch* external = TheExternalDispatch();
  if (external == nullptr) return;
  const std::pair<int, void (CDlgAppName::*)()> methods[] = {
      {kIdApplyCancel, &CDlgAppName::fnTBApplyCancel},
      {kIdDispFileSelDlg, &CDlgAppName::fnTBDispFileSelDlg},
      {kIdDispParFileSelDlg, &CDlgAppName::fnTBDispParFileSelDlg},
      {kIdApplyHelp, &CDlgAppName::fnTBApplyHelp}};
  for (const auto& [id, method] : methods) {
    external->Register(this, id, [this, method = method](const ExternalArgs&) { (this->*method)(); });
  }
  external->Register(this, kIdApplyOk, [this](const ExternalArgs& args) { fnTBApplyOk(args.strings.at(0)); });
}

bool CDlgAppName::OnInitDialog() {
  CDialog::OnInitDialog();
  m_script = PageScript{};
  RegisterPageMethods();
  if (m_browser.Bind(*this, IDC_BROWSER)) LoadPage(this, &m_browser, "\\GetApplicationName.html");
  m_rule = FreshRecord();
  SetText(mode == kAllowed ? "Allowed Application" : "Banned Application");
  return TRUE;
}

void CDlgAppName::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // The page is bound at its first DocumentComplete; a later one is the
  // page loaded anew after its web process ended, an empty document that
  // gets the dialog's current values again.
  const bool again = static_cast<bool>(m_script);
  if (!again) {
    PageScript script;
    if (!GetPageScript(&script, m_browser)) return;
    const std::pair<const char*, DISPID*> functions[] = {{"RLX_fnTBSetFilePath", &m_setFilePathId},
                                                         {"RLX_fnTBSetParFilePath", &m_setParFilePathId},
                                                         {"RLX_fnwizGetAppHeaderText", &m_headerTextId}};
    for (const auto& [name, id] : functions) {
      if (!GetPageFunctionId(script, name, id)) return;
    }
    m_script = script;
  }
  CallPageFunction(m_script, {mode == kAllowed ? "1" : "0"}, m_headerTextId);
  // The programs chosen so far (a fresh page shows none).
  if (again && !m_rule.filename.empty()) CallPageFunction(m_script, {m_rule.filename}, m_setFilePathId);
  if (again && !m_rule.parent_filename.empty()) {
    CallPageFunction(m_script, {m_rule.parent_filename}, m_setParFilePathId);
  }
}

bool CDlgAppName::PreTranslateKey(int vk) {
  if (vk == ui::kVkF1 && ui::IsKeyDown(ui::kVkF1)) fnTBApplyHelp();
  return false;
}

std::string CDlgAppName::BrowseProgram() { return ::BrowseProgram(hwnd(), m_lastPath); }

void CDlgAppName::fnTBDispFileSelDlg() {
  const std::string path = BrowseProgram();
  if (path.empty()) return;
  m_rule.filename = path;
  m_lastPath = path;
  CallPageFunction(m_script, {path}, m_setFilePathId);
}

void CDlgAppName::fnTBDispParFileSelDlg() {
  const std::string path = BrowseProgram();
  if (path.empty()) return;
  m_rule.parent_filename = path;
  CallPageFunction(m_script, {path}, m_setParFilePathId);
}

void CDlgAppName::fnTBApplyCancel() { ui::PostMessage(hwnd(), ui::kWmClose); }

void CDlgAppName::fnTBApplyHelp() {
  ShowPageHelp(mode == kAllowed ? kAllowedProgramHelpTopic : kBannedProgramHelpTopic);
}

void CDlgAppName::fnTBApplyOk(const std::string& text) {
  if (m_rule.filename.empty()) {
    ui::MessageBox(hwnd(), kMsgNoApplication, kProductCaption, ui::kMbOk);
    return;
  }
  const std::optional<bool> keep_parent = ParseAppNameOk(text);
  if (!keep_parent) return;
  if (!*keep_parent) m_rule.parent_filename = "-";
  const bool allowed = mode == kAllowed;
  m_rule.type = allowed ? kRuleTrusted : kRuleList;
  m_rule.response = allowed ? kResponseAllow : kResponseDeny;
  m_rule.address.SetRange(0, 0xFFFFFFFF);
  m_rule.ports = {0, 65535};
  m_rule.protocol.mask = 15;
  m_rule.limited = 0;
  m_rule.num_conn = -1;
  m_rule.till_time = 0;
  m_rule.num_times = 0;
  m_rule.flags = 1;
  // The agent is asked before the store's lock is taken.
  m_rule.QueryHashes();
  if (!AppendRuleAndStore()) {
    ui::MessageBox(hwnd(), kMsgNotStored, kProductCaption, ui::kMbOk | ui::kMbIconError);
    return;
  }
  EndDialog(ui::kIdOk);
}

bool CDlgAppName::AppendRuleAndStore() {
  return ModifyAppRules(
      [this](std::vector<CAppRule>& rules) {
        if (m_rule.type == kRuleList && m_rule.response == kResponseDeny) {
          std::erase_if(rules, [this](const CAppRule& stored_rule) { return ReplacedByBan(stored_rule, m_rule); });
        }
        rules.push_back(m_rule);
        return true;
      },
      EngineSettingsNotify());
}
