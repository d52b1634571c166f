/*
 * Loads the prompt options from the registry, lets the user edit them, and on Apply stores them in
 * one transaction before touching the running program. read_ holds the values as the page last
 * knew them; comparing Values() with it tells which ones the user changed. StoreValues skips
 * unchanged values that are already stored, and WriteChanges then updates the live prompt,
 * switches the daily log if its box changed, and makes the new values the baseline. The order
 * matters: read_ may be replaced only after the last comparison.
 */
#include "editors/settings/prop_prompts.h"

#include <cstdint>

#include "console/app/firewall_app.h"
#include "core/config/config_keys.h"
#include "core/stats/daily_log.h"
#include "core/util/product.h"
#include "core/util/registry_values.h"
#include "core/util/sec_attributes.h"
#include "platform/registry/transaction.h"
#include "platform/ui/classic_controls.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/message_box.h"

namespace {

namespace ui = platform::ui;

ui::DialogTemplate PromptsTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CPropPrompts::IDD;
  t.title = "Prompts";
  t.cx = 274;
  t.cy = 154;
  t.controls = {
      {ControlKind::kStatic, -1, "Prompt for Rules", 7, 7, 120, 8, 0},
      {ControlKind::kCheckBox, CPropPrompts::IDC_TCP_OUT, "&TCP out", 14, 19, 55, 10, 0},
      {ControlKind::kCheckBox, CPropPrompts::IDC_TCP_IN, "T&CP in", 72, 19, 55, 10, 0},
      {ControlKind::kCheckBox, CPropPrompts::IDC_UDP_OUT, "&UDP out", 14, 32, 55, 10, 0},
      {ControlKind::kCheckBox, CPropPrompts::IDC_UDP_IN, "U&DP in", 72, 32, 55, 10, 0},
      {ControlKind::kStatic, -1, "On Prompt", 140, 7, 120, 8, 0},
      {ControlKind::kCheckBox, CPropPrompts::IDC_BEEP, "Beep", 147, 19, 55, 10, 0},
      {ControlKind::kCheckBox, CPropPrompts::IDC_FLASH, "Flash", 205, 19, 55, 10, 0},
      {ControlKind::kCheckBox, CPropPrompts::IDC_FOCUS, "Set focus", 147, 32, 55, 10, 0},
      {ControlKind::kCheckBox, CPropPrompts::IDC_ON_TOP, "Keep window on top", 147, 45, 110, 10, 0},
      {ControlKind::kStatic, -1, "Maximum &number prompts:", 7, 66, 110, 8, 0},
      {ControlKind::kEdit, CPropPrompts::IDC_MAX_NUM, "", 120, 64, 40, 13, ui::kStyleNumber},
      {ControlKind::kSpin, CPropPrompts::IDC_MAX_NUM_SPIN, "", 160, 64, 10, 13, 0},
      {ControlKind::kStatic, -1, "Maximum &time to prompt:", 7, 84, 110, 8, 0},
      {ControlKind::kEdit, CPropPrompts::IDC_MAX_WAIT, "", 120, 82, 40, 13, ui::kStyleNumber},
      {ControlKind::kSpin, CPropPrompts::IDC_MAX_WAIT_SPIN, "", 160, 82, 10, 13, 0},
      {ControlKind::kStatic, -1, "Max time to pause app:", 7, 102, 110, 8, 0},
      {ControlKind::kEdit, CPropPrompts::IDC_MAX_APP_WAIT, "", 120, 100, 40, 13, ui::kStyleNumber},
      {ControlKind::kSpin, CPropPrompts::IDC_MAX_APP_WAIT_SPIN, "", 160, 100, 10, 13, 0},
      {ControlKind::kCheckBox, CPropPrompts::IDC_FAIL_LOW_MEM, "&Fail on low memory", 7, 122, 110, 10, 0},
      {ControlKind::kCheckBox, CPropPrompts::IDC_LOG_FILE, "Log to file yyyymmdd.log", 7, 137, 130, 10, 0},
  };
  return t;
}

// OnCommand uses this table to mark the page modified. A new check box must be added here as well
// as to the template and the data exchange, or clicking it would not be noticed as a change.
constexpr int kCheckBoxes[] = {
    CPropPrompts::IDC_TCP_OUT, CPropPrompts::IDC_TCP_IN,   CPropPrompts::IDC_UDP_OUT,
    CPropPrompts::IDC_UDP_IN,  CPropPrompts::IDC_BEEP,     CPropPrompts::IDC_FLASH,
    CPropPrompts::IDC_FOCUS,   CPropPrompts::IDC_ON_TOP,   CPropPrompts::IDC_FAIL_LOW_MEM,
    CPropPrompts::IDC_LOG_FILE};

}  // namespace

