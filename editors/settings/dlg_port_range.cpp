/*
 * Runs a small dialog for a first and a last port, typed into number boxes or set with spins.
 * While the user types, OnRangeChange reads both boxes through BoxNumber and enables OK only for
 * an ordered pair within the port range. m_nStart and m_nEnd are tied to the boxes by
 * DoDataExchange, which OnAny uses to push the full range out. OnOK leaves the closing to the base
 * class once the button's state allows it.
 */
#include "editors/settings/dlg_port_range.h"

#include <charconv>
#include <optional>
#include <string>

#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"

namespace {

namespace ui = platform::ui;

ui::DialogTemplate PortRangeTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgPortRange::IDD;
  t.title = "Define Port";
  t.cx = 153;
  t.cy = 75;
  t.controls = {
      {ControlKind::kStatic, -1, "Start Range:", 7, 9, 45, 8, 0},
      {ControlKind::kEdit, CDlgPortRange::IDC_START, "", 55, 7, 45, 13, ui::kStyleNumber},
      {ControlKind::kSpin, CDlgPortRange::IDC_START_SPIN, "", 100, 7, 10, 13, 0},
      {ControlKind::kStatic, -1, "End Range:", 7, 29, 45, 8, 0},
      {ControlKind::kEdit, CDlgPortRange::IDC_END, "", 55, 27, 45, 13, ui::kStyleNumber},
      {ControlKind::kSpin, CDlgPortRange::IDC_END_SPIN, "", 100, 27, 10, 13, 0},
      {ControlKind::kButton, CDlgPortRange::IDC_ANY, "&Any", 114, 17, 32, 14, 0},
      {ControlKind::kButton, ui::kIdOk, "OK", 22, 54, 50, 14, 0},
      {ControlKind::kButton, ui::kIdCancel, "Cancel", 80, 54, 50, 14, 0},
  };
  return t;
}

// A box's number; none for text that is not one (an empty box, or more
// digits than any port has).
std::optional<unsigned> BoxNumber(const ui::Control* box) {
  if (box == nullptr) return std::nullopt;
  const std::string& text = box->text();
  // Nine digits at most, 999,999,999, fit an unsigned, so a long run of digits is turned away
  // before parsing.
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so the end must also be the
  // text's end: "80" passes and "80a" does not.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

CDlgPortRange::CDlgPortRange() : CDialog(PortRangeTemplate()) {}

void CDlgPortRange::DoDataExchange(ui::DataExchange& dx) {
  ui::DdxText(dx, IDC_END, m_nEnd);
  ui::DdxText(dx, IDC_START, m_nStart);
}

bool CDlgPortRange::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int id : {IDC_START_SPIN, IDC_END_SPIN})
    if (auto* spin = Item<ui::Spin>(id)) spin->SetRange(0, static_cast<int>(kMaxPort));
  // Edits noticed before this point are ignored. The call below then gives OK its first state from
  // the values the boxes opened with.
  m_bReady = 1;
  OnRangeChange();
  return true;
}

void CDlgPortRange::OnRangeChange() {
  if (!m_bReady) return;
  // Read leniently: a box being typed in is not refused with a message at
  // every key; it only keeps OK disabled.
  const std::optional<unsigned> start = BoxNumber(GetDlgItem(IDC_START));
  const std::optional<unsigned> end = BoxNumber(GetDlgItem(IDC_END));
  // Both optionals are tested before they are dereferenced. 80 and 80 is a valid range of one
  // port; 90 and 80 disables OK.
  const bool ok = start && end && *start <= kMaxPort && *end <= kMaxPort && *end >= *start;
  if (auto* button = GetDlgItem(ui::kIdOk)) button->Enable(ok);
}

void CDlgPortRange::OnAny() {
  m_nStart = 0;
  m_nEnd = kMaxPort;
  // The boxes must hold the new numbers before OnRangeChange, which reads the boxes and not the
  // members.
  UpdateData(false);
  OnRangeChange();
}

void CDlgPortRange::OnOK() {
  // Enter reaches here whatever the OK button's state: the same check.
  if (auto* button = GetDlgItem(ui::kIdOk); button != nullptr && !button->enabled()) return;
  CDialog::OnOK();
}

bool CDlgPortRange::OnCommand(int id, int code, ui::Hwnd control) {
  switch (id) {
    case IDC_START:
    case IDC_END:
      if (code == ui::kEnChange) OnRangeChange();
      return true;
    case IDC_ANY:
      if (code == ui::kBnClicked) OnAny();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}
