/*
 * Runs a settings page with two lists, permitted addresses and named zones, and stores both on
 * apply. OnInitDialog loads m_addresses and m_zones, and the Fill methods sort these vectors and
 * rebuild the views from them, so that a view's row number is also the index into its vector;
 * editing and deleting depend on this. The handlers change the vectors, mark the page modified and
 * refresh the buttons. WriteChanges stores zones before addresses, has the stored rules rewritten
 * when zones changed, and then loads both lists back.
 */
#include "editors/settings/prop_addr.h"

#include <algorithm>
#include <utility>

#include "core/config/addr_list.h"
#include "core/config/app_rules_store.h"
#include "core/config/config_keys.h"
#include "core/config/net_rules_store.h"
#include "core/util/ipv4_text.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "editors/rules/dlg_app_rule_ip.h"
#include "editors/settings/prop_apps.h"
#include "editors/settings/settings_lists.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"

namespace {

namespace ui = platform::ui;
using platform::res::LoadString;

ui::DialogTemplate AddrTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CPropAddr::IDD;
  t.title = "IP Addresses";
  t.cx = 348;
  t.cy = 192;
  t.controls = {
      {ControlKind::kRadioButton, CPropAddr::IDC_PERMIT_ALL, "Permit &All", 7, 7, 70, 10, ui::kStyleGroup},
      {ControlKind::kRadioButton, CPropAddr::IDC_PERMIT_ONLY, "Permit &Only", 80, 7, 70, 10, 0},
      {ControlKind::kListView, CPropAddr::IDC_ADDR_LIST, "", 7, 21, 268, 70, 0},
      {ControlKind::kButton, CPropAddr::IDC_EDIT_IP, "&Edit IP...", 281, 21, 60, 14, 0},
      {ControlKind::kButton, CPropAddr::IDC_ADD_IP, "&Add IP...", 281, 39, 60, 14, 0},
      {ControlKind::kButton, CPropAddr::IDC_DELETE_IP, "Delete IP", 281, 57, 60, 14, 0},
      {ControlKind::kStatic, -1, "Zones:", 7, 98, 60, 8, 0},
      {ControlKind::kListView, CPropAddr::IDC_ZONE_LIST, "", 7, 109, 268, 76, 0},
      {ControlKind::kButton, CPropAddr::IDC_EDIT_ZONE, "Edit &Zone...", 281, 109, 60, 14, 0},
      {ControlKind::kButton, CPropAddr::IDC_ADD_ZONE, "Add Z&one...", 281, 127, 60, 14, 0},
      {ControlKind::kButton, CPropAddr::IDC_DELETE_ZONE, "Delete Zone", 281, 145, 60, 14, 0},
  };
  return t;
}

}  // namespace

// apps may be null and zone_editor may be empty. Without an editor, adding and editing a zone do
// nothing.
CPropAddr::CPropAddr(CPropApps* apps, CExternalDispatch& external, const ConfigNotify& notify,
                     ZoneEditor zone_editor)
    : CSettingsPage(AddrTemplate(), notify),
      apps_(apps),
      external_(external),
      zone_editor_(std::move(zone_editor)) {}

// The index counts from the first radio: 0 is "Permit All" and 1 is "Permit Only", the value
// UpdateAddressButtons tests for.
void CPropAddr::DoDataExchange(ui::DataExchange& dx) { ui::DdxRadio(dx, IDC_PERMIT_ALL, m_nPermit); }

bool CPropAddr::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  m_addrList.SubclassDlgItem(IDC_ADDR_LIST, this);
  SetColumns(m_addrList, {LoadString(57724), LoadString(57666), LoadString(57667)});
  platform::RegKey key;
  // When the key cannot be opened, m_nPermit keeps its initial value, which is also the default
  // handed to the read.
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAddrsKey, platform::kKeyRead, &key) ==
      platform::kSuccess)
    m_nPermit = static_cast<int>(ReadRegDword(key, "Limit", static_cast<std::uint32_t>(m_nPermit)));
  // The count found at loading is kept because SaveAddrList takes it along with the new list; the
  // zones' count serves WriteZones in the same way.
  LoadAddrList(&m_addresses, &m_nAddrCountRead);
  FillAddresses();
  m_zoneList.SubclassDlgItem(IDC_ZONE_LIST, this);
  SetColumns(m_zoneList, {LoadString(57729), LoadString(57666), LoadString(57667)});
  ReadZones(&m_zones);
  m_nZoneCountRead = static_cast<int>(m_zones.size());
  FillZones();
  UpdateData(false);
  // Once shown, the page writes its part on OK, changed or not.
  MarkModified();
  UpdateAddressButtons();
  UpdateZoneButtons();
  return true;
}