CPropPrompts::CPropPrompts(const ConfigNotify& notify) : CSettingsPage(PromptsTemplate(), notify) {}

// Runs in both directions: controls to members on save, members to controls on load. Each range
// check directly follows the exchange of its own edit field, because a failed check refers to the
// field exchanged last.
void CPropPrompts::DoDataExchange(ui::DataExchange& dx) {
  ui::DdxCheck(dx, IDC_FAIL_LOW_MEM, FailLowMem);
  ui::DdxCheck(dx, IDC_TCP_IN, TcpIn);
  ui::DdxCheck(dx, IDC_TCP_OUT, TcpOut);
  ui::DdxCheck(dx, IDC_UDP_IN, UdpIn);
  ui::DdxCheck(dx, IDC_UDP_OUT, UdpOut);
  ui::DdxText(dx, IDC_MAX_NUM, MaxNum);
  ui::DdvMinMax(dx, MaxNum, 1, kMaxMaxNum);
  ui::DdxText(dx, IDC_MAX_WAIT, MaxWait);
  ui::DdvMinMax(dx, MaxWait, 1, kMaxMaxWait);
  ui::DdxCheck(dx, IDC_BEEP, Beep);
  ui::DdxCheck(dx, IDC_FLASH, Flash);
  ui::DdxCheck(dx, IDC_FOCUS, Focus);
  ui::DdxCheck(dx, IDC_ON_TOP, OnTop);
  ui::DdxText(dx, IDC_MAX_APP_WAIT, MaxAppWait);
  ui::DdvMinMax(dx, MaxAppWait, 1, kMaxMaxAppWait);
  ui::DdxCheck(dx, IDC_LOG_FILE, LogFile);
}

bool CPropPrompts::OnInitDialog() {
  CSettingsPage::OnInitDialog();
  platform::RegKey key;
  // If the key cannot be opened, the members keep their initial values. If it opens but a value is
  // missing, the default in the call applies; for several values that is the member's own initial
  // value.
  if (platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyRead, &key) ==
      platform::kSuccess) {
    FailLowMem = ReadRegBool(key, "FailLowMem", static_cast<std::uint32_t>(FailLowMem));
    MaxNum = ReadRegDword(key, "MaxNum", MaxNum);
    MaxWait = ReadRegDword(key, "MaxWait", MaxWait);
    MaxAppWait = ReadRegDword(key, "MaxAppWait", MaxAppWait);
    Beep = ReadRegBool(key, "Beep", 1);
    Flash = ReadRegBool(key, "Flash", 1);
    Focus = ReadRegBool(key, "Focus", 0);
    OnTop = ReadRegBool(key, "OnTop", 1);
    LogFile = ReadRegBool(key, "LogFile", 0);
    TcpIn = ReadRegBool(key, "TcpIn", static_cast<std::uint32_t>(TcpIn));
    TcpOut = ReadRegBool(key, "TcpOut", static_cast<std::uint32_t>(TcpOut));
    UdpIn = ReadRegBool(key, "UdpIn", static_cast<std::uint32_t>(UdpIn));
    UdpOut = ReadRegBool(key, "UdpOut", static_cast<std::uint32_t>(UdpOut));
  }
  // The baseline is taken after the registry read and before any editing. It also covers defaults
  // used for missing values, so an untouched page shows no difference from it.
  read_ = Values();
  UpdateData(false);
  // This range limits the arrows alone. A typed number is checked against kMaxMaxNum in
  // DoDataExchange.
  if (auto* spin = Item<ui::Spin>(IDC_MAX_NUM_SPIN)) spin->SetRange(1, 50);
  if (auto* spin = Item<ui::Spin>(IDC_MAX_WAIT_SPIN)) spin->SetRange(1, 600);
  // The toolkit's default spin range (0..100) would step below what the
  // edit accepts: this spin gets the accepted range instead.
  if (auto* spin = Item<ui::Spin>(IDC_MAX_APP_WAIT_SPIN)) spin->SetRange(1, static_cast<int>(kMaxMaxAppWait));
  return true;
}

bool CPropPrompts::OnCommand(int id, int code, ui::Hwnd control) {
  for (int box : kCheckBoxes) {
    if (id == box) {
      // Other codes from a check box are swallowed without marking the page, and do not reach the
      // base class.
      if (code == ui::kBnClicked) MarkModified();
      return true;
    }
  }
  if (id == IDC_MAX_NUM || id == IDC_MAX_WAIT || id == IDC_MAX_APP_WAIT) {
    if (code == ui::kEnChange) MarkModified();
    return true;
  }
  return CSettingsPage::OnCommand(id, code, control);
}

