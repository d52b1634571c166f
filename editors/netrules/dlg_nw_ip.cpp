#include "editors/netrules/dlg_nw_ip.h"

#include <vector>

#include "platform/base/crt.h"

#include "console/pagehost/external_dispatch.h"
#include "core/config/zones.h"
#include "editors/netrules/net_rule_help.h"
#include "platform/ui/key_state.h"

namespace {

namespace ui = platform::ui;

constexpr int kIdSetType = 45;  // window.external fnSetNWIPType
constexpr int kIdOk = 46;       // fnIPDlgApplyOK
constexpr int kIdCancel = 47;   // fnIPDlgApplyCancel

// Wide enough for the title "Define IP Address" to show whole in a window
// manager's caption beside the window's icon and three boxes (at 134 units
// it lost a letter); the fields keep their 12-unit margins.
constexpr int kWidth = 150;
constexpr int kFieldWidth = kWidth - 24;

ui::DialogTemplate IpTemplate() {
  ui::DialogTemplate t;
  t.id = CDlgNwIP::IDD;
  t.title = "Define IP Address";
  t.cx = kWidth;
  t.cy = 217;
  // The native controls lie under the page's labels "IP Address :", "End
  // Range :" and "Zone :" (NwRuleIPBuilder.html leaves their places
  // empty); the page below them is created first.
  t.controls = {{ui::ControlKind::kWebView, CDlgNwIP::IDC_BROWSER, "", 0, 0, kWidth, 217, 0},
                {ui::ControlKind::kIpAddress, CDlgNwIP::IDC_START, "", 12, 98, kFieldWidth, 14, 0},
                {ui::ControlKind::kIpAddress, CDlgNwIP::IDC_END, "", 12, 124, kFieldWidth, 14, 0},
                {ui::ControlKind::kComboBox, CDlgNwIP::IDC_ZONE, "", 12, 150, kFieldWidth, 14, ui::kStyleDropDownList}};
  return t;
}

std::uint32_t ControlAddress(const ui::IpAddress* control) {
  std::uint32_t address = 0;
  if (control != nullptr) control->GetAddress(&address);
  return address;
}

void EnableControl(ui::Control* control, bool enable) {
  if (control != nullptr) control->Enable(enable);
}

}  // namespace

CDlgNwIP::CDlgNwIP() : CDialog(IpTemplate()) {}

CDlgNwIP::~CDlgNwIP() {
  if (auto* external = TheExternalDispatch()) external->Unregister(this);
}

bool CDlgNwIP::OnInitDialog() {
  CDialog::OnInitDialog();
  m_script = PageScript{};
  page_type_ = kPageNone;
  if (auto* external = TheExternalDispatch()) {
    external->Register(this, kIdSetType, [this](const ExternalArgs& args) { fnSetNWIPType(args.strings.at(0)); });
    external->Register(this, kIdOk, [this](const ExternalArgs& args) { fnIPDlgApplyOK(args.strings.at(0)); });
    external->Register(this, kIdCancel, [this](const ExternalArgs&) { fnIPDlgApplyCancel(); });
  }
  m_browser.Bind(*this, IDC_BROWSER);
  LoadPage(this, &m_browser, "\\NwRuleIPBuilder.html");
  return TRUE;
}

void CDlgNwIP::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // The page is bound at its first DocumentComplete; a later one is the
  // page loaded anew after its web process ended, an empty document that
  // gets the dialog's current values again.
  // The kind chosen so far stays.
  if (m_script) {
    CallPageFunction(m_script, {std::to_string(page_type_), address_.host_name}, m_setInitId);
    return;
  }
  PageScript script;
  if (!GetPageScript(&script, m_browser)) return;
  if (!GetPageFunctionId(script, "RLX_FnSetInitValues", &m_setInitId)) return;
  m_script = script;
  InitPage();
}

