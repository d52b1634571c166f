/*
 * Edits a working copy of the port switch and port ranges, which reaches the store in
 * WriteChanges. FillList keeps m_ranges sorted and in step with the rows, so the handlers use a
 * row number as an index. The switch decides which controls are usable: UpdateButtons reads
 * m_nPermit, so the radio buttons must be copied into it first, and it must run again after a
 * change of mode, selection or list.
 */
#include "editors/settings/prop_port.h"

#include <algorithm>
#include <string>

#include "editors/settings/dlg_port_range.h"
#include "editors/settings/settings_lists.h"
#include "platform/res/resource_bundle.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"

namespace {

namespace ui = platform::ui;

// The first radio button alone carries kStyleGroup; it opens the group in which DdxRadio counts
// its index.
ui::DialogTemplate PortTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CPropPort::IDD;
  t.title = "Ports";
  t.cx = 208;
  t.cy = 192;
  t.controls = {
      {ControlKind::kRadioButton, CPropPort::IDC_PERMIT_ALL, "Permit &all", 7, 7, 70, 10, ui::kStyleGroup},
      {ControlKind::kRadioButton, CPropPort::IDC_PERMIT_ONLY, "Permit &Only", 80, 7, 70, 10, 0},
      {ControlKind::kListView, CPropPort::IDC_LIST, "", 7, 22, 194, 144, 0},
      {ControlKind::kButton, CPropPort::IDC_EDIT, "&Edit Port...", 7, 171, 60, 14, 0},
      {ControlKind::kButton, CPropPort::IDC_ADD, "&Add Port...", 74, 171, 60, 14, 0},
      {ControlKind::kButton, CPropPort::IDC_DELETE, "Delete Port", 141, 171, 60, 14, 0},
  };
  return t;
}

}  // namespace

CPropPort::CPropPort(const ConfigNotify& notify) : CSettingsPage(PortTemplate(), notify) {}

// The index counts from IDC_PERMIT_ALL: 0 is "Permit all" and 1 is "Permit Only". The stored limit
// uses the same numbers, so reordering the buttons would change what is stored.
void CPropPort::DoDataExchange(ui::DataExchange& dx) { ui::DdxRadio(dx, IDC_PERMIT_ALL, m_nPermit); }

bool CPropPort::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  m_list.SubclassDlgItem(IDC_LIST, this);
  SetColumns(m_list, {platform::res::LoadString(57668), platform::res::LoadString(57669)});
  CPortList stored;
  // If the read fails, the page starts with "Permit all" and no ranges.
  if (ReadPortList(&stored)) {
    m_nPermit = static_cast<int>(stored.limit);
    m_ranges = std::move(stored.ranges);
  }
  FillList();
  m_nCountRead = stored.key_count;
  UpdateData(false);
  // Once shown, the page writes its part on OK, changed or not.
  MarkModified();
  UpdateButtons();
  return true;
}

// Leaves the buttons alone, so callers run UpdateButtons themselves once the rows are new.
void CPropPort::FillList() {
  std::sort(m_ranges.begin(), m_ranges.end(),
            [](const CPortPair& a, const CPortPair& b) { return ComparePortPairs(a, b) < 0; });
  ui::ListView* view = m_list.list();
  if (view == nullptr) return;
  view->DeleteAllItems();
  for (std::size_t i = 0; i < m_ranges.size(); ++i) {
    const int row = view->InsertItem(static_cast<int>(i), std::to_string(m_ranges[i].first));
    view->SetItemText(row, 1, std::to_string(m_ranges[i].last));
  }
}

void CPropPort::UpdateButtons() {
  // In "Permit all" mode the list and its buttons are disabled, but the ranges stay in m_ranges
  // and come back into use when the mode is switched again.
  const bool only = m_nPermit == 1;
  const std::size_t selected = SelectedRows(m_list).size();
  if (auto* list = GetDlgItem(IDC_LIST)) list->Enable(only);
  if (auto* add = GetDlgItem(IDC_ADD)) add->Enable(only);
  if (auto* remove = GetDlgItem(IDC_DELETE)) remove->Enable(only && selected >= 1);
  if (auto* edit = GetDlgItem(IDC_EDIT)) edit->Enable(only && selected == 1);
}

void CPropPort::OnPermitMode() {
  MarkModified();
  // Copies the clicked radio button into m_nPermit; without this step UpdateButtons would still
  // see the old mode.
  UpdateData(true);
  UpdateButtons();
}

bool CPropPort::EditRange(CPortPair& range) {
  CDlgPortRange dialog;
  dialog.m_nStart = range.first;
  dialog.m_nEnd = range.last;
  if (dialog.DoModal(this) != ui::kIdOk) return false;
  // The casts keep the low 16 bits, so 65536 would turn into 0: both numbers must be at most 65535
  // by now.
  range = {static_cast<std::uint16_t>(dialog.m_nStart), static_cast<std::uint16_t>(dialog.m_nEnd)};
  return true;
}

void CPropPort::OnAddPort() {
  CPortPair range;
  if (!EditRange(range)) return;
  MarkModified();
  // The range is added as it is, without merging: 80-90 and 85-95 stay two entries.
  m_ranges.push_back(range);
  FillList();
  UpdateButtons();
}

void CPropPort::OnEditPort() {
  const std::vector<int> rows = SelectedRows(m_list);
  // Guards a double click that leaves no row selected, as it does not go through the Edit button.
  if (rows.empty() || static_cast<std::size_t>(rows.front()) >= m_ranges.size()) return;
  CPortPair range = m_ranges[static_cast<std::size_t>(rows.front())];
  if (!EditRange(range)) return;
  MarkModified();
  m_ranges[static_cast<std::size_t>(rows.front())] = range;
  FillList();
  UpdateButtons();
}

void CPropPort::OnDeletePort() {
  const std::vector<int> rows = SelectedRows(m_list);
  EraseRows(m_ranges, rows);
  // Deleting from the last row upwards keeps the remaining row numbers valid; this relies on
  // SelectedRows giving them in ascending order.
  if (ui::ListView* view = m_list.list())
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) view->DeleteItem(*it);
  MarkModified();
  UpdateButtons();
}

bool CPropPort::OnCommand(int id, int code, ui::Hwnd control) {
  if (code != ui::kBnClicked) return CSettingsPage::OnCommand(id, code, control);
  switch (id) {
    case IDC_PERMIT_ALL:
    case IDC_PERMIT_ONLY: OnPermitMode(); return true;
    case IDC_ADD: OnAddPort(); return true;
    case IDC_EDIT: OnEditPort(); return true;
    case IDC_DELETE: OnDeletePort(); return true;
    default: return CSettingsPage::OnCommand(id, code, control);
  }
}

ui::LResult CPropPort::OnNotify(const ui::NotifyHeader& header) {
  if (header.id == IDC_LIST) {
    // Both codes are needed to follow the selection, which can also change from the keyboard,
    // without a click.
    if (header.code == ui::kNmClick || header.code == ui::kLvnItemChanged) UpdateButtons();
    if (header.code == ui::kNmDblClk) OnEditPort();
  }
  return CSettingsPage::OnNotify(header);
}

// The ranges are passed on in either mode, so choosing "Permit all" does not by itself discard
// them here.
bool CPropPort::WriteChanges() {
  // A key that cannot be written is not written (nothing is reported).
  WritePortList(static_cast<std::uint32_t>(m_nPermit), m_ranges, m_nCountRead);
  NotifySettings(1);
  return true;
}