// The position of each entry is part of the contract: read_ is compared by the same index, and
// WriteChanges picks values by number, with 1 to 3 for the limits, 4 to 7 for the prompt's
// behaviour and 8 for the log file. Inserting an entry in the middle would shift them all, so
// those indexes must change with it.
std::array<CPropPrompts::StoredValue, 13> CPropPrompts::Values() const {
  // Reduces a flag to 0 or 1, so that two different nonzero numbers do not count as a change.
  const auto flag = [](int value) { return static_cast<std::uint32_t>(value != 0); };
  return {{{"FailLowMem", flag(FailLowMem)},
           {"MaxNum", MaxNum},
           {"MaxWait", MaxWait},
           {"MaxAppWait", MaxAppWait},
           {"Beep", flag(Beep)},
           {"Flash", flag(Flash)},
           {"Focus", flag(Focus)},
           {"OnTop", flag(OnTop)},
           {"LogFile", flag(LogFile)},
           {"TcpIn", flag(TcpIn)},
           {"TcpOut", flag(TcpOut)},
           {"UdpIn", flag(UdpIn)},
           {"UdpOut", flag(UdpOut)}}};
}

// Each failure returns false before Commit is reached, so a half-written set is not committed.
// Success is reported only when the commit itself succeeds.
bool CPropPrompts::StoreValues() {
  AllUsersSecurity security;
  platform::Transaction transaction(platform::RegRoot::kLocalMachine);
  if (transaction.status() != platform::kSuccess) return false;
  platform::RegKey key;
  if (platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey,
                               platform::kKeyRead | platform::kKeyWrite, security.attributes(), &key,
                               nullptr) != platform::kSuccess)
    return false;
  // A value the user left alone is written only when it is not stored yet.
  const auto values = Values();
  for (std::size_t i = 0; i < values.size(); ++i) {
    platform::RegType type{};
    std::uint32_t size = 0;
    // Asks whether the value exists without fetching its data, hence the null buffer.
    const bool stored = key.QueryValue(values[i].name, &type, nullptr, &size) == platform::kSuccess;
    // If MaxWait was read as 60 and left at 60 while another editor stored 90, the 90 survives. If
    // the user typed 70, 70 is written. If nothing is stored yet, 60 is written, so that the value
    // exists afterwards.
    if (stored && values[i].value == read_[i].value) continue;
    if (WriteRegDword(key, values[i].name, values[i].value) != platform::kSuccess) return false;
  }
  // The key is closed before the commit, when all writes through it are done.
  key.Close();
  return transaction.Commit() == platform::kSuccess;
}

bool CPropPrompts::WriteChanges() {
  // The values, the prompt and the daily log change together or not at
  // all: a page whose values could not be stored stays modified.
  if (!StoreValues()) {
    ui::MessageBox(hwnd(), "The prompt settings could not be saved. Nothing was changed.", kProductCaption,
                   ui::kMbOk | ui::kMbIconWarning);
    return false;
  }
  // The prompt takes what is stored now: the user's changes, and what
  // another editor stored meanwhile for the values left alone.
  const auto values = Values();
  // Compares with the baseline from before this save, which is why read_ is still untouched here.
  const auto changed = [&](std::size_t i) { return values[i].value != read_[i].value; };
  // The live settings are updated only if there is an application object; the stored values do not
  // depend on it.
  if (CFirewallApp* app = TheApp()) {
    platform::RegKey key;
    const bool open = platform::RegKey::Open(platform::RegRoot::kLocalMachine, kAppCtrlKey,
                                             platform::kKeyRead, &key) == platform::kSuccess;
    const auto stored = [&](std::size_t i) {
      // Falls back to the page's own value when the key cannot be opened or the value cannot be
      // read, so the prompt gets a usable number either way.
      return open ? ReadRegDword(key, values[i].name, values[i].value) : values[i].value;
    };
    app->m_prompt.set_max_num(stored(1));
    app->m_prompt.set_max_wait(stored(2));
    app->m_prompt.set_max_app_wait(stored(3));
    app->Beep = stored(4) != 0;
    app->Flash = stored(5) != 0;
    app->Focus = stored(6) != 0;
    app->OnTop = stored(7) != 0;
  }
  // The log is switched only when the user changed the box. Saving another option neither opens
  // nor closes it.
  if (changed(8)) {
    if (LogFile) {
      EnableDailyLog();
    } else {
      CloseDailyLog();
    }
  }
  // From here on the saved values count as unchanged, so a second Apply without edits rewrites
  // none that are still stored.
  read_ = values;
  NotifySettings(0);
  return true;
}