void CDlgNwIP::InitPage() {
  page_type_ = kPageNone;
  ui::ComboBox* combo = zone_combo();
  EnableControl(combo, false);
  if (!address_.host_name.empty()) {
    page_type_ = kName;
    EnableControl(start_control(), false);
    EnableControl(end_control(), false);
  } else if (!address_.zone_name.empty()) {
    page_type_ = kZone;
    EnableControl(combo, true);
    EnableControl(start_control(), false);
    EnableControl(end_control(), false);
  }
  if (page_type_ == kPageNone) {
    switch (address_.type) {
      case kNetAddrSingle:
        page_type_ = kSingle;
        EnableControl(end_control(), false);
        break;
      case kNetAddrRange:
        page_type_ = kRange;
        break;
      case kNetAddrMaskRange:
        page_type_ = kMasked;
        break;
      case kNetAddrAny:
        page_type_ = kAny;
        EnableControl(start_control(), false);
        EnableControl(end_control(), false);
        break;
      default:
        break;
    }
  }
  initial_page_type_ = page_type_;
  initial_host_name_ = address_.host_name;

  std::vector<CZone> zones;
  ReadZones(&zones);
  if (combo != nullptr) {
    combo->ResetContent();
    for (const CZone& zone : zones) combo->AddString(zone.name);
    if (zones.empty()) {
      combo->Enable(false);
    } else {
      int chosen = 0;
      for (int i = 0; i < combo->count(); ++i) {
        if (combo->ItemText(i) == address_.zone_name) {
          chosen = i;
          break;
        }
      }
      combo->SetCurSel(chosen);
    }
  }
  if (auto* start = start_control()) start->SetAddress(address_.start);
  if (auto* end = end_control()) end->SetAddress(address_.end);
  CallPageFunction(m_script, {std::to_string(page_type_), address_.host_name}, m_setInitId);
}

void CDlgNwIP::fnSetNWIPType(const std::string& type) {
  page_type_ = platform::Atoi(type);
  EnableControl(start_control(), page_type_ == kSingle || page_type_ == kRange || page_type_ == kMasked);
  EnableControl(end_control(), page_type_ == kRange || page_type_ == kMasked);
  // Without zones the list stays off whatever the kind.
  ui::ComboBox* combo = zone_combo();
  EnableControl(combo, page_type_ == kZone && combo != nullptr && combo->count() > 0);
  if (page_type_ == kAny) {
    if (auto* start = start_control()) start->SetAddress(0);
    if (auto* end = end_control()) end->SetAddress(0xFFFFFFFF);
  }
}

void CDlgNwIP::fnIPDlgApplyOK(const std::string& host_name) {
  address_.start = ControlAddress(start_control());
  address_.end = ControlAddress(end_control());
  switch (page_type_) {
    case kSingle:
      address_.type = kNetAddrSingle;
      address_.end = address_.start;
      address_.zone_name.clear();
      address_.host_name.clear();
      break;
    case kRange:
      address_.type = kNetAddrRange;
      address_.zone_name.clear();
      address_.host_name.clear();
      break;
    case kMasked:
      address_.type = kNetAddrMaskRange;
      address_.zone_name.clear();
      address_.host_name.clear();
      break;
    case kZone: {
      address_.type = kNetAddrMaskRange;
      const ui::ComboBox* combo = zone_combo();
      address_.zone_name = combo != nullptr ? combo->ItemText(combo->cur_sel()) : std::string();
      address_.host_name.clear();
      break;
    }
    case kName:
      address_.type = kNetAddrRange;
      address_.zone_name.clear();
      address_.host_name = host_name;
      // A new name has no addresses yet: the controls hold whatever the
      // kind before left there (0.0.0.0 to 255.255.255.255 after "Any",
      // every address). The unresolved mark matches nothing until the
      // refresh stores the name's range.
      if (initial_page_type_ != kName || initial_host_name_ != host_name) {
        address_.start = kUnresolvedNameAddress;
        address_.end = kUnresolvedNameAddress;
      }
      break;
    case kAny:
      address_.type = kNetAddrAny;
      address_.start = 0;
      address_.end = 0xFFFFFFFF;
      address_.zone_name.clear();
      address_.host_name.clear();
      break;
    default:
      break;
  }
  EndDialog(ui::kIdOk);
}

void CDlgNwIP::fnIPDlgApplyCancel() { EndDialog(ui::kIdCancel); }

bool CDlgNwIP::PreTranslateKey(int vk) {
  if (vk == ui::kVkF1 && ui::IsKeyDown(ui::kVkF1)) ShowPageHelp(kNetRuleHelpTopic);
  return false;
}
