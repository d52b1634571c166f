/*
 * Runs the modal dialog that takes a name and an address range and appends them to the stored
 * zones as one zone. A web page draws the face and hands over the name through window.external
 * calls, while two native address controls laid over the page hold the range. The page's OK checks
 * both, fills m_zone and stores it before the dialog closes. EditZone wraps one showing for
 * callers that hold a CZone.
 */
#include "editors/additions/dlg_zone.h"

#include <vector>

#include "console/framework/product.h"
#include "console/pagehost/external_dispatch.h"
#include "core/engine/engine_link.h"
#include "editors/rules/app_rule_page_codes.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_box.h"

namespace {

namespace ui = platform::ui;

// window.external identifiers of the page's calls.
constexpr int kIdApplyOk = 58;
constexpr int kIdCancel = 59;
constexpr int kIdHelp = 83;

constexpr char kMsgNoZoneName[] = "Please enter a valid zone name.";
constexpr char kMsgNotStored[] = "The zone could not be stored. The list of zones was left as it was.";

ui::DialogTemplate ZoneTemplate() {
  constexpr unsigned kHidden = ui::kStyleHidden;
  ui::DialogTemplate t;
  t.id = CDlgZone::IDD;
  t.title = "Add Zone";
  t.cx = 199;
  t.cy = 122;
  // The page first, then the two address controls over its "IP Start:"
  // and "IP End:" rows; the classic name field and buttons hold values
  // and are never shown.
  t.controls = {
      {ui::ControlKind::kWebView, CDlgZone::IDC_BROWSER, "", 0, 0, 199, 122, 0},
      {ui::ControlKind::kIpAddress, CDlgZone::IDC_START, "", 74, 57, 110, 13, 0},
      {ui::ControlKind::kIpAddress, CDlgZone::IDC_END, "", 74, 76, 110, 13, 0},
      {ui::ControlKind::kStatic, 0, "Zone name:", 7, 10, 50, 8, kHidden},
      {ui::ControlKind::kEdit, CDlgZone::IDC_NAME, "", 60, 8, 120, 13, kHidden},
      {ui::ControlKind::kStatic, 0, "Start Range:", 7, 30, 50, 8, kHidden},
      {ui::ControlKind::kStatic, 0, "End Range:", 7, 50, 50, 8, kHidden},
      {ui::ControlKind::kButton, ui::kIdOk, "OK", 86, 100, 50, 14, kHidden},
      {ui::ControlKind::kButton, ui::kIdCancel, "Cancel", 142, 100, 50, 14, kHidden},
  };
  return t;
}

}  // namespace

CDlgZone::CDlgZone() : CDialog(ZoneTemplate()) {}

CDlgZone::~CDlgZone() {
  if (auto* external = TheExternalDispatch()) external->Unregister(this);
}

// The registered handlers capture this, so they are removed before the window goes. Clearing
// m_ready turns any later data exchange into a no-op, which leaves m_zone untouched.
void CDlgZone::DestroyWindow() {
  if (auto* external = TheExternalDispatch()) external->Unregister(this);
  m_script = PageScript{};
  m_ready = false;
  CDialog::DestroyWindow();
}

void CDlgZone::DoDataExchange(ui::DataExchange& dx) {
  if (!m_ready) return;
  ui::DdxText(dx, IDC_NAME, m_strName);
  ui::DdxIpAddress(dx, IDC_START, m_zone.start);
  ui::DdxIpAddress(dx, IDC_END, m_zone.end);
}

bool CDlgZone::OnInitDialog() {
  // The flag and the name are set before the base call, so that an exchange run from there on
  // finds the gate open and the zone's own name.
  m_ready = true;
  m_strName = m_zone.name;
  CDialog::OnInitDialog();
  m_script = PageScript{};
  if (auto* external = TheExternalDispatch()) {
    external->Register(this, kIdApplyOk, [this](const ExternalArgs& args) { fnCfgZoneApplyok(args.strings.at(0)); });
    external->Register(this, kIdCancel, [this](const ExternalArgs&) { fnCfgZoneCancel(); });
    external->Register(this, kIdHelp, [this](const ExternalArgs&) { fnCfgZoneHelp(); });
  }
  if (m_browser.Bind(*this, IDC_BROWSER)) LoadPage(this, &m_browser, "\\Zone.html");
  UpdateOkButton();
  return TRUE;
}

