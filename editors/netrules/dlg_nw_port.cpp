/*
 * Lets the user pick one side's ports as a single port, a range, a set or any port, and keeps the
 * choice in ports_. The page reports the kind and the set edits through window.external, while the
 * numbers are typed into native combos lying over it, so each change of kind also shows, hides or
 * enables combos. The kind is written to ports_ at once; the numbers of a single port or a range
 * are read from the combos only at OK. ports_ holds the set twice, as the numbers in port_set and
 * as text, and BuildSet must follow every change to the numbers.
 */
#include "editors/netrules/dlg_nw_port.h"

#include <algorithm>

#include "console/framework/product.h"
#include "console/pagehost/external_dispatch.h"
#include "core/util/service_ports.h"
#include "editors/netrules/net_rule_help.h"
#include "platform/base/crt.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_box.h"

namespace {

namespace ui = platform::ui;

// These numbers tie the page's window.external calls to the handlers registered in OnInitDialog.
// They differ from those of the rule dialog, which stays registered while this one is open over
// it.
constexpr int kIdSetTypePortValue = 23;  // window.external fnCfgSetTypePortValue
constexpr int kIdSetPortType = 50;       // fnCfgSetPortType
constexpr int kIdOk = 51;                // fnCfgUpdatethePorttoNW
constexpr int kIdCancel = 52;            // fnCfgPortCancel

constexpr char kBadPort[] = "Please enter a valid port number. The range is: 0 - 65535";
constexpr char kTooManyPorts[] = "Maximum 16 ports can be defined for this option.";
constexpr char kAlreadyDefined[] = "Value already defined";

ui::DialogTemplate PortTemplate() {
  ui::DialogTemplate t;
  t.id = CDlgNWPort::IDD;
  t.title = "Define Port";
  // The web view below repeats this size so that the page fills the dialog; change both together.
  t.cx = 141;
  t.cy = 122;
  // The combos lie over the page's rows: "Start Port :" and "End Port :"
  // (first and last), or the set row's entry beside its Add button.
  t.controls = {{ui::ControlKind::kWebView, CDlgNWPort::IDC_BROWSER, "", 0, 0, 141, 122, 0},
                {ui::ControlKind::kComboBox, CDlgNWPort::IDC_FIRST, "", 48, 55, 86, 14, ui::kStyleDropDown},
                {ui::ControlKind::kComboBox, CDlgNWPort::IDC_LAST, "", 48, 72, 86, 14, ui::kStyleDropDown},
                {ui::ControlKind::kComboBox, CDlgNWPort::IDC_SET_ENTRY, "", 8, 55, 92, 14,
                 ui::kStyleDropDown | ui::kStyleHidden}};
  return t;
}

std::string ServiceText(std::int32_t port) {
  std::string text;
  ServiceTextForPort(port, &text);
  return text;
}

std::string ComboText(const ui::ComboBox* combo) { return combo != nullptr ? combo->text() : std::string(); }

// Shown and enabled are separate: the set entry is hidden but left enabled, so ShowRangeRow alone
// can bring it back ready for typing.
void SetState(ui::Control* control, bool shown, bool enabled) {
  if (control == nullptr) return;
  control->Show(shown);
  control->Enable(enabled);
}

}  // namespace

CDlgNWPort::CDlgNWPort() : CDialog(PortTemplate()) {}

CDlgNWPort::~CDlgNWPort() {
  // The registered handlers capture this, so they must be gone before the object is.
  if (auto* external = TheExternalDispatch()) external->Unregister(this);
}

