/*
 * Builds the dialog's template, copies an application record into the controls and turns the
 * controls back into the record on OK. Opening fills the members from m_rule and pushes them out
 * with UpdateData(false). From then on a changed field or radio makes the code reread the controls
 * and set the OK button's state, which OnOK consults again. The record's type and the radios share
 * one numbering: m_nKind counts the radios from 0, and the type is that index plus 1. Edit wraps
 * the whole sequence, so the caller's record changes only on OK.
 */
#include "editors/rules/dlg_app_settings.h"

#include "editors/rules/browse_program.h"
#include "core/config/till_time.h"
#include "platform/base/clock.h"
#include "platform/base/crt.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"

namespace {

namespace ui = platform::ui;

ui::DialogTemplate AppSettingsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgAppSettings::IDD;
  t.title = "Application Settings";
  t.cx = 199;
  t.cy = 140;
  t.controls = {
      {ControlKind::kStatic, -1, "Application:", 7, 7, 120, 8, 0},
      {ControlKind::kEdit, CDlgAppSettings::IDC_PATH, "", 7, 18, 131, 13, 0},
      {ControlKind::kButton, CDlgAppSettings::IDC_BROWSE, "Browse...", 142, 17, 50, 14, 0},
      {ControlKind::kStatic, -1, "Rules", 7, 38, 60, 8, 0},
      {ControlKind::kRadioButton, CDlgAppSettings::IDC_TRUSTED, "Trusted", 14, 50, 80, 10, ui::kStyleGroup},
      {ControlKind::kRadioButton, CDlgAppSettings::IDC_RECORD, "Record", 14, 63, 80, 10, 0},
      {ControlKind::kRadioButton, CDlgAppSettings::IDC_TILL_TIME_RADIO, "Till Time:", 14, 76, 80, 10, 0},
      {ControlKind::kRadioButton, CDlgAppSettings::IDC_TIMES_RADIO, "Number Times:", 14, 90, 80, 10, 0},
      {ControlKind::kEdit, CDlgAppSettings::IDC_TILL_TIME, "", 98, 74, 60, 13, 0},
      {ControlKind::kEdit, CDlgAppSettings::IDC_COUNT, "", 98, 88, 50, 13, ui::kStyleNumber},
      {ControlKind::kSpin, CDlgAppSettings::IDC_COUNT_SPIN, "", 148, 88, 10, 13, 0},
      {ControlKind::kButton, ui::kIdOk, "OK", 88, 119, 50, 14, 0},
      {ControlKind::kButton, ui::kIdCancel, "Cancel", 142, 119, 50, 14, 0},
  };
  return t;
}

// Whole minutes since the Unix epoch, rounded down: 90,000 ms gives 1. Till times are reckoned in
// this unit.
std::int64_t NowMinutes() { return platform::UnixTimeMs() / 1000 / 60; }

}  // namespace

CDlgAppSettings::CDlgAppSettings() : CDialog(AppSettingsTemplate()) {
  m_rule.type = kRuleTrusted;
  m_rule.till_time = 0;
  m_rule.num_times = 0;
}

bool CDlgAppSettings::Edit(CAppRule& record, ui::Window* owner) {
  m_rule = record;
  if (DoModal(owner) != ui::kIdOk) return false;
  record = m_rule;
  return true;
}

void CDlgAppSettings::DoDataExchange(ui::DataExchange& dx) {
  ui::DdxText(dx, IDC_PATH, m_strPath);
  ui::DdxText(dx, IDC_COUNT, m_nCount);
  ui::DdxText(dx, IDC_TILL_TIME, m_strTillTime);
  ui::DdxRadio(dx, IDC_TRUSTED, m_nKind);
}

void CDlgAppSettings::ReadControls() {
  if (auto* path = GetDlgItem(IDC_PATH)) m_strPath = path->text();
  if (auto* till = GetDlgItem(IDC_TILL_TIME)) m_strTillTime = till->text();
  if (auto* count = GetDlgItem(IDC_COUNT)) {
    const std::string& text = count->text();
    const bool digits = !text.empty() && text.size() <= 9 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    // Nine digits at most stay below 1,000,000,000, so the number fits an int before the cast.
    // "250" gives 250, while an empty box or "12a" gives 0, which Validate refuses for a number of
    // times.
    m_nCount = digits ? static_cast<unsigned>(platform::Atoi(text)) : 0;
  }
  // Stays -1 when no radio is checked. The array below must keep the order of the record types,
  // since the index found here becomes the type in OnOK.
  m_nKind = -1;
  const int radios[] = {IDC_TRUSTED, IDC_RECORD, IDC_TILL_TIME_RADIO, IDC_TIMES_RADIO};
  for (int i = 0; i < 4; ++i) {
    if (auto* radio = Item<ui::Button>(radios[i]); radio != nullptr && radio->check() == 1) m_nKind = i;
  }
}

