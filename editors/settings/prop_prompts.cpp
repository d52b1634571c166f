#include "editors/settings/prop_prompts.h"

#include <cstdint>
#include <utility>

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

constexpr int kCheckBoxes[] = {
    CPropPrompts::IDC_TCP_OUT, CPropPrompts::IDC_TCP_IN,   CPropPrompts::IDC_UDP_OUT,
    CPropPrompts::IDC_UDP_IN,  CPropPrompts::IDC_BEEP,     CPropPrompts::IDC_FLASH,
    CPropPrompts::IDC_FOCUS,   CPropPrompts::IDC_ON_TOP,   CPropPrompts::IDC_FAIL_LOW_MEM,
    CPropPrompts::IDC_LOG_FILE};

}  // namespace

CPropPrompts::CPropPrompts(const ConfigNotify& notify) : CSettingsPage(PromptsTemplate(), notify) {}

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
  UpdateData(false);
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

bool CPropPrompts::StoreValues() {
  AllUsersSecurity security;
  platform::Transaction transaction(platform::RegRoot::kLocalMachine);
  if (transaction.status() != platform::kSuccess) return false;
  platform::RegKey key;
  if (platform::RegKey::Create(platform::RegRoot::kLocalMachine, kAppCtrlKey, platform::kKeyWrite,
                               security.attributes(), &key, nullptr) != platform::kSuccess)
    return false;
  const std::pair<const char*, std::uint32_t> values[] = {
      {"FailLowMem", FailLowMem != 0}, {"MaxNum", MaxNum}, {"MaxWait", MaxWait}, {"MaxAppWait", MaxAppWait},
      {"Beep", Beep != 0},             {"Flash", Flash != 0}, {"Focus", Focus != 0}, {"OnTop", OnTop != 0},
      {"LogFile", LogFile != 0},       {"TcpIn", TcpIn != 0}, {"TcpOut", TcpOut != 0}, {"UdpIn", UdpIn != 0},
      {"UdpOut", UdpOut != 0}};
  for (const auto& [name, value] : values)
    if (WriteRegDword(key, name, value) != platform::kSuccess) return false;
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
  if (CFirewallApp* app = TheApp()) {
    app->m_prompt.set_max_num(MaxNum);
    app->m_prompt.set_max_wait(MaxWait);
    app->m_prompt.set_max_app_wait(MaxAppWait);
    app->Beep = Beep;
    app->Flash = Flash;
    app->Focus = Focus;
    app->OnTop = OnTop;
  }
  if (LogFile) {
    EnableDailyLog();
  } else {
    CloseDailyLog();
  }
  NotifySettings(0);
  return true;
}
