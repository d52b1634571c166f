/*
 * Edits one address specification through five type radios and native fields laid over a page.
 * OnInitDialog spreads the public address member over the fields, and OnTypeRadio enables those
 * that fit the chosen type. CollectAddress carries the fields back, both at each type change and
 * when the page's OK or the native OnOK ends the dialog. Because address changes before OK, the
 * owner sets it before DoModal and takes it only on kIdOk.
 */
#include "editors/rules/dlg_app_rule_ip.h"

#include <vector>

#include "console/pagehost/page_calls.h"
#include "core/config/zones.h"
#include "editors/rules/editor_strings.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/data_exchange.h"

namespace {

namespace ui = platform::ui;

constexpr int kIdFnApplyOk = 53;      // window.external fnARIPApplyOK
constexpr int kIdFnApplyCancel = 54;  // window.external fnARIPApplyCancel
constexpr std::uint32_t kAnyEnd = 0xFFFFFFFF;

// Wide enough for the title "Define IP Address" to show whole in a window
// manager's caption beside the window's icon and three boxes (at 114 units
// it was cut to "Defi...ress"); the fields keep their 10-unit margins.
constexpr int kWidth = 150;
constexpr int kFieldWidth = kWidth - 20;

ui::DialogTemplate AddressTemplate() {
  ui::DialogTemplate t;
  t.id = CDlgAppRuleIP::IDD;
  t.title = "Define IP Address";
  t.cx = kWidth;
  t.cy = 212;
  // Under the page's "Type" frame the five radios; below them each field
  // beside the label the page draws for it (the first label is the native
  // static 1105, whose text follows the type).
  t.controls = {
      {ui::ControlKind::kWebView, CDlgAppRuleIP::IDC_BROWSER, "", 0, 0, kWidth, 212, 0},
      {ui::ControlKind::kRadioButton, CDlgAppRuleIP::IDC_SINGLE, "Single IP", 16, 25, 84, 11, ui::kStyleGroup},
      {ui::ControlKind::kRadioButton, CDlgAppRuleIP::IDC_RANGE, "IP Range", 16, 36, 84, 11, 0},
      {ui::ControlKind::kRadioButton, CDlgAppRuleIP::IDC_ZONE_RADIO, "Zone", 16, 47, 84, 11, 0},
      {ui::ControlKind::kRadioButton, CDlgAppRuleIP::IDC_NAME_RADIO, "Name", 16, 58, 84, 11, 0},
      {ui::ControlKind::kRadioButton, CDlgAppRuleIP::IDC_ANY, "Any", 16, 69, 84, 11, 0},
      {ui::ControlKind::kStatic, CDlgAppRuleIP::IDC_LABEL, "Start Range:", 10, 86, kFieldWidth, 9, 0},
      {ui::ControlKind::kIpAddress, CDlgAppRuleIP::IDC_START, "", 10, 96, kFieldWidth, 14, 0},
      {ui::ControlKind::kIpAddress, CDlgAppRuleIP::IDC_END, "", 10, 123, kFieldWidth, 14, 0},
      {ui::ControlKind::kComboBox, CDlgAppRuleIP::IDC_ZONE, "", 10, 150, kFieldWidth, 14, ui::kStyleDropDownList},
      {ui::ControlKind::kEdit, CDlgAppRuleIP::IDC_NAME, "", 10, 177, kFieldWidth, 13, 0},
  };
  return t;
}

int TypeOf(const CAddrSpec& address) {
  switch (address.kind) {
    case kAddrSingle:
      return CDlgAppRuleIP::kSingle;
    case kAddrRange:
      return address.start == 0 && address.end == kAnyEnd ? CDlgAppRuleIP::kAny : CDlgAppRuleIP::kRange;
    case kAddrZone:
      return CDlgAppRuleIP::kZone;
    default:
      return CDlgAppRuleIP::kName;
  }
}

}  // namespace

CDlgAppRuleIP::CDlgAppRuleIP(CExternalDispatch& external) : CDialog(AddressTemplate()), external_(external) {}

CDlgAppRuleIP::~CDlgAppRuleIP() { external_.Unregister(this); }

// The two handlers capture this and act on the window, so they are removed before it is destroyed.
void CDlgAppRuleIP::DestroyWindow() {
  external_.Unregister(this);
  CDialog::DestroyWindow();
}

void CDlgAppRuleIP::DoDataExchange(ui::DataExchange& dx) {
  ui::DdxText(dx, IDC_NAME, m_strName);
  ui::DdxCbString(dx, IDC_ZONE, m_strZone);
  // m_nType is the position within the radio group that starts at IDC_SINGLE, so the template's
  // radio order, the type constants and kRows must agree.
  ui::DdxRadio(dx, IDC_SINGLE, m_nType);
  ui::DdxText(dx, IDC_LABEL, m_strLabel);
  ui::DdxIpAddress(dx, IDC_START, start_);
  ui::DdxIpAddress(dx, IDC_END, end_);
}