bool CDlgAppSettings::OnInitDialog() {
  CDialog::OnInitDialog();
  m_strPath = m_rule.filename;
  m_nCount = static_cast<unsigned>(m_rule.num_times);
  // Type 3, for example, gives index 2, the "Till Time:" radio.
  m_nKind = m_rule.type - 1;
  m_rule.parent_filename = "-";
  m_strTillTime = RemainingTimeText(m_rule.till_time, NowMinutes());
  UpdateData(false);
  // Validate returns at once while this is 0, so a change notice raised during the filling above
  // cannot judge half-filled fields. It must be set before OnKindRadio, whose closing Validate
  // gives OK its first state.
  m_bReady = 1;
  OnKindRadio();
  if (auto* spin = Item<ui::Spin>(IDC_COUNT_SPIN)) spin->SetRange(1, static_cast<int>(kMaxCount));
  return TRUE;
}

// Enables just the boxes that belong to the chosen kind: the count and its spin for index 3, the
// time box for index 2. It rereads the radios first, as nothing else has brought m_nKind up to
// date after a click.
void CDlgAppSettings::OnKindRadio() {
  ReadControls();
  const bool till = m_nKind == 2;
  const bool times = m_nKind == 3;
  if (auto* count = GetDlgItem(IDC_COUNT)) count->Enable(times);
  if (auto* spin = GetDlgItem(IDC_COUNT_SPIN)) spin->Enable(times);
  if (auto* till_time = GetDlgItem(IDC_TILL_TIME)) till_time->Enable(till);
  Validate();
}

void CDlgAppSettings::Validate() {
  if (!m_bReady) return;
  ReadControls();
  bool ok = false;
  if (m_strPath.empty()) {
    ok = false;
  } else if (m_nKind == 0 || m_nKind == 1) {
    ok = true;
  } else if (m_nKind == 3) {
    ok = m_nCount >= 1 && m_nCount <= kMaxCount;
  } else {
    ok = IsValidTillTimeText(m_strTillTime);
  }
  if (auto* button = GetDlgItem(ui::kIdOk)) button->Enable(ok);
}

void CDlgAppSettings::OnBrowse() {
  ReadControls();
  const std::string path = BrowseProgram(hwnd(), m_strPath);
  // An empty path leaves the record and the box as they were.
  if (path.empty()) return;
  m_rule.filename = path;
  m_strPath = path;
  // Takes no path argument, so the record's filename has to be set before this call.
  m_rule.QueryHashes();
  if (auto* edit = GetDlgItem(IDC_PATH)) edit->SetText(m_strPath);
  Validate();
}

bool CDlgAppSettings::OnCommand(int id, int code, ui::Hwnd control) {
  switch (id) {
    case IDC_BROWSE:
      if (code == ui::kBnClicked) OnBrowse();
      return true;
    case IDC_TRUSTED:
    case IDC_RECORD:
    case IDC_TILL_TIME_RADIO:
    case IDC_TIMES_RADIO:
      if (code == ui::kBnClicked) OnKindRadio();
      return true;
    case IDC_PATH:
    case IDC_TILL_TIME:
    case IDC_COUNT:
      if (code == ui::kEnChange) Validate();
      return true;
    default:
      return CDialog::OnCommand(id, code, control);
  }
}

void CDlgAppSettings::OnOK() {
  ReadControls();
  // Enter reaches here whatever the OK button's state: the same check.
  if (auto* button = GetDlgItem(ui::kIdOk); button != nullptr && !button->enabled()) return;
  m_rule.filename = m_strPath;
  m_rule.type = static_cast<std::uint8_t>(m_nKind + 1);
  m_rule.num_times = static_cast<std::int32_t>(m_nCount);
  m_rule.parent_filename = "-";
  // The box holds a span from now, so it is reckoned from the clock at OK, not from the time the
  // dialog opened.
  m_rule.till_time = TillTimeFromText(m_strTillTime, NowMinutes());
  EndDialog(ui::kIdOk);
}