void CDlgZone::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // The page is bound once per showing; later completions keep the first script.
  if (m_script) return;
  GetPageScript(&m_script, m_browser);
}

bool CDlgZone::OnCommand(int id, int code, ui::Hwnd control) {
  if (id == IDC_NAME && code == ui::kEnChange) {
    UpdateOkButton();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

ui::LResult CDlgZone::OnNotify(const ui::NotifyHeader& header) {
  if ((header.id == IDC_START || header.id == IDC_END) && header.code == ui::kIpnFieldChanged) {
    UpdateOkButton();
    return 0;
  }
  return CDialog::OnNotify(header);
}

void CDlgZone::UpdateOkButton() {
  // Read into locals: the zone keeps what was stored last until an OK
  // stores another.
  const ui::Control* name = GetDlgItem(IDC_NAME);
  // A missing address control leaves its end at 0.
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  if (const ui::IpAddress* control = start_control()) control->GetAddress(&start);
  if (const ui::IpAddress* control = end_control()) control->GetAddress(&end);
  // Equal ends count as a range of one address: start 5 and end 5 enable the button, start 9 and
  // end 5 disable it.
  if (ui::Control* ok = GetDlgItem(ui::kIdOk)) ok->Enable(name != nullptr && !name->text().empty() && end >= start);
}

bool CDlgZone::ok_enabled() const {
  const ui::Control* ok = GetDlgItem(ui::kIdOk);
  return ok != nullptr && ok->enabled();
}

bool CDlgZone::PreTranslateKey(int vk) {
  if (vk == ui::kVkF1 && ui::IsKeyDown(ui::kVkF1)) fnCfgZoneHelp();
  // False even after help was opened, so F1 is not reported as consumed.
  return false;
}

void CDlgZone::fnCfgZoneApplyok(const std::string& name) {
  // The name comes from the page's argument, not from IDC_NAME; one made only of blanks ends up
  // empty and is refused.
  const std::string trimmed(TrimBlanks(name));
  if (trimmed.empty()) {
    ui::MessageBox(hwnd(), kMsgNoZoneName, kProductCaption, ui::kMbOk);
    return;
  }
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  if (const ui::IpAddress* control = start_control()) control->GetAddress(&start);
  if (const ui::IpAddress* control = end_control()) control->GetAddress(&end);
  // A reversed range ends the call without a message, and the dialog stays open.
  if (end < start) return;
  // AppendZoneAndStore reads m_zone, so the new values must be in place before the call; this copy
  // puts the old ones back when storing fails.
  const CZone before = m_zone;
  m_zone.name = trimmed;
  m_zone.start = start;
  m_zone.end = end;
  if (!AppendZoneAndStore()) {
    m_zone = before;
    ui::MessageBox(hwnd(), kMsgNotStored, kProductCaption, ui::kMbOk | ui::kMbIconError);
    return;
  }
  EndDialog(ui::kIdOk);
}

void CDlgZone::fnCfgZoneCancel() { EndDialog(ui::kIdCancel); }

void CDlgZone::fnCfgZoneHelp() { ShowPageHelp(kZoneHelpTopic); }

bool CDlgZone::AppendZoneAndStore() {
  return ModifyZones(
      [this](std::vector<CZone>& zones) {
        // Added at the end; entries already in the list are neither compared nor replaced here.
        zones.push_back(m_zone);
        return true;
      },
      EngineSettingsNotify());
}

// The dialog works on its own copy, so a cancelled showing leaves the caller's zone as it was. On
// true the zone has already been stored, and the caller must not append it again.
bool EditZone(CZone& zone, platform::ui::Window* owner) {
  CDlgZone dialog;
  dialog.zone() = zone;
  if (dialog.DoModal(owner) != ui::kIdOk) return false;
  zone = dialog.zone();
  return true;
}