bool CDlgAppRuleIP::OnInitDialog() {
  CDialog::OnInitDialog();
  external_.Register(this, kIdFnApplyOk, [this](const ExternalArgs&) {
    CollectAddress();
    EndDialog(ui::kIdOk);
  });
  external_.Register(this, kIdFnApplyCancel, [this](const ExternalArgs&) { EndDialog(ui::kIdCancel); });
  m_browser.Bind(*this, IDC_BROWSER);
  LoadPage(this, &m_browser, "\\AppRuleIPBuilder.html");
  const int ids[] = {IDC_SINGLE, IDC_RANGE, IDC_ZONE_RADIO, IDC_NAME_RADIO, IDC_ANY};
  for (int i = 0; i < 5; ++i) m_radios[i].SubclassDlgItem(ids[i], this);
  m_label.SubclassDlgItem(IDC_LABEL, this);

  m_nType = TypeOf(address);
  m_strName = address.host_name;
  m_strZone = address.zone_name;
  std::vector<CZone> zones;
  ReadZones(&zones);
  if (auto* combo = Item<ui::ComboBox>(IDC_ZONE)) {
    combo->ResetContent();
    for (const CZone& zone : zones) combo->AddString(zone.name);
    if (combo->count() > 0) {
      // A stored zone that is no longer listed falls back to the first entry: with zones A, B and
      // C, a stored B selects 1 and a stored X selects 0. m_strZone takes the selected text so
      // that field and member agree.
      int selected = 0;
      for (int i = 0; i < combo->count(); ++i) {
        if (combo->ItemText(i) == m_strZone) selected = i;
      }
      combo->SetCurSel(selected);
      m_strZone = combo->ItemText(selected);
    }
  }
  // Without zones the type cannot be chosen, as its list would be empty.
  if (auto* zone_radio = GetDlgItem(IDC_ZONE_RADIO)) zone_radio->Enable(!zones.empty());
  start_ = address.start;
  end_ = address.end;
  // The controls must be filled before OnTypeRadio, which begins by reading them back; otherwise
  // their blank contents would overwrite address.
  UpdateData(false);
  OnTypeRadio();
  return TRUE;
}

void CDlgAppRuleIP::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  if (auto* single = GetDlgItem(IDC_SINGLE)) single->SetText("Single");
}

bool CDlgAppRuleIP::OnCommand(int id, int code, ui::Hwnd control) {
  if (code == 0 && ((id >= IDC_SINGLE && id <= IDC_NAME_RADIO) || id == IDC_ANY)) {
    OnTypeRadio();
    return true;
  }
  return CDialog::OnCommand(id, code, control);
}

// Runs once at start and again on each type click. The fields are collected first, under the newly
// chosen type, so that typed values are not lost when UpdateData(false) rewrites the controls.
void CDlgAppRuleIP::OnTypeRadio() {
  CollectAddress();
  UpdateData(true);
  struct Row {
    bool start, end, zone, name;
    std::uint32_t label;  // 0: unchanged
  };
  static constexpr Row kRows[] = {{true, false, false, false, kStrIpAddress},
                                  {true, true, false, false, kStrStartRange},
                                  {false, false, true, false, 0},
                                  {false, false, false, true, 0},
                                  {false, false, false, false, kStrStartRange}};
  // A type outside the table, such as -1 when no radio is set, uses the row of a single address.
  const Row& row = kRows[m_nType >= 0 && m_nType <= kAny ? m_nType : kSingle];
  if (m_nType == kAny) {
    start_ = 0;
    end_ = kAnyEnd;
  }
  const std::pair<int, bool> enables[] = {
      {IDC_START, row.start}, {IDC_END, row.end}, {IDC_ZONE, row.zone}, {IDC_NAME, row.name}};
  for (const auto& [id, enabled] : enables) {
    if (auto* item = GetDlgItem(id)) item->Enable(enabled);
  }
  if (row.label != 0) m_strLabel = platform::res::LoadString(row.label);
  UpdateData(false);
  if (row.label != 0) m_label.SetWindowText(m_strLabel);
}

void CDlgAppRuleIP::CollectAddress() {
  UpdateData(true);
  if (m_nType == kAny) {
    address.kind = kAddrRange;
    address.start = 0;
    address.end = kAnyEnd;
    return;
  }
  // With no valid type selected, address keeps its former value.
  if (m_nType < kSingle || m_nType > kName) return;
  if (m_nType == kName) {
    // A new or renamed host holds no address until the refresher resolves
    // it: the unresolved mark, never the range the address fields held
    // (after "Any" that range would let every address through).
    if (address.kind != kAddrHostName || address.host_name != m_strName) {
      address.kind = kAddrHostName;
      address.host_name = m_strName;
      address.start = kUnresolvedAddress;
      address.end = kUnresolvedAddress;
    }
    address.zone_name = m_strZone;
    return;
  }
  // The radio index is stored directly as the kind, so kSingle, kRange and kZone must equal the
  // matching kAddr values.
  address.kind = static_cast<std::uint8_t>(m_nType);
  address.zone_name = m_strZone;
  address.host_name = m_strName;
  address.start = start_;
  address.end = m_nType == kSingle ? start_ : end_;
}

// Native OK collects just as the page's OK handler does, so both ways out leave the same address.
void CDlgAppRuleIP::OnOK() {
  CollectAddress();
  EndDialog(ui::kIdOk);
}

bool CDlgAppRuleIP::PreTranslateKey(int vk) {
  if (vk != ui::kVkF1) return false;
  ShowPageHelp(kAppRuleHelpTopic);
  return true;
}