void CPropAddr::FillAddresses() {
  if (m_addresses.size() >= 2) {
    // Sorts the vector itself and not just the display, so indices taken before this call no
    // longer hold after it. Entries that compare equal keep their order.
    std::stable_sort(m_addresses.begin(), m_addresses.end(),
                     [](const CAddrSpec& a, const CAddrSpec& b) { return CompareAddrSpecs(a, b) < 0; });
  }
  ui::ListView* view = m_addrList.list();
  if (view == nullptr) return;
  view->SetRedraw(false);
  view->DeleteAllItems();
  for (std::size_t i = 0; i < m_addresses.size(); ++i) {
    const CAddrSpec& address = m_addresses[i];
    std::string type;
    // A single address needs no more than this. A range adds its end, while a zone or host name
    // puts its name in place of the number.
    std::string first = FormatIpAddress(address.start);
    std::string last;
    switch (address.kind) {
      case kAddrSingle: type = LoadString(57725); break;
      case kAddrRange:
        type = LoadString(57726);
        last = FormatIpAddress(address.end);
        break;
      case kAddrZone:
        type = LoadString(57727);
        first = address.zone_name;
        break;
      case kAddrHostName:
        type = LoadString(57728);
        first = address.host_name;
        break;
      // A kind without a case still gets a row, with an empty type, so rows and indices stay in
      // step.
      default: break;
    }
    const int row = view->InsertItem(static_cast<int>(i), type);
    view->SetItemText(row, 1, first);
    view->SetItemText(row, 2, last);
  }
  view->SetRedraw(true);
}

void CPropAddr::FillZones() {
  std::stable_sort(m_zones.begin(), m_zones.end(),
                   [](const CZone& a, const CZone& b) { return CompareZones(a, b) < 0; });
  ui::ListView* view = m_zoneList.list();
  if (view == nullptr) return;
  view->SetRedraw(false);
  // Deleting the rows drops the selection too, which is why callers refresh the buttons after
  // filling.
  view->DeleteAllItems();
  for (std::size_t i = 0; i < m_zones.size(); ++i) {
    const int row = view->InsertItem(static_cast<int>(i), m_zones[i].name);
    view->SetItemText(row, 1, FormatIpAddress(m_zones[i].start));
    view->SetItemText(row, 2, FormatIpAddress(m_zones[i].end));
  }
  view->SetRedraw(true);
}

// With "Permit All" the address list and its buttons are all disabled. Otherwise deleting needs at
// least one selected row and editing exactly one. The zone buttons below follow the same counts
// but do not depend on the permit mode.
void CPropAddr::UpdateAddressButtons() {
  const bool only = m_nPermit == 1;
  const std::size_t selected = SelectedRows(m_addrList).size();
  if (auto* list = GetDlgItem(IDC_ADDR_LIST)) list->Enable(only);
  if (auto* add = GetDlgItem(IDC_ADD_IP)) add->Enable(only);
  if (auto* remove = GetDlgItem(IDC_DELETE_IP)) remove->Enable(only && selected >= 1);
  if (auto* edit = GetDlgItem(IDC_EDIT_IP)) edit->Enable(only && selected == 1);
}

void CPropAddr::UpdateZoneButtons() {
  const std::size_t selected = SelectedRows(m_zoneList).size();
  if (auto* remove = GetDlgItem(IDC_DELETE_ZONE)) remove->Enable(selected >= 1);
  if (auto* edit = GetDlgItem(IDC_EDIT_ZONE)) edit->Enable(selected == 1);
}

void CPropAddr::OnPermitMode() {
  MarkModified();
  // Brings the clicked radio into m_nPermit, which UpdateAddressButtons reads; in the other order
  // the buttons would follow the previous mode.
  UpdateData(true);
  UpdateAddressButtons();
}

// The builder dialog works on its own copy, so a cancelled edit leaves the caller's address
// unchanged and returns false.
bool CPropAddr::EditAddress(CAddrSpec& address) {
  CDlgAppRuleIP builder(external_);
  builder.address = address;
  if (builder.DoModal(this) != ui::kIdOk) return false;
  address = builder.address;
  return true;
}

void CPropAddr::OnAddIp() {
  CAddrSpec address;
  address.SetRange(0, 0);  // opens as "IP Range"
  if (!EditAddress(address)) return;
  MarkModified();
  m_addresses.push_back(address);
  FillAddresses();
  UpdateAddressButtons();
}

void CPropAddr::OnEditIp() {
  const std::vector<int> rows = SelectedRows(m_addrList);
  // A double click arrives here through OnNotify without regard to the Edit button's state, so the
  // selection may be empty. With several rows selected, the first is edited.
  if (rows.empty() || static_cast<std::size_t>(rows.front()) >= m_addresses.size()) return;
  CAddrSpec address = m_addresses[static_cast<std::size_t>(rows.front())];
  if (!EditAddress(address)) return;
  MarkModified();
  // The row number taken before the dialog still holds here, but not after FillAddresses has
  // sorted again.
  m_addresses[static_cast<std::size_t>(rows.front())] = address;
  FillAddresses();
  UpdateAddressButtons();
}