bool CDlgNWPort::OnInitDialog() {
  CDialog::OnInitDialog();
  // The rule editor shows the same instance again and again. With the old script still bound,
  // OnDocumentComplete would take the new page for a reload and skip InitPage.
  m_script = PageScript{};
  if (auto* external = TheExternalDispatch()) {
    // Registered before the page loads, so that its first call already finds a handler. at(0)
    // throws if a call brings no string.
    external->Register(this, kIdSetPortType,
                       [this](const ExternalArgs& args) { fnCfgSetPortType(args.strings.at(0)); });
    external->Register(this, kIdSetTypePortValue,
                       [this](const ExternalArgs& args) { fnCfgSetTypePortValue(args.strings.at(0)); });
    external->Register(this, kIdOk, [this](const ExternalArgs&) { fnCfgUpdatethePorttoNW(); });
    external->Register(this, kIdCancel, [this](const ExternalArgs&) { fnCfgPortCancel(); });
  }
  m_browser.Bind(*this, IDC_BROWSER);
  LoadPage(this, &m_browser, "\\NwRulePortBuilder.html");
  // ResetContent comes first because this runs at each showing; the three lists offer the same
  // service entries.
  for (ui::ComboBox* combo : {first_combo(), last_combo(), set_entry_combo()}) {
    if (combo == nullptr) continue;
    combo->ResetContent();
    for (std::size_t i = 0; i < kServicePortCount; ++i) combo->AddString(ServiceEntryText(i));
  }
  if (auto* first = first_combo()) first->SetText(ServiceText(ports_.start));
  if (auto* last = last_combo()) {
    last->SetText(ServiceText(ports_.end));
    last->Enable(false);
  }
  return TRUE;
}

void CDlgNWPort::OnDocumentComplete(int /*browser_id*/, const std::string& /*url*/) {
  // The page is bound at its first DocumentComplete; a later one is the
  // page loaded anew after its web process ended, an empty document that
  // gets the dialog's current values again.
  // The kind chosen so far and the ports set stay.
  if (m_script) {
    CallPageFunction(m_script, {PageTypeCode(), ports_.GetSetText()}, m_setInitId);
    return;
  }
  // m_script is set only after both page functions are found. If one is missing the dialog stays
  // unbound, and the next DocumentComplete tries again from the start.
  PageScript script;
  if (!GetPageScript(&script, m_browser)) return;
  if (!GetPageFunctionId(script, "RLX_FnSetInitValues", &m_setInitId)) return;
  if (!GetPageFunctionId(script, "RLX_FnSetStringValues", &m_setStringId)) return;
  m_script = script;
  InitPage();
}

void CDlgNWPort::ShowRangeRow(bool range_row) {
  if (auto* first = first_combo()) first->Show(range_row);
  if (auto* last = last_combo()) last->Show(range_row);
  if (auto* entry = set_entry_combo()) entry->Show(!range_row);
}

// The inverse of fnCfgSetPortType's codes; a type outside the four kinds gives an empty code.
std::string CDlgNWPort::PageTypeCode() const {
  switch (ports_.type) {
    case kNetPortSingle:
      return "0";
    case kNetPortRange:
      return "1";
    case kNetPortSet:
      return "2";
    case kNetPortAny:
      return "3";
    default:
      return "";
  }
}

void CDlgNWPort::InitPage() {
  switch (ports_.type) {
    case kNetPortSingle:
      ShowRangeRow(true);
      if (auto* last = last_combo()) last->Enable(false);
      break;
    case kNetPortRange:
      ShowRangeRow(true);
      break;
    case kNetPortSet:
      ShowRangeRow(false);
      break;
    case kNetPortAny:
      // The row needs no ShowRangeRow here: the template starts with the first and last combos
      // visible and the set entry hidden.
      if (auto* first = first_combo()) first->Enable(false);
      if (auto* last = last_combo()) last->Enable(false);
      break;
    default:
      break;
  }
  // The owner hands over the set as text. Parsing it fills port_set, which the limit, the
  // duplicate check and the insertion in fnCfgSetTypePortValue work on.
  ports_.ParseSet();
  CallPageFunction(m_script, {PageTypeCode(), ports_.GetSetText()}, m_setInitId);
}

// Works on ports_.type directly, so a kind chosen before Cancel stays in ports_ until the owner
// copies a side in again. A code other than "0" to "3" changes nothing.
void CDlgNWPort::fnCfgSetPortType(const std::string& code) {
  if (code == "0") {
    ports_.type = kNetPortSingle;
    SetState(first_combo(), true, true);
    SetState(last_combo(), true, false);
    SetState(set_entry_combo(), false, true);
  } else if (code == "1") {
    ports_.type = kNetPortRange;
    SetState(first_combo(), true, true);
    SetState(last_combo(), true, true);
    SetState(set_entry_combo(), false, true);
  } else if (code == "2") {
    ports_.type = kNetPortSet;
    ShowRangeRow(false);
  } else if (code == "3") {
    ports_.type = kNetPortAny;
    SetState(first_combo(), true, false);
    SetState(last_combo(), true, false);
    SetState(set_entry_combo(), false, true);
    // Only for show: both combos are disabled, and OK stores 0 and 65535 for this kind without
    // reading them.
    if (auto* first = first_combo()) first->SetText("0");
    if (auto* last = last_combo()) last->SetText("65535");
  }
}