void CPropAddr::OnDeleteIp() {
  const std::vector<int> rows = SelectedRows(m_addrList);
  EraseRows(m_addresses, rows);
  // The rows go from the last to the first, so that a deletion does not shift those still to come:
  // of rows 1 and 3, removing 3 first leaves 1 in place. Erasing keeps the sort order, so the view
  // needs no refilling.
  if (ui::ListView* view = m_addrList.list())
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) view->DeleteItem(*it);
  MarkModified();
  UpdateAddressButtons();
}

void CPropAddr::ZonesChanged() {
  // Kept apart from the modified mark, which is set as soon as the page is shown. This flag alone
  // makes WriteChanges rewrite the stored rules.
  zones_changed_ = true;
  MarkModified();
  FillZones();
  UpdateZoneButtons();
}

void CPropAddr::OnAddZone() {
  if (!zone_editor_) return;
  CZone zone;
  if (!zone_editor_(zone, this)) return;
  m_zones.push_back(zone);
  if (apps_ != nullptr && apps_->exists()) apps_->MarkModified();
  ZonesChanged();
}

void CPropAddr::OnEditZone() {
  const std::vector<int> rows = SelectedRows(m_zoneList);
  if (!zone_editor_ || rows.empty() || static_cast<std::size_t>(rows.front()) >= m_zones.size()) return;
  CZone zone = m_zones[static_cast<std::size_t>(rows.front())];
  if (!zone_editor_(zone, this)) return;
  m_zones[static_cast<std::size_t>(rows.front())] = zone;
  ZonesChanged();
}

void CPropAddr::OnDeleteZone() {
  const std::vector<int> rows = SelectedRows(m_zoneList);
  // Leaving here on an empty selection keeps zones_changed_ clear, which spares the next apply a
  // needless rewriting of the rules.
  if (rows.empty()) return;
  EraseRows(m_zones, rows);
  ZonesChanged();
}

bool CPropAddr::OnCommand(int id, int code, ui::Hwnd control) {
  // Just button clicks are handled here; other notifications go to the base page even when they
  // come from these controls.
  if (code != ui::kBnClicked) return CSettingsPage::OnCommand(id, code, control);
  switch (id) {
    case IDC_PERMIT_ALL:
    case IDC_PERMIT_ONLY: OnPermitMode(); return true;
    case IDC_ADD_IP: OnAddIp(); return true;
    case IDC_EDIT_IP: OnEditIp(); return true;
    case IDC_DELETE_IP: OnDeleteIp(); return true;
    case IDC_ADD_ZONE: OnAddZone(); return true;
    case IDC_EDIT_ZONE: OnEditZone(); return true;
    case IDC_DELETE_ZONE: OnDeleteZone(); return true;
    default: return CSettingsPage::OnCommand(id, code, control);
  }
}

ui::LResult CPropAddr::OnNotify(const ui::NotifyHeader& header) {
  if (header.id == IDC_ADDR_LIST) {
    // Selection can change without a click, for example from the keyboard, so the item-changed
    // notice refreshes the buttons as well.
    if (header.code == ui::kNmClick || header.code == ui::kLvnItemChanged) UpdateAddressButtons();
    if (header.code == ui::kNmDblClk) OnEditIp();
  } else if (header.id == IDC_ZONE_LIST) {
    if (header.code == ui::kNmClick || header.code == ui::kLvnItemChanged) UpdateZoneButtons();
    if (header.code == ui::kNmDblClk) OnEditZone();
  }
  return CSettingsPage::OnNotify(header);
}

bool CPropAddr::WriteChanges() {
  {
    // The block ends the lives of the key and the security attributes before the lists are stored.
    // If the key cannot be created, the permit mode is not written and the rest still runs.
    AllUsersSecurity security;
    platform::RegKey key;
    if (platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAddrsKey, platform::kKeyWrite,
                                 security.attributes(), &key, nullptr) == platform::kSuccess)
      WriteRegDword(key, "Limit", static_cast<std::uint32_t>(m_nPermit));
  }
  // Zones first: the address list's zone entries take their ranges from
  // the zones as stored.
  WriteZones(m_zones, m_nZoneCountRead);
  SaveAddrList(m_addresses, m_nAddrCountRead);
  if (zones_changed_) {
    // The rule writers take every zone's range afresh; rewriting the
    // stored rules once leaves none with an edited or deleted zone's range.
    // The page announces the whole apply below, once.
    const auto as_stored = [](auto&) { return true; };
    // The callback alters no rule; the rewriting itself is the purpose. It has to follow
    // WriteZones, because the ranges come from the zones as stored.
    ModifyAppRules(as_stored);
    ModifyNetRules(as_stored);
    if (notify().net_config_changed) notify().net_config_changed();
    // A later apply without further zone edits then skips the rewriting.
    zones_changed_ = false;
  }
  NotifySettings(1);
  WakeAppAddressRefresh();
  // Go on from what was stored (the zone store drops unnamed and doubled
  // names, and both counts change).
  ReadZones(&m_zones);
  m_nZoneCountRead = static_cast<int>(m_zones.size());
  FillZones();
  LoadAddrList(&m_addresses, &m_nAddrCountRead);
  FillAddresses();
  UpdateAddressButtons();
  UpdateZoneButtons();
  return true;
}