// Judges only the number Atoi reads from the text: 65535 passes, while 65536 and -1 bring up the
// message. Callers stop on false, so the dialog stays open with the text as typed.
bool CDlgNWPort::CheckPortText(const std::string& text) {
  const std::int32_t port = platform::Atoi(text);
  if (port >= 0 && port <= 65535) return true;
  ui::MessageBox(hwnd(), kBadPort, kProductCaption, ui::kMbOk | ui::kMbIconWarning);
  return false;
}

void CDlgNWPort::fnCfgSetTypePortValue(const std::string& code) {
  std::vector<std::uint32_t>& set = ports_.port_set;
  // Clearing also rebuilds the text, or OK and a reloaded page would still see the old ports.
  // Every other code counts as adding the entry.
  if (code == "2") {
    set.clear();
    ports_.BuildSet();
    return;
  }
  // The limit is tested before the entry is read: with 16 ports in the set, even a repeated or
  // invalid entry gets this message.
  if (set.size() >= kMaxSetPorts) {
    ui::MessageBox(hwnd(), kTooManyPorts, kProductCaption, ui::kMbOk | ui::kMbIconWarning);
    return;
  }
  const std::string text = ComboText(set_entry_combo());
  if (!CheckPortText(text)) return;
  const auto port = static_cast<std::uint32_t>(PortFromServiceText(text));
  if (std::find(set.begin(), set.end(), port) != set.end()) {
    ui::MessageBox(hwnd(), kAlreadyDefined, kProductCaption, ui::kMbOk | ui::kMbIconWarning);
    return;
  }
  // upper_bound needs an ascending set and keeps it so: adding 110 to 80, 443 finds the place of
  // 443 and gives 80, 110, 443.
  set.insert(std::upper_bound(set.begin(), set.end(), port), port);
  ports_.BuildSet();
  CallPageFunction(m_script, {ports_.GetSetText()}, m_setStringId);
}

// Stores what belongs to the chosen kind and closes. A refused port returns before anything is
// written, leaving the dialog open.
void CDlgNWPort::fnCfgUpdatethePorttoNW() {
  switch (ports_.type) {
    case kNetPortSingle: {
      const std::string first = ComboText(first_combo());
      if (!CheckPortText(first)) return;
      ports_.start = PortFromServiceText(first);
      // A single port lives in start alone; end is 0, not a copy of start. The set text is dropped
      // so that none is left from an earlier kind.
      ports_.end = 0;
      ports_.set.clear();
      break;
    }
    case kNetPortRange: {
      const std::string first = ComboText(first_combo());
      if (!CheckPortText(first)) return;
      // Both texts are checked before either is stored, so a bad last port cannot leave a
      // half-changed range.
      const std::string last = ComboText(last_combo());
      if (!CheckPortText(last)) return;
      // Kept as given: a range typed backwards stays backwards.
      ports_.start = PortFromServiceText(first);
      ports_.end = PortFromServiceText(last);
      ports_.set.clear();
      break;
    }
    case kNetPortAny:
      ports_.start = 0;
      ports_.end = 65535;
      ports_.set.clear();
      break;
    case kNetPortSet:  // the set as set editing built it
      // A port typed into the set entry but not added is not part of the result.
      ports_.BuildSet();
      break;
    default:
      break;
  }
  EndDialog(ui::kIdOk);
}

void CDlgNWPort::fnCfgPortCancel() { EndDialog(ui::kIdCancel); }

bool CDlgNWPort::PreTranslateKey(int vk) {
  if (vk == ui::kVkF1 && ui::IsKeyDown(ui::kVkF1)) ShowPageHelp(kNetRuleHelpTopic);
  // False for F1 as well: showing the help does not claim the key.
  return false;
}
